// The scoring routine: tallies of every event, the detector energy, the crossing spectra
// (bin edges, range, particle kinds, entry only at code 0) and the limits of the debug lines.
#include "driver/score/ausgab.h"
#include "driver/history.h"
#include "io/fio.h"
#include "kernel.h"
#include "driver/blocks/progblocks.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int DET = 14;    // a detector region (medium 1 = DETMED)
constexpr int OTHER = 15;  // a cell of another medium
constexpr int VAC = 16;    // a vacuum cell

void scoring_state() {
    TOTALS = Totals{};
    TOTALS.DELTAE = 0.01f;
    TOTALS.DETMED = 1.0f;
    MISC.MEDREG[DET] = 1;
    MISC.MEDREG[OTHER] = 2;
    MISC.MEDREG[VAC] = 0;
    DETMRK(VAC);
    ETALY1 = Etaly1{};
    NTALY1 = Ntaly1{};
    // No debug lines: past the histories that write them.
    LINES.NLIST = 10;
    LINES.NWRITE = 15;
    LINES.NCOUNT = 11;
    LINES.NLINES = 0;
}

void top(int iq, double e, int ir, int irold, float wt = 1.0f) {
    STACK.NSTK = 3;
    STACK.IQ[3] = iq;
    STACK.E[3] = e;
    STACK.IR[3] = ir;
    STACK.WT[3] = wt;
    STACK.X[3] = STACK.Y[3] = STACK.Z[3] = 0.0f;
    STACK.U[3] = STACK.V[3] = 0.0f;
    STACK.W[3] = 1.0f;
    EPCONT.IROLD = irold;
}

struct Event {
    const char* what;
    int iq;
    double e;      // total energy
    int ir, irold, iarg;
    double depe;
    double edet;   // expected EDET afterwards
    char kind;     // spectrum expected to gain: 'g', 'e', 'p' or '-' (none)
    int bin;       // its bin
};

class SlabAusgab : public ::testing::TestWithParam<Event> {};

double rm() { return USEFUL.RMASS; }
const double DE = 0.01f; // the bin width as the program holds it

TEST_P(SlabAusgab, TalliesEnergyAndSpectra) {
    const Event& c = GetParam();
    scoring_state();
    top(c.iq, c.e, c.ir, c.irold, 1.0f);
    EPCONT.DEPE = c.depe;
    driver::AUSGAB(c.iarg);

    // Every event reaches the tallies, in its charge row, region and code column.
    EXPECT_DOUBLE_EQ(ETALY1.EDEPTB[c.iq + 2][c.ir][c.iarg + 1], c.depe) << c.what;
    EXPECT_EQ(NTALY1.NEVTB[c.iq + 2][c.ir][c.iarg + 1], 1) << c.what;
    EXPECT_DOUBLE_EQ(TOTALS.EDET, c.edet) << c.what;

    double sum[3] = {0, 0, 0};
    for (int n = 1; n <= NBINS; ++n) {
        sum[0] += TOTALS.SPG[n];
        sum[1] += TOTALS.SPE[n];
        sum[2] += TOTALS.SPP[n];
    }
    const double* sp = c.kind == 'g' ? TOTALS.SPG : c.kind == 'e' ? TOTALS.SPE : TOTALS.SPP;
    const int k = c.kind == 'g' ? 0 : c.kind == 'e' ? 1 : 2;
    if (c.kind == '-') {
        EXPECT_EQ(sum[0] + sum[1] + sum[2], 0.0) << c.what;
    } else {
        EXPECT_EQ(sp[c.bin], 1.0f) << c.what;
        EXPECT_EQ(sum[0] + sum[1] + sum[2], 1.0) << c.what << ": one bin of one spectrum";
        EXPECT_EQ(sum[k], 1.0) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SlabAusgab,
    ::testing::Values(
        Event{"photon of exactly 2 DELTAE: bin 3", 0, 2 * DE, DET, 13, 0, 0.0, 0.0, 'g', 3},
        Event{"photon just below 2 DELTAE: bin 2", 0, std::nextafter(2 * DE, 0.0), DET, 13, 0, 0.0, 0.0, 'g', 2},
        Event{"electron below DELTAE kinetic: bin 1", -1, rm() + 0.5 * DE, DET, 13, 0, 0.002, 0.002, 'e', 1},
        Event{"positron entering: its own spectrum", 1, rm() + 4.5 * DE, DET, 13, 0, 0.0, 0.0, 'p', 5},
        Event{"photon at 10000 DELTAE: last bin", 0, 9999.5 * DE, DET, 13, 0, 0.0, 0.0, 'g', 10000},
        Event{"photon above 10000 DELTAE: not in the spectra", 0, 10000.5 * DE, DET, 13, 0, 0.0, 0.0, '-', 0},
        Event{"electron above 10000 DELTAE still adds EDET", -1, rm() + 200.0, DET, 13, 0, 0.25, 0.25, '-', 0},
        Event{"no region change: no entry", 0, 0.5, DET, DET, 0, 0.0, 0.0, '-', 0},
        Event{"entry into a cell of another medium: tallies only", -1, rm() + 0.1, OTHER, DET, 0, 0.03, 0.0, '-', 0},
        Event{"vacuum cell: tallies only", 0, 0.3, VAC, DET, 0, 0.0, 0.0, '-', 0},
        Event{"code 1 after a region change: EDET, no spectrum", -1, rm() + 0.1, DET, 13, 1, 0.1, 0.1, '-', 0},
        Event{"code 2 after a region change", 1, rm() + 0.1, DET, 13, 2, 0.1, 0.1, '-', 0},
        Event{"code 3 after a region change", 0, 0.1, DET, 13, 3, 0.1, 0.1, '-', 0},
        Event{"code 4 after a region change", 0, 0.033, DET, 13, 4, 0.033, 0.033, '-', 0}));

TEST(SlabAusgab, WeightInTalliesAndSpectraNotInEdet) {
    scoring_state();
    top(0, 0.5, DET, 13, 0.25f);
    EPCONT.DEPE = 0.2;
    driver::AUSGAB(0);
    EXPECT_DOUBLE_EQ(ETALY1.EDEPTB[2][DET][1], 0.05);
    EXPECT_DOUBLE_EQ(TOTALS.EDET, 0.2);
    EXPECT_EQ(TOTALS.SPG[51], 0.25f);
}

// Debug lines: "(7G15.7,3I5)" with E, X, Y, Z, U, V, W, IQ, IR, IARG; written while
// NCOUNT <= 10 and NLINES <= 15, so at most 16 in a run and none from the twelfth history.
TEST(SlabAusgab, DebugLineLimits) {
    testsupport::Scratch scratch;
    fio::open(6, "debug.out", fio::Status::Replace);
    scoring_state();
    top(0, 0.662, DET, DET);
    STACK.X[3] = 0.25f;
    EPCONT.DEPE = 0.0;
    LINES.NCOUNT = 10; // the eleventh history
    LINES.NLINES = 0;
    for (int k = 0; k < 20; ++k) driver::AUSGAB(k % 5);
    EXPECT_EQ(LINES.NLINES, 16);
    LINES.NCOUNT = 11; // the twelfth history: no line even with the count far from its limit
    LINES.NLINES = 3;
    driver::AUSGAB(0);
    EXPECT_EQ(LINES.NLINES, 3);
    fio::close(6);

    std::istringstream in(testsupport::read_file("debug.out"));
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 16u);
    EXPECT_EQ(lines[0].substr(0, 30), "   .6620000       .2500000    ");
    EXPECT_EQ(lines[0].substr(105), "    0   14    0");
    EXPECT_EQ(lines[15].substr(105), "    0   14    0");
    EXPECT_EQ(lines[3].substr(105), "    0   14    3");
}

} // namespace
