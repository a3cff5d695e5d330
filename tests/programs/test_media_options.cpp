// Media by name and Rayleigh scattering on request, through whole runs of slabdet and cyldet
// on the bundled data file: --media takes any medium of the data file (a 13th medium as
// detector, a scintillator alone), K X-rays follow from the detector medium's composition (the
// Bi and La K escape peaks at the right energies), and faults of the options or of the names
// stop the run with status 1 and a message.
#include "listing.h"
#include "programs.h"
#include "runparams.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace testsupport::paths;

using testsupport::read_file;

const std::string FIXTURES = std::string(SOURCE_DIR) + "/tests/fixtures/";

// A photon beam of E MeV along +z on a slab 0.05 cm thick (layer 1 of slabdet, 41 cm wide) of
// medium 1.. of the run, no broadening, bins of width de listed up to E.
testsupport::RunParams thin_slab(double E, int medium, double de) {
    testsupport::RunParams p(126, FIXTURES + "slab_basic.dat");
    p[1] = E, p[2] = 10000, p[3] = de, p[4] = E, p[5] = 1, p[6] = medium, p[7] = 0, p[8] = 0;
    const double w[5] = {20, 20, 1, 20, 20};
    for (int k = 0; k < 5; ++k) p[9 + k] = p[14 + k] = w[k];
    p[19] = 0.05, p[20] = p[21] = p[66] = 0;
    for (int r = 2; r <= 101; ++r) p[r <= 41 ? r + 20 : r + 25] = r <= 26 ? medium : 0;
    p[62] = p[63] = p[64] = 0, p[65] = 14;
    return p;
}

// Counts of the pulse-height bins from vordata.out (bin n at index n - 1).
std::vector<double> counts() {
    const auto lines = testsupport::lines_of(read_file("vordata.out"));
    std::vector<double> c;
    for (size_t i = 1; i < lines.size(); ++i) c.push_back(testsupport::num(lines[i].substr(10, 15)));
    return c;
}

struct Escape {
    const char* media;   // --media
    int detmed;          // index of the detector medium in that list
    const char* name;    // its name
    double E, de;        // beam energy and bin width, MeV
    double ka1, ka2;     // K-alpha-1 and -2 energies of the heaviest element, keV
    const char* edgset;  // the start of its EDGSET record after the name: K edge, K-alpha-1 (MeV)
};

class KEscape : public ::testing::TestWithParam<Escape> {};

// A thin crystal of a medium the built-in list does not hold: its K X-rays escape, and the
// spectrum has peaks at E - K-alpha-1 and E - K-alpha-2 of its heaviest element, each bin at
// least 20 times the median of the 61 bins around it (published line energies: X-ray Data
// Booklet, Table 1-2, from J. A. Bearden, Rev. Mod. Phys. 39 (1967) 78).
TEST_P(KEscape, PeaksAtTheBeamEnergyLessTheKLines) {
    const Escape& c = GetParam();
    testsupport::Scratch s;
    const auto p = thin_slab(c.E, c.detmed, c.de);
    ASSERT_EQ(testsupport::run_program(SLABDET + " --media " + c.media, "vaskslab.dat", p, DATA), 0)
        << read_file("stderr.txt");
    const std::string listing = read_file("vaskjob.out");
    EXPECT_NE(listing.find(std::string(" ") + c.name + std::string(24 - std::string(c.name).size(), ' ') + "   " +
                           c.edgset),
              std::string::npos)
        << "EDGSET record of the detector medium";
    const std::vector<double> n = counts();
    for (double line : {c.ka1, c.ka2}) {
        const double x = c.E - line / 1000;
        const int k = int(x / c.de); // 0-based bin holding x
        ASSERT_GT(k, 30);
        ASSERT_LT(size_t(k + 30), n.size());
        std::vector<double> around(n.begin() + k - 30, n.begin() + k + 31);
        std::nth_element(around.begin(), around.begin() + 30, around.end());
        const double median = around[30];
        EXPECT_GT(n[k], 20 * std::max(median, 1.0)) << c.name << " escape peak at " << x << " MeV";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Scintillators, KEscape,
    ::testing::Values(
        // BGO as the 13th medium, after the twelve built-in ones; Bi K-alpha 77.108, 74.815 keV
        Escape{"NAI,SI,GE,POLYPROPYLENE,AIR,H2O,AL,PB,CU,FE,CZT,CDTE,BGO", 13, "BGO", 0.2, 0.001, 77.108, 74.815,
               "9.05E-02  7.71E-02"},
        // LaBr3 alone; La K-alpha 33.442, 33.034 keV
        Escape{"LABR3", 1, "LABR3", 0.1, 0.0002, 33.442, 33.034, "3.89E-02  3.34E-02"}),
    [](const ::testing::TestParamInfo<Escape>& i) { return std::string(i.param.name); });

// cyldet takes the same options: CsI as medium 2, its detector, with Cs K X-rays (EDGSET's
// K edge of caesium, 36.0 keV); --rayleigh alone, before another option, switches Rayleigh
// scattering on in all 40 cells and the listing lists them; without it the listing is silent.
TEST(MediaOptions, CyldetTakesNamedMedia) {
    testsupport::Scratch s;
    testsupport::RunParams p(65, FIXTURES + "cyl_basic.dat");
    p[6] = 2;
    for (int k = 22; k <= 61; ++k) p[k] = 2;
    p[2] = 100;
    ASSERT_EQ(testsupport::run_program(CYLDET + " --rayleigh --media NAI,CSI", "vaskcylind.dat", p, DATA), 0)
        << read_file("stderr.txt");
    std::string listing = read_file("vaskjob.out");
    EXPECT_NE(listing.find(" VOR SUCCESSFULLY 'HATCHED' FOR     2 MEDIA."), std::string::npos);
    EXPECT_NE(listing.find(" CSI                        3.60E-02"), std::string::npos);
    EXPECT_NE(listing.find(" RAYLEIGH OPTION REQUESTED FOR MEDIUM NUMBER  2"), std::string::npos);
    EXPECT_NE(listing.find(" RAYLEIGH SCATTERING IS SWITCHED ON IN   40 REGIONS:\n"
                           "     2    3    4    5    6    7    8    9   10   11   12   13   14   15   16   17   18"
                           "   19   20   21\n    22   23"),
              std::string::npos);
    ASSERT_EQ(testsupport::run_program(CYLDET + " --media NAI,CSI", "vaskcylind.dat", p, DATA), 0);
    listing = read_file("vaskjob.out");
    EXPECT_EQ(listing.find("RAYLEIGH SCATTERING IS SWITCHED ON"), std::string::npos) << "only with --rayleigh";
}

struct Bad {
    const char* options;
    int medium_index; // of every cell (-1: the fixture's)
    const char* message;
};

class MediaFault : public ::testing::TestWithParam<Bad> {};

// Each fault stops the run with status 1 and says what is wrong.
TEST_P(MediaFault, StopsWithStatusOneAndAMessage) {
    const Bad& c = GetParam();
    testsupport::Scratch s;
    testsupport::RunParams p(126, FIXTURES + "slab_basic.dat");
    if (c.medium_index >= 0)
        for (int r = 2; r <= 101; ++r) p[r <= 41 ? r + 20 : r + 25] = c.medium_index;
    EXPECT_EQ(testsupport::run_program(SLABDET + " " + c.options, "vaskslab.dat", p, DATA), 1);
    const std::string err = read_file("stderr.txt");
    EXPECT_NE(err.find(c.message), std::string::npos) << "expected \"" << c.message << "\", got: " << err;
}

INSTANTIATE_TEST_SUITE_P(
    Table, MediaFault,
    ::testing::Values(
        Bad{"--media A,B,C,D,E,F,G,H,I,J,K,L,M,N,O,P,Q,R,S,T,U", -1, "--media: at most 20 media, not 21"},
        Bad{"--media NAI,GE,NAI", -1, "--media: medium NAI named twice"},
        Bad{"--media ABCDEFGHIJKLMNOPQRSTUVWXY", -1, "a medium name has 1 to 24 characters"},
        Bad{"--media NAI --rayleigh=GE", -1, "--rayleigh: GE is not a medium of the run"},
        Bad{"--rayleigh=BGO", -1, "--rayleigh: BGO is not a medium of the run"},
        // the run parameters' medium indices are checked against the media named
        Bad{"--media NAI,BGO", 3, "RUN PARAMETER 22 (MEDIUM OF REGION 2) IS 3; ALLOWED: A MEDIUM INDEX FROM 0 (VACUUM) TO 2"},
        // a name the data file does not hold: HATCH names it
        Bad{"--media NAI,NOSUCHMEDIUM", -1, "FOLLOWING NAMES WERE NOT RECOGNIZED"}));

} // namespace
