// The set-up of cyldet where it differs from slabdet: radii and thicknesses that must not be
// negative, the start region inside the 40 cells, the regions and their media, K-edge
// marking over regions 2..42, the nine planes and five cylinders.
#include "cylinder/cylblocks.h"
#include "driver/history.h"
#include "io/fio.h"
#include "kernel.h"
#include "driver/blocks/progblocks.h"
#include "driver/run/runsetup.h"
#include "scratch.h"
#include "cylinder/setup.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

using namespace cylinder;

namespace {

// A valid set of run parameters: the basic fixture (0.662 MeV photons on a NaI cylinder).
void basic_params() {
    PRGNAM = "CYLDET"; // as the opening of the files sets it
    std::ifstream in(std::string(SOURCE_DIR) + "/tests/fixtures/cyl_basic.dat");
    ASSERT_TRUE(in.good());
    for (double& p : CYLIN.PARAM) p = 0.0;
    for (int k = 1; k <= 65; ++k) in >> CYLIN.PARAM[k];
    MEDSET(); // the built-in media: indices 1 to 12
}

struct Bad {
    int pos;
    double value;
    const char* message;
};

class CylParamCheck : public ::testing::TestWithParam<Bad> {};

TEST_P(CylParamCheck, StopsWithStatusOneAndNamesTheParameter) {
    const Bad& c = GetParam();
    basic_params();
    CYLIN.PARAM[c.pos] = c.value;
    EXPECT_EXIT(CYCHEK(), ::testing::ExitedWithCode(1), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CylParamCheck,
    ::testing::Values(
        Bad{9, -1.0, "STOPPED IN CYLDET: RUN PARAMETER 9 \\(RADIUS OF CYLINDER 1\\) IS -1; ALLOWED: A LENGTH OF AT LEAST 0 CM"},
        Bad{13, -0.5, "RUN PARAMETER 13 \\(RADIAL THICKNESS OF RING 5\\) IS -0.5"},
        Bad{14, -0.25, "RUN PARAMETER 14 \\(THICKNESS OF SLAB 1\\) IS -0.25"},
        Bad{21, -2.0, "RUN PARAMETER 21 \\(THICKNESS OF SLAB 8\\) IS -2"},
        Bad{61, 13.0, "RUN PARAMETER 61 \\(MEDIUM OF REGION 41\\) IS 13"},
        Bad{65, 0.0, "RUN PARAMETER 65 \\(IRI\\) IS 0; ALLOWED: A REGION OF THE GEOMETRY, 1 TO 43"},
        Bad{65, 44.0, "RUN PARAMETER 65 \\(IRI\\) IS 44"},
        Bad{65, 1.0, "RUN PARAMETER 65 \\(IRI\\) IS 1; ALLOWED: A CELL OF THE DETECTOR, 2 TO 41 \\(REGIONS 1, 42 AND 43"},
        Bad{65, 43.0, "RUN PARAMETER 65 \\(IRI\\) IS 43; ALLOWED: A CELL OF THE DETECTOR"},
        Bad{7, 2e6, "RUN PARAMETER 7 \\(RESOL\\) IS 2000000"},
        Bad{6, 2.5, "RUN PARAMETER 6 \\(DETMED\\) IS 2.5"}));

TEST(CylSetup, ZeroThicknessesAndLastCellPass) {
    basic_params();
    CYLIN.PARAM[10] = 0.0; // a ring of zero thickness: two cylinders coincide
    CYLIN.PARAM[15] = 0.0; // a slab of zero thickness: two planes coincide
    CYLIN.PARAM[65] = 41.0;
    CYCHEK(); // returns
    SUCCEED();
}

// Radii and planes as the set-up builds and lists them.
TEST(CylSetup, PlanesCylindersAndTheirListing) {
    testsupport::Scratch dir;
    fio::open(6, "listing.txt", fio::Status::Replace);
    basic_params();
    const double radii[5] = {1, 0.5, 0.5, 0.5, 0.5};
    for (int k = 0; k < 5; ++k) CYLIN.PARAM[9 + k] = radii[k];
    for (int k = 14; k <= 21; ++k) CYLIN.PARAM[k] = 0.25;
    CYHOLD();
    CYREGS();
    CYPLAN();
    CYCYLS();
    fio::close(6);
    const float want_r[6] = {0, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f};
    for (int k = 1; k <= 5; ++k) {
        EXPECT_EQ(CYLDTA.CYRAD[k], want_r[k]);
        EXPECT_EQ(CYLDTA.CYRAD2[k], want_r[k] * want_r[k]);
    }
    for (int j = 1; j <= 9; ++j) {
        EXPECT_EQ(PLADTA.PCOORD[3][j], 0.25f * float(j - 1));
        EXPECT_EQ(PLADTA.PNORM[3][j], 1.0f);
    }
    const std::string text = testsupport::read_file("listing.txt");
    const std::string want =
        "1PCOORD AND PNORM VALUES FOR EACH J-PLANE (I=1,3):\n\n\n"
        "    1    .000000        .000000        .000000        .000000        .000000       1.000000    \n"
        "    2    .000000        .000000       .2500000        .000000        .000000       1.000000    \n"
        "    3    .000000        .000000       .5000000        .000000        .000000       1.000000    \n"
        "    4    .000000        .000000       .7500000        .000000        .000000       1.000000    \n"
        "    5    .000000        .000000       1.000000        .000000        .000000       1.000000    \n"
        "    6    .000000        .000000       1.250000        .000000        .000000       1.000000    \n"
        "    7    .000000        .000000       1.500000        .000000        .000000       1.000000    \n"
        "    8    .000000        .000000       1.750000        .000000        .000000       1.000000    \n"
        "    9    .000000        .000000       2.000000        .000000        .000000       1.000000    \n"
        "\n\n\n CYLINDER RADII\n\n"
        "  I=    1      CYRAD(I)=     1.0000    CM\n"
        "  I=    2      CYRAD(I)=     1.5000    CM\n"
        "  I=    3      CYRAD(I)=     2.0000    CM\n"
        "  I=    4      CYRAD(I)=     2.5000    CM\n"
        "  I=    5      CYRAD(I)=     3.0000    CM\n";
    EXPECT_EQ(text, want);
}

// Regions 1, 42, 43 are vacuum, 2..41 take their media; no cut-off is set before HATCH;
// DETMED = 3 marks every germanium cell with Z = 32.
TEST(CylSetup, RegionsAndKEdgeMarking) {
    basic_params();
    for (int p = 22; p <= 61; ++p) CYLIN.PARAM[p] = (p % 2) ? 3.0 : 9.0; // GE and CU cells
    CYLIN.PARAM[6] = 3.0;
    for (int r = 1; r <= MXREG; ++r) {
        EDGE.KEDGEZ[r] = 0;
        BOUNDS.ECUT[r] = BOUNDS.PCUT[r] = 0.0f;
    }
    CYHOLD();
    CYREGS();
    EXPECT_EQ(PASSIT.NREG, 43);
    EXPECT_EQ(PASSIT.NCELL, 40);
    for (int r : {1, 42, 43}) EXPECT_EQ(MISC.MEDREG[r], 0) << r;
    for (int r = 2; r <= 41; ++r) {
        const int med = ((r + 20) % 2) ? 3 : 9;
        EXPECT_EQ(MISC.MEDREG[r], med) << r;
        EXPECT_EQ(EDGE.KEDGEZ[r], med == 3 ? 32 : 0) << r;
        EXPECT_EQ(BOUNDS.ECUT[r], 0.0f);
        EXPECT_EQ(BOUNDS.PCUT[r], 0.0f);
    }
}

} // namespace
