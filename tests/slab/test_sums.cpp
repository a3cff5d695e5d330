// The run's live sums through a piece's record and back: every sum of the program blocks,
// the source's counts and the kernel's tallies set to its own value, packed, cleared, folded
// twice and stored, comes back doubled; the record has the size of the sums the histories add
// to (counted here from the blocks, not from the list that packs them); the batch's end puts
// each batch sum's fraction per history into its own batch table. A sum that the pack, the
// clear, the fold or the store leaves out fails here.
#include "driver/history.h"
#include "driver/source/source.h"
#include "driver/score/sums.h"
#include "kernel.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int32_t NREG = 7;
constexpr int32_t LINE_COUNTS = MXLINE + 1 + MXPSUM;
constexpr int32_t TOP_BIN = 4321; // the highest bin reached by a spectrum

// Every live sum of a run with its name, as a reference to the value (the test's own list).
struct Live {
    std::string name;
    std::function<double&()> real;
    std::function<int64_t&()> count;
};
std::vector<Live> every_live_sum() {
    std::vector<Live> v;
    auto real = [&](std::string n, std::function<double&()> f) { v.push_back({std::move(n), std::move(f), nullptr}); };
    for (int32_t n : {1, 2, 777, TOP_BIN}) {
        real("PH " + std::to_string(n), [n]() -> double& { return BATCH.PH[n]; });
        real("SPG " + std::to_string(n), [n]() -> double& { return TOTALS.SPG[n]; });
        real("SPE " + std::to_string(n), [n]() -> double& { return TOTALS.SPE[n]; });
        real("SPP " + std::to_string(n), [n]() -> double& { return TOTALS.SPP[n]; });
        for (int f = 0; f < 2; ++f)
            for (int k = 0; k < 3; ++k)
                real("FACES.SP " + std::to_string(f) + "," + std::to_string(k) + " " + std::to_string(n),
                     [f, k, n]() -> double& { return FACES.SP[f][k][n]; });
    }
    for (int f = 0; f < 2; ++f)
        for (int g = 0; g < NFGRP; ++g) {
            const std::string at = std::to_string(f) + "," + std::to_string(g);
            real("FACES.CNT " + at, [f, g]() -> double& { return FACES.CNT[f][g]; });
            real("FACES.ENG " + at, [f, g]() -> double& { return FACES.ENG[f][g]; });
        }
    real("PKCNT", []() -> double& { return RUNDAT.PKCNT; });
    real("TOTCNT", []() -> double& { return RUNDAT.TOTCNT; });
    real("FECNT", []() -> double& { return BATCH.FECNT; });
    real("WNCNT", []() -> double& { return BATCH.WNCNT; });
    for (int32_t l = 1; l <= LINE_COUNTS; ++l)
        real("LNCNT " + std::to_string(l), [l]() -> double& { return SRCCNT.LNCNT[l]; });
    real("ESRC", []() -> double& { return SRCCNT.ESRC; });
    for (int32_t q = 1; q <= 3; ++q)
        for (int32_t r = 1; r <= NREG; ++r)
            for (int32_t c = 1; c <= 5; ++c) {
                const std::string at = std::to_string(q) + "," + std::to_string(r) + "," + std::to_string(c);
                real("EDEPTB " + at, [q, r, c]() -> double& { return ETALY1.EDEPTB[q][r][c]; });
                v.push_back({"NEVTB " + at, nullptr, [q, r, c]() -> int64_t& { return NTALY1.NEVTB[q][r][c]; }});
            }
    v.push_back({"IERUST", nullptr, []() -> int64_t& { return RUNCNT.IERUST; }});
    return v;
}

void set_every_sum(const std::vector<Live>& sums) {
    for (size_t k = 0; k < sums.size(); ++k) {
        if (sums[k].real)
            sums[k].real() = 0.25 + double(k);
        else
            sums[k].count() = 1000 + int64_t(k);
    }
}

// Expects every sum at FACTOR times the value set_every_sum gave it.
void expect_every_sum(const std::vector<Live>& sums, double factor, const char* after) {
    for (size_t k = 0; k < sums.size(); ++k) {
        if (sums[k].real)
            EXPECT_EQ(sums[k].real(), factor * (0.25 + double(k))) << sums[k].name << " after " << after;
        else
            EXPECT_EQ(sums[k].count(), int64_t(factor * (1000 + int64_t(k)))) << sums[k].name << " after " << after;
    }
}

TEST(RunSums, EverySumThroughThePieceRecordAndBack) {
    RUNDAT.NREG = NREG;
    live_sums::clear();
    const auto sums = every_live_sum();
    set_every_sum(sums);
    std::vector<unsigned char> record;
    live_sums::pack(record, 123456789012LL, 77);
    // The header (bins sent, draws, histories), ten spectra to their highest bin reached (the
    // pulse height, three crossing and six face spectra), four counts, the line counts, the
    // faces' numbers and energies, the source's energy, the tallies' cells (energy and events)
    // and the kernel's count of negative steps, eight bytes each.
    const size_t values = 3 + 10 * size_t(TOP_BIN) + 4 + LINE_COUNTS + 4 * NFGRP + 1 + 2 * 3 * NREG * 5 + 1;
    EXPECT_EQ(record.size(), 8 * values) << "the record does not hold every sum of the run once";
    EXPECT_EQ(live_sums::packed_size(TOP_BIN), record.size());

    live_sums::clear();
    expect_every_sum(sums, 0.0, "the clear");
    Sums folded;
    folded.reset();
    folded.fold(record);
    folded.fold(record);
    EXPECT_EQ(folded.draws(), 2 * 123456789012LL);
    EXPECT_EQ(folded.histories(), 2 * 77);
    folded.store_batch();
    folded.store_run();
    expect_every_sum(sums, 2.0, "two folds");
    EXPECT_EQ(folded.folded(RUNCNT.IERUST), RUNCNT.IERUST) << "the folded count read back is not the one stored";
    // The batch's folded sums are zero after they were stored (the next batch starts from
    // zero); the run's go on adding up.
    folded.fold(record);
    folded.store_batch();
    folded.store_run();
    for (const auto& s : sums) {
        const bool run_sum = s.name.rfind("EDEPTB", 0) == 0 || s.name.rfind("NEVTB", 0) == 0 || s.name == "ESRC" ||
                             s.name == "IERUST";
        const size_t k = &s - sums.data();
        if (s.real)
            EXPECT_EQ(s.real(), (run_sum ? 3.0 : 1.0) * (0.25 + double(k))) << s.name << " after a third fold";
        else
            EXPECT_EQ(s.count(), 3 * (1000 + int64_t(k))) << s.name << " after a third fold";
    }
    live_sums::clear();
}

TEST(RunSums, TheBatchsEndPutsEachBatchSumIntoItsTable) {
    RUNDAT.NREG = NREG;
    live_sums::clear();
    BATCH.PH[5] = 3.0;
    TOTALS.SPG[6] = 4.0;
    TOTALS.SPE[7] = 5.0;
    TOTALS.SPP[8] = 6.0;
    RUNDAT.PKCNT = 7.0;
    RUNDAT.TOTCNT = 8.0;
    BATCH.FECNT = 9.0;
    BATCH.WNCNT = 10.0;
    SRCCNT.LNCNT[LINE_COUNTS] = 11.0;
    SRCCNT.ESRC = 12.0;
    ETALY1.EDEPTB[2][3][4] = 13.0;
    FACES.SP[1][2][9] = 14.0;
    FACES.CNT[0][FGPRIM] = 15.0;
    FACES.ENG[1][FGALL] = 16.0;
    FACES.SPS1[1][2][9] = FACES.SPS2[1][2][9] = 1.0L;
    live_sums::end_batch(17, 2.0);
    // The face spectra: the batch's value into the sums of the batch values and their squares.
    EXPECT_EQ(FACES.SPS1[1][2][9], 8.0L);
    EXPECT_EQ(FACES.SPS2[1][2][9], 50.0L);
    EXPECT_EQ(FACES.SP[1][2][9], 0.0);
    EXPECT_EQ(FACES.CNTPB[0][FGPRIM][17], 7.5f);
    EXPECT_EQ(FACES.ENGPB[1][FGALL][17], 8.0f);
    FACES.SPS1[1][2][9] = FACES.SPS2[1][2][9] = 0.0L;
    EXPECT_EQ(BATCH.PHPB[5][17], 1.5f);
    EXPECT_EQ(BATCH.SPGPB[6][17], 2.0f);
    EXPECT_EQ(BATCH.SPEPB[7][17], 2.5f);
    EXPECT_EQ(BATCH.SPPPB[8][17], 3.0f);
    EXPECT_EQ(BATCH.PKPB[17], 3.5f);
    EXPECT_EQ(BATCH.TOTPB[17], 4.0f);
    EXPECT_EQ(BATCH.FEPB[17], 4.5f);
    EXPECT_EQ(BATCH.WNPB[17], 5.0f);
    EXPECT_EQ(SRCCNT.LNPB[LINE_COUNTS][17], 5.5f);
    EXPECT_EQ(BATCH.PHPB[5][16], 0.0f) << "another batch's column was written";
    // The batch's sums are cleared; the run's are not.
    EXPECT_EQ(BATCH.PH[5], 0.0);
    EXPECT_EQ(TOTALS.SPP[8], 0.0);
    EXPECT_EQ(RUNDAT.PKCNT, 0.0);
    EXPECT_EQ(SRCCNT.LNCNT[LINE_COUNTS], 0.0);
    EXPECT_EQ(SRCCNT.ESRC, 12.0);
    EXPECT_EQ(ETALY1.EDEPTB[2][3][4], 13.0);
    live_sums::clear();
    BATCH.PHPB[5][17] = 0.0f;
}

} // namespace
