// The event-count tally NTALY1: cleared before the first history, and at the end summed
// (row 4 = all particles) and printed by region, charge and event code, with row, column
// and grand sums.
#include "io/fio.h"
#include "kernel.h"
#include "tallies/tally.h"

#include <cstdint>

namespace {

// The I/O library converts integers of at most 32 bits. A record whose counts all fit is
// written with its I15 fields; a record holding a larger count (a long run) is written in the
// same columns with F15.0 fields, which show every count below 2**53 exactly ("...123.").
bool fits(const int64_t *v, int n) {
    for (int k = 0; k < n; ++k)
        if (v[k] < INT32_MIN || v[k] > INT32_MAX) return false;
    return true;
}

} // namespace

// MODE 0 clears regions 1..NREG; any other MODE sums and prints (once, at the end of a run:
// the printing call forms row 4 in place).
void NTALLY(int32_t MODE, int32_t NREG) {
    // The sums are 64-bit, as the counts are.
    static TallySums<int64_t> S;
    auto& NEVTB = NTALY1.NEVTB;
    auto& ROWSUM = S.ROWSUM;
    auto& COLSUM = S.COLSUM;
    auto& SUMSUM = S.SUMSUM;
    auto& GSUM = S.GSUM;

    TALCAP("(/,/,/,' ***** NOTE: STOPPED IN SUBROUTINE NTALLY BECAUSE NREG= ',I5,"
           "' IS LARGER THAN $MXREG= ',I5,' *****')",
           NREG);
    if (MODE == 0) {
        TALCLR(NEVTB, NREG);
        return;
    }
    TALROW4(NEVTB, NREG);
    TALSUM(NEVTB, NREG, S);

    TALPGS(
        NREG,
        "('1SUMMARY OF EVENT COUNT FOR PARTICLES WITH IQ=',I2,/,/,/,55X,'IARG',/,19X,'0',15X,"
        "'1',13X,'2',14X,'3',14X,'4',16X,'ROW SUM',/,3X,'REGION',/)",
        "('1SUMMARY OF EVENT COUNT FOR ALL PARTICLES:',/,/,/,55X,'IARG',/,19X,'0',15X,'1',"
        "13X,'2',14X,'3',14X,'4',16X,'ROW SUM',/,3X,'REGION',/)",
        [&](int32_t IQ, int32_t IR) {
            const int64_t *n = &NEVTB[IQ][IR][1];
            if (fits(n, 5) && fits(&ROWSUM[IQ][IR], 1)) {
                fio::write(6, "(I7,5X,5I15,5X,I15)", IR, n[0], n[1], n[2], n[3], n[4], ROWSUM[IQ][IR]);
            } else {
                fio::write(6, "(I7,5X,5F15.0,5X,F15.0)", IR, double(n[0]), double(n[1]), double(n[2]),
                           double(n[3]), double(n[4]), double(ROWSUM[IQ][IR]));
            }
        },
        [&](int32_t IQ) {
            const int64_t *c = &COLSUM[IQ][1];
            if (fits(c, 5) && fits(&SUMSUM[IQ], 1)) {
                fio::write(6, "(/,3X,'COL SUM',2X,5I15,5X,I15)", c[0], c[1], c[2], c[3], c[4], SUMSUM[IQ]);
            } else {
                fio::write(6, "(/,3X,'COL SUM',2X,5F15.0,5X,F15.0)", double(c[0]), double(c[1]), double(c[2]),
                           double(c[3]), double(c[4]), double(SUMSUM[IQ]));
            }
        });
    if (fits(&GSUM, 1)) {
        fio::write(6, "(/,/,/,/,/,' TOTAL NUMBER OF EVENTS=',I15)", GSUM);
    } else {
        fio::write(6, "(/,/,/,/,/,' TOTAL NUMBER OF EVENTS=',F15.0)", double(GSUM));
    }
}
