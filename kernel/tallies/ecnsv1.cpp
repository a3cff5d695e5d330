// The energy-conservation tally ETALY1: cleared before the first history, and at the end
// summed (row 4 = all particles), divided by the energy brought in and printed by region,
// charge and event code, with row, column and grand sums.
#include "io/fio.h"
#include "kernel.h"
#include "tallies/tally.h"

// MODE 0 clears regions 1..NREG; any other MODE sums and prints (once, at the end of a run:
// the printing call forms row 4 and divides the tally in place). TOTKE is the energy made
// available by all incident particles, MeV.
void ECNSV1(int32_t MODE, int32_t NREG, double TOTKE) {
    static TallySums<double> S;
    auto& EDEPTB = ETALY1.EDEPTB;
    auto& ROWSUM = S.ROWSUM;
    auto& COLSUM = S.COLSUM;
    auto& SUMSUM = S.SUMSUM;

    TALCAP("(/,/,/,' ***** NOTE: STOPPED IN SUBROUTINE ECNSV1 BECAUSE NREG= ',I5,"
           "' IS LARGER THAN $MXREG= ',I5,' *****')",
           NREG);
    if (MODE == 0) {
        TALCLR(EDEPTB, NREG);
        return;
    }
    TALROW4(EDEPTB, NREG);

    // Fractions of the energy brought in. With no energy brought in (no history run) a
    // fraction is undefined: the entries are left in MeV, and a note on the listing says so,
    // so that the pages hold numbers (zeros in a run without histories), never NaN.
    if (TOTKE != 0.0) {
        for (int32_t IQ = 1; IQ <= 4; ++IQ)
            for (int32_t IR = 1; IR <= NREG; ++IR)
                for (int32_t IARG = 1; IARG <= 5; ++IARG)
                    EDEPTB[IQ][IR][IARG] /= TOTKE;
    } else {
        fio::write(6, "(/,' ***** NOTE: TOTKE= 0 IN SUBROUTINE ECNSV1; NO ENERGY WAS BROUGHT IN, SO THE',"
                      "' ENERGIES BELOW ARE IN MEV, NOT FRACTIONS *****')");
    }

    TALSUM(EDEPTB, NREG, S);

    TALPGS(
        NREG,
        "('1ENERGY DEPOSITION SUMMARY FOR PARTICLES WITH IQ=',I2,/,/,/,55X,'IARG',/,19X,'0',"
        "15X,'1',13X,'2',14X,'3',14X,'4',16X,'ROW SUM',/,3X,'REGION',/)",
        "('1ENERGY DEPOSITION SUMMARY FOR ALL PARTICLES:',/,/,/,55X,'IARG',/,19X,'0',15X,"
        "'1',13X,'2',14X,'3',14X,'4',16X,'ROW SUM',/,3X,'REGION',/)",
        [&](int32_t IQ, int32_t IR) {
            fio::write(6, "(I7,5X,5G15.7,5X,G15.7)", IR, fio::array(&EDEPTB[IQ][IR][1], 5), ROWSUM[IQ][IR]);
        },
        [&](int32_t IQ) {
            fio::write(6, "(/,3X,'COL SUM',2X,5G15.7,5X,G15.7)", fio::array(&COLSUM[IQ][1], 5), SUMSUM[IQ]);
        });
    fio::write(6,
               "(/,/,/,/,/,' TOTAL FRACTION=',G15.7,'     NOTE: THIS NUMBER SHOULD BE VERY CLOSE TO UNITY')",
               S.GSUM);
}
