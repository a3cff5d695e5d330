// The set-up of slabdet: range checks of the run parameters (each a fatal stop with one
// message naming position, value and range), the source-energy check against the loaded
// data, region media and cut-offs, K-edge marking, the planes and the run state.
#include "driver/history.h"
#include "io/fio.h"
#include "kernel.h"
#include "driver/blocks/progblocks.h"
#include "driver/run/runsetup.h"
#include "scratch.h"
#include "slab/setup.h"
#include "slab/slabblocks.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

using namespace slab;

namespace {

// A valid set of run parameters: the basic fixture (a 0.662 MeV photon beam on NaI).
void basic_params() {
    std::ifstream in(std::string(SOURCE_DIR) + "/tests/fixtures/slab_basic.dat");
    ASSERT_TRUE(in.good());
    for (double& p : SLABIN.PARAM) p = 0.0;
    for (int k = 1; k <= 126; ++k) in >> SLABIN.PARAM[k];
    ASSERT_TRUE(in.good() || in.eof());
    MEDSET(); // the built-in media: indices 1 to 12
}

struct Bad {
    int pos;
    double value;
    const char* message; // regular expression the fatal message on standard error must match
};

class SlabParamCheck : public ::testing::TestWithParam<Bad> {};

TEST_P(SlabParamCheck, StopsWithStatusOneAndNamesTheParameter) {
    const Bad& c = GetParam();
    basic_params();
    SLABIN.PARAM[c.pos] = c.value;
    EXPECT_EXIT(SLCHEK(), ::testing::ExitedWithCode(1), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SlabParamCheck,
    ::testing::Values(
        Bad{1, 0.0, "STOPPED IN SLABDET: RUN PARAMETER 1 \\(EI\\) IS 0; ALLOWED: A TOTAL ENERGY ABOVE 0 MEV"},
        Bad{1, -0.662, "RUN PARAMETER 1 \\(EI\\) IS -0.662"},
        Bad{1, 1e-50, "RUN PARAMETER 1 \\(EI\\) IS 1e-50"}, // zero once held single
        Bad{2, 49.0, "RUN PARAMETER 2 \\(NCASE\\) IS 49; ALLOWED: FROM 50 TO 2147483647 HISTORIES"},
        Bad{2, 49.9, "RUN PARAMETER 2 \\(NCASE\\) IS 49.9"},
        Bad{2, 2147483648.0, "RUN PARAMETER 2 \\(NCASE\\) IS 2147483648"},
        Bad{3, 0.0, "RUN PARAMETER 3 \\(DELTAE\\) IS 0; ALLOWED: A BIN WIDTH ABOVE 0 MEV"},
        Bad{3, -0.001, "RUN PARAMETER 3 \\(DELTAE\\)"},
        Bad{6, 0.0, "RUN PARAMETER 6 \\(DETMED\\) IS 0; ALLOWED: A MEDIUM INDEX, ONE OF THE INTEGERS 1 TO 12"},
        Bad{6, 13.0, "RUN PARAMETER 6 \\(DETMED\\) IS 13"},
        Bad{6, 2.5, "RUN PARAMETER 6 \\(DETMED\\) IS 2.5"},
        Bad{7, -0.5, "RUN PARAMETER 7 \\(RESOL\\) IS -0.5; ALLOWED: A RELATIVE WIDTH FROM 0 TO 1000000 PERCENT"},
        Bad{7, 1e300, "RUN PARAMETER 7 \\(RESOL\\) IS 1e\\+300"}, // sigma squared would overflow: a hang
        Bad{3, 1e39, "RUN PARAMETER 3 \\(DELTAE\\) IS 1e\\+39"},  // infinite once held single
        Bad{8, 3.0, "RUN PARAMETER 8 \\(IQI\\) IS 3; ALLOWED: ONE OF -1 \\(ELECTRON\\), 0 \\(PHOTON\\)"},
        Bad{8, -2.0, "RUN PARAMETER 8 \\(IQI\\) IS -2"},
        Bad{9, -1.0, "RUN PARAMETER 9 \\(DIM\\(1\\), WIDTH OF ROW 5\\) IS -1; ALLOWED: A LENGTH OF AT LEAST 0 CM"},
        Bad{18, -0.1, "RUN PARAMETER 18 \\(DIM\\(10\\), WIDTH OF COLUMN 1\\) IS -0.1"},
        Bad{21, -2.0, "RUN PARAMETER 21 \\(DIM\\(13\\), THICKNESS OF LAYER 3\\)"},
        Bad{66, -0.5, "RUN PARAMETER 66 \\(DIM\\(14\\), THICKNESS OF LAYER 4\\) IS -0.5"},
        Bad{22, 13.0, "RUN PARAMETER 22 \\(MEDIUM OF REGION 2\\) IS 13; ALLOWED: A MEDIUM INDEX FROM 0 \\(VACUUM\\) TO 12"},
        Bad{61, -1.0, "RUN PARAMETER 61 \\(MEDIUM OF REGION 41\\) IS -1"},
        Bad{67, 20.0, "RUN PARAMETER 67 \\(MEDIUM OF REGION 42\\) IS 20"},
        Bad{126, 1e12, "RUN PARAMETER 126 \\(MEDIUM OF REGION 101\\) IS 1000000000000"},
        Bad{65, 0.0, "RUN PARAMETER 65 \\(IRI\\) IS 0; ALLOWED: A REGION OF THE GEOMETRY, 1 TO 106"},
        Bad{65, 107.0, "RUN PARAMETER 65 \\(IRI\\) IS 107"},
        Bad{65, -1.0, "RUN PARAMETER 65 \\(IRI\\) IS -1"},
        // Regions around the detector discard every particle at its first step: refused.
        Bad{65, 1.0, "RUN PARAMETER 65 \\(IRI\\) IS 1; ALLOWED: A CELL OF THE DETECTOR, 2 TO 101 \\(REGIONS 1 AND 102 TO "
                     "106 LIE OUTSIDE IT"},
        Bad{65, 102.0, "RUN PARAMETER 65 \\(IRI\\) IS 102; ALLOWED: A CELL OF THE DETECTOR"},
        Bad{65, 106.9, "RUN PARAMETER 65 \\(IRI\\) IS 106.9; ALLOWED: A CELL OF THE DETECTOR"}));

// Values at the edges of the allowed ranges pass.
TEST(SlabParamCheck, EdgesOfTheRangesPass) {
    const struct {
        int pos;
        double value;
    } ok[] = {{2, 50}, {2, 2147483647.0}, {6, 12}, {6, 1}, {7, 0}, {8, 2}, {8, -1}, {9, 0}, {22, -0.5},
              {22, 12.9}, {126, 0}, {65, 2}, {65, 101.9}, {4, -1.0}, {3, 1e-6}};
    for (const auto& c : ok) {
        basic_params();
        SLABIN.PARAM[c.pos] = c.value;
        SLCHEK();
    }
    SUCCEED() << "none of the edge values stopped the run";
}

// Source energy against the data of the media in use, counting the secondaries: with
// UE = UP = 5 MeV and m the rest energy, photons up to UE - m, electrons up to UE total,
// positrons up to UE - 2m (the Compton electrons of their annihilation photons).
struct Reach {
    int iqi;
    float ei;
    bool ok;
};
class SlabEnergyCheck : public ::testing::TestWithParam<Reach> {};

void media_in_use() {
    for (int r = 1; r <= 106; ++r) MISC.MEDREG[r] = 0;
    MISC.MEDREG[14] = 1;
    MISC.MEDREG[40] = 3;
    for (int m = 1; m <= 12; ++m) {
        THRESH.UE[m] = 5.0f;
        THRESH.UP[m] = 5.0f;
    }
    THRESH.UE[3] = 8.0f;
    THRESH.UP[3] = 8.0f;
    THRESH.UE[2] = 1.0f; // a medium of no region: does not limit the run
    THRESH.UP[2] = 1.0f;
}

TEST_P(SlabEnergyCheck, AcceptsWhatTheDataCover) {
    const Reach& c = GetParam();
    media_in_use();
    MEDSET();
    RUNDAT.IQI = c.iqi;
    RUNDAT.EI = c.ei;
    if (c.ok) {
        ECOVER(106);
    } else {
        EXPECT_EXIT(ECOVER(106), ::testing::ExitedWithCode(1),
                    "RUN PARAMETER 1 \\(EI\\) IS .*; ALLOWED: AT MOST .* MEV, WHAT THE DATA OF MEDIUM 1 \\(NAI, REGION "
                    "14\\)");
    }
}

const float M = 0.5110034f;
INSTANTIATE_TEST_SUITE_P(Table, SlabEnergyCheck,
                         ::testing::Values(Reach{0, 4.4f, true}, Reach{0, 5.0f - M, true}, Reach{0, 4.5f, false},
                                           Reach{2, 4.5f, false}, Reach{-1, 5.0f, true}, Reach{-1, 5.01f, false},
                                           Reach{1, 3.97f, true}, Reach{1, 3.98f, false}, Reach{1, 4.48f, false}));

// An electron or positron source needs kinetic energy: a total energy at or below m stops.
TEST(SlabParamCheck, ChargedSourceBelowTheRestEnergyStops) {
    for (double iqi : {-1.0, 1.0}) {
        basic_params();
        SLABIN.PARAM[8] = iqi;
        SLABIN.PARAM[1] = 0.511;
        EXPECT_EXIT(SLCHEK(), ::testing::ExitedWithCode(1),
                    "RUN PARAMETER 1 \\(EI\\) IS 0.511; ALLOWED: A TOTAL ENERGY ABOVE THE REST ENERGY");
        SLABIN.PARAM[1] = 0.512;
        SLCHEK(); // returns
    }
}

// Region media (truncated), cut-offs and K-edge marking.
TEST(SlabRegions, MediaCutoffsAndKedge) {
    basic_params();
    SLABIN.PARAM[22] = 3.9;  // region 2
    SLABIN.PARAM[23] = -0.5; // region 3
    SLABIN.PARAM[126] = 1.0; // region 101
    SLABIN.PARAM[6] = 1.0;   // NaI detector
    EDGE = Edge{};
    BOUNDS.ECUT[1] = BOUNDS.PCUT[1] = 0.0f;
    SLHOLD();
    SLREGS();
    EXPECT_EQ(PASSIT.NREG, 106);
    EXPECT_EQ(MISC.MEDREG[2], 3);
    EXPECT_EQ(MISC.MEDREG[3], 0);
    EXPECT_EQ(MISC.MEDREG[101], 1);
    EXPECT_EQ(MISC.MEDREG[1], 0);
    for (int r = 102; r <= 106; ++r) EXPECT_EQ(MISC.MEDREG[r], 0);
    EXPECT_EQ(BOUNDS.ECUT[1], 0.0f);
    EXPECT_EQ(BOUNDS.PCUT[1], 0.0f);
    EXPECT_EQ(BOUNDS.ECUT[126], 0.512f);
    EXPECT_EQ(BOUNDS.PCUT[126], 0.001f);
    EXPECT_EQ(BOUNDS.ECUT[127], 0.0f);
    for (int r = 1; r <= 106; ++r) EXPECT_EQ(EDGE.KEDGEZ[r], MISC.MEDREG[r] == 1 && r != 1 ? 53 : 0) << r;

    // Detector media 2, 3, 4: silicon, germanium, carbon; 5 and beyond: none.
    const int z[13] = {0, 53, 14, 32, 6, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int d = 2; d <= 12; ++d) {
        EDGE = Edge{};
        for (int r = 2; r <= 101; ++r) SLABIN.PARAM[r <= 41 ? r + 20 : r + 25] = d;
        SLABIN.PARAM[6] = d;
        SLHOLD();
        SLREGS();
        for (int r = 2; r <= 101; ++r) ASSERT_EQ(EDGE.KEDGEZ[r], z[d]) << "DETMED " << d << " region " << r;
    }
}

// Planes from the widths: the middle row and column centred on the axis, each plane the
// previous one's single value plus the width.
TEST(SlabPlanes, CoordinatesAndListing) {
    testsupport::Scratch scratch;
    fio::open(6, "planes.out", fio::Status::Replace);
    const double dim[15] = {0, 0.5, 1.5, 2.0, 0.25, 1.0, 3.0, 0.75, 1.0, 2.0, 0.1, 0.3, 0.2, 0.1, 0.7};
    for (int k = 1; k <= 14; ++k) SLABIN.DIM[k] = dim[k];
    SLPLAN();
    fio::close(6);
    const auto& PC = PLADTA.PCOORD;
    const auto& PN = PLADTA.PNORM;
    const float z[6] = {0, 0, 0.3f, 0.5f, 0.6f, 1.3f};
    for (int j = 1; j <= 5; ++j) EXPECT_FLOAT_EQ(PC[3][j], z[j]) << j;
    const float y[6] = {-2.25f, -1.25f, -1.0f, 1.0f, 2.5f, 3.0f}; // rows 1..5 widths 1, 0.25, 2, 1.5, 0.5
    for (int j = 6; j <= 11; ++j) EXPECT_FLOAT_EQ(PC[2][j], y[j - 6]) << j;
    const float x[6] = {-2.6f, -2.5f, -0.5f, 0.5f, 1.25f, 4.25f}; // columns 1..5 widths 0.1, 2, 1, 0.75, 3
    for (int j = 12; j <= 17; ++j) EXPECT_FLOAT_EQ(PC[1][j], x[j - 12]) << j;
    for (int j = 1; j <= 17; ++j) {
        EXPECT_EQ(PN[3][j], j <= 5 ? 1.0f : 0.0f);
        EXPECT_EQ(PN[2][j], j >= 6 && j <= 11 ? 1.0f : 0.0f);
        EXPECT_EQ(PN[1][j], j >= 12 ? 1.0f : 0.0f);
    }
    const std::string listing = testsupport::read_file("planes.out");
    EXPECT_EQ(listing.substr(0, 53), "1PCOORD AND PNORM VALUES FOR EACH J-PLANE (I=1,3):\n\n\n");
    EXPECT_EQ(PC[2][8] + PC[2][9], 0.0f) << "middle row centred";
    EXPECT_EQ(PC[1][14] + PC[1][15], 0.0f) << "middle column centred";
    EXPECT_NE(listing.find("\n   17   4.250000        .000000        .000000       1.000000        .000000        "
                           ".000000    \n"),
              std::string::npos)
        << listing;
}

// Run state: seed, direction, weight, counters, available kinetic energy, batch size.
TEST(SlabRunState, SeedCountersAndAvailableEnergy) {
    USEFUL.DRMASS = double(USEFUL.RMASS);
    RUNDAT.EI = 1.0f;
    RUNDAT.IQI = -1;
    RUNDAT.NCASE = 149;
    LINES.NCOUNT = 7;
    TOTALS.EDET = 3.0;
    TOTALS.SPE[17] = 2.0f;
    BATCH.PH[9] = 1.0f;
    RUNINI();
    EXPECT_EQ(RANDOM.IXX, 17847465);
    EXPECT_EQ(RUNDAT.IXXST, 17847465);
    EXPECT_EQ(RUNDAT.NPERB, 2);
    EXPECT_DOUBLE_EQ(RUNDAT.AVKE, 1.0 - 0.5110033750534058);
    EXPECT_EQ(LINES.NCOUNT, 0);
    EXPECT_EQ(LINES.NLIST, 10);
    EXPECT_EQ(LINES.NWRITE, 15);
    EXPECT_EQ(TOTALS.EDET, 0.0);
    EXPECT_EQ(TOTALS.SPE[17], 0.0f);
    EXPECT_EQ(BATCH.PH[9], 0.0f);
    EXPECT_EQ(RUNDAT.WI, 1.0f);
    EXPECT_EQ(RUNDAT.WTI, 1.0f);
}

} // namespace
