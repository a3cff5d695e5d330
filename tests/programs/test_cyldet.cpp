// Whole runs of cyldet in scratch folders on the fixture data: the set-up listing (planes and
// cylinder radii) against its reference, reproducibility and energy balance, the result
// records and vordata.out in their formats, the broadening threshold that differs from
// slabdet's, and the efficiency of a pencil beam along the axis against attenuation.
//
// Regenerate the reference listing after a deliberate change with
//     UPDATE_REFERENCES=1 build/tests/programs_tests --gtest_filter='Cyldet*'
#include "listing.h"
#include "programs.h"
#include "reference.h"
#include "runparams.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace testsupport::paths;

using testsupport::efficiency;
using testsupport::lines_after;
using testsupport::lines_of;
using testsupport::num;
using testsupport::read_file;
using testsupport::write_file;

const std::string FIXTURES = std::string(SOURCE_DIR) + "/tests/fixtures/";

// The 65 run parameters, 1-based, from the basic fixture: 0.662 MeV photons along +z from
// the axis on the front face into NaI rings of radius 1 to 3 cm, eight slabs of 0.25 cm.
struct Params : testsupport::RunParams {
    Params() : RunParams(65, FIXTURES + "cyl_basic.dat") {}
    void slabs(double t) {
        for (int k = 14; k <= 21; ++k) p[k] = t;
    }
};

// Runs cyldet in the current (scratch) folder on the fixture data; returns the exit status.
int run(const Params& p) { return testsupport::run_program(CYLDET, "vaskcylind.dat", p, FIXTURES + "twelve.xse"); }

// Fast runs: 10 keV photons keep every electron short.
Params fast(int ncase) {
    Params p;
    p[1] = 0.01;
    p[2] = ncase;
    p[3] = 0.0003;
    p[4] = 0.011;
    return p;
}

const char* const PH_HEADER = " E (MeV )  .intensity  .+- error  (counts) ";

// The set-up part of the listing: up to and including the cylinder radii.
std::string setup_part(const std::string& listing) {
    const size_t head = listing.find(" CYLINDER RADII");
    if (head == std::string::npos) return listing;
    const size_t end = listing.find("\n  I=    5", head);
    if (end == std::string::npos) return listing;
    return listing.substr(0, listing.find('\n', end + 1) + 1);
}

TEST(CyldetSetup, ListingMatchesReference) {
    testsupport::Scratch scratch;
    Params p = fast(50);
    p[22] = 0;    // region 2 (slab 1, ring 1) vacuum
    p[23] = 3;    // region 3 germanium
    p[61] = 12;   // region 41 CdTe
    p[9] = 1.25;  // radius of ring 1
    p[11] = 0.0;  // ring 3 empty: cylinders 2 and 3 coincide
    p[17] = 0.75; // slab 4 thicker
    p[65] = 3;
    p[62] = 1.25 + 0.5 * p[10]; // in ring 2, region 3
    ASSERT_EQ(run(p), 0) << read_file("stderr.txt");
    EXPECT_TRUE(reference::matches("cyl_setup.ref", setup_part(read_file("vaskjob.out"))));
}

TEST(CyldetRun, ReproducibleAndEnergyConserved) {
    testsupport::Scratch scratch;
    testsupport::expect_reproducible_and_balanced([] { return run(fast(500)); });
}

// The results section: no page start, no seeds, the algorithm and detector-size records
// (the classic electron step is the program's original calculation, "Default VOR4"; the
// mixed step, the default, and the random hinge are named); vordata.out: the energy under G10.3, the counts
// fixed-point with five decimals.
TEST(CyldetRun, ResultRecordsAndVordata) {
    testsupport::Scratch scratch;
    Params p = fast(500);
    ASSERT_EQ(testsupport::run_program(CYLDET + " --electron-step classic", "vaskcylind.dat", p,
                                       FIXTURES + "twelve.xse"),
              0);
    const std::string classic = read_file("vaskjob.out");
    // The count of random numbers drawn follows the cases completed.
    EXPECT_TRUE(std::regex_search(classic, std::regex("\n       500 CASES COMPLETED\n\n\n RANDOM NUMBERS DRAWN= {12}[ 0-9]{8}\n"
                                                      "\n\n Default VOR4 calculation\n\n\n"
                                                      " Detector length=     2.0000     cm\n Detector radius=     3.0000     cm\n\n"
                                                      " Results for      .10000E-01MeV photon\n\n Peak efficiency =")))
        << classic.substr(classic.find("CASES COMPLETED") - 12, 400);
    EXPECT_EQ(classic.find("ELECTRON STEPS"), std::string::npos); // no record of its own
    ASSERT_EQ(testsupport::run_program(CYLDET + " --electron-step hinge", "vaskcylind.dat", p, FIXTURES + "twelve.xse"), 0);
    const std::string hinge = read_file("vaskjob.out");
    EXPECT_TRUE(std::regex_search(hinge, std::regex("\n       500 CASES COMPLETED\n\n\n RANDOM NUMBERS DRAWN= {12}[ 0-9]{8}\n"
                                                    "\n\n Random-hinge electron-step calculation\n\n\n"
                                                    " Detector length=")))
        << hinge.substr(hinge.find("CASES COMPLETED") - 12, 400);
    ASSERT_EQ(run(p), 0);
    const std::string listing = read_file("vaskjob.out");
    EXPECT_TRUE(std::regex_search(listing, std::regex("\n       500 CASES COMPLETED\n\n\n RANDOM NUMBERS DRAWN= {12}[ 0-9]{8}\n"
                                                      "\n\n Mixed electron-step calculation\n\n\n"
                                                      " Detector length=")))
        << listing.substr(listing.find("CASES COMPLETED") - 12, 400);
    EXPECT_EQ(listing.find("IXXST"), std::string::npos);
    const auto vor = lines_of(read_file("vordata.out"));
    ASSERT_FALSE(vor.empty());
    EXPECT_EQ(vor[0], "  .100E-01");
    int nbins = 0;
    while (nbins < 10000 && nbins * double(float(p[3])) <= p[4]) ++nbins;
    ASSERT_EQ(vor.size(), size_t(nbins + 1));
    const auto ph = lines_after(listing, PH_HEADER, true);
    ASSERT_EQ(ph.size(), size_t(nbins));
    const std::regex rec10("^[ -.0-9E+]{10} {2,}[0-9]*\\.[0-9]{5}[ -.0-9E+]{15}$");
    for (int n = 1; n <= nbins; ++n) {
        const std::string& v = vor[n];
        const std::string& l = ph[n - 1];
        EXPECT_TRUE(std::regex_match(v, rec10)) << v;
        EXPECT_EQ(v.substr(0, 10), l.substr(0, 10)) << "bin edges differ at bin " << n;
        EXPECT_NEAR(num(v.substr(10, 15)), num(l.substr(10, 15)), 5e-6 + 5e-5 * num(l.substr(10, 15)));
        EXPECT_EQ(v.substr(25), l.substr(25)) << "errors differ at bin " << n;
    }
    // The mixed step is named in its place.
    ASSERT_EQ(testsupport::run_program(CYLDET + " --electron-step mixed", "vaskcylind.dat", p, FIXTURES + "twelve.xse"),
              0);
    EXPECT_NE(read_file("vaskjob.out").find("\n\n Mixed electron-step calculation\n\n\n Detector length="),
              std::string::npos);
}

// The broadening threshold: cyldet broadens only above 1 keV, slabdet from 0.1 keV on. A
// 0.5 keV photon is below every photon cut-off, so each history deposits exactly 0.5 keV:
// unbroadened, all of them fall in one bin.
TEST(CyldetRun, BroadeningOnlyAboveOneKeV) {
    const int N = 500;
    auto bins_hit = [](const std::vector<std::string>& ph) {
        int hit = 0;
        for (const auto& l : ph)
            if (!l.empty() && num(l.substr(10, 15)) > 0) ++hit;
        return hit;
    };
    testsupport::Scratch scratch;
    Params p = fast(N);
    p[1] = 0.0005;
    p[4] = 0.02;
    p[7] = 100.0; // a very wide resolution: broadening would spread the counts
    ASSERT_EQ(run(p), 0) << read_file("stderr.txt");
    const auto ph = lines_after(read_file("vaskjob.out"), PH_HEADER, true);
    EXPECT_EQ(bins_hit(ph), 1);
    for (const auto& l : ph) {
        if (!l.empty() && num(l.substr(10, 15)) > 0) {
            EXPECT_EQ(num(l.substr(10, 15)), double(N)) << l;
        }
    }

    // Just above 1 keV the same run is broadened over many bins.
    p[1] = 0.0011;
    ASSERT_EQ(run(p), 0);
    EXPECT_GT(bins_hit(lines_after(read_file("vaskjob.out"), PH_HEADER, true)), 5);

    // slabdet broadens the 0.5 keV deposits.
    testsupport::RunParams q(126, FIXTURES + "slab_basic.dat");
    q[1] = 0.0005, q[2] = N, q[3] = 0.0003, q[4] = 0.02, q[7] = 100.0;
    ASSERT_EQ(testsupport::run_program(SLABDET, "vaskslab.dat", q, FIXTURES + "twelve.xse"), 0)
        << read_file("stderr.txt");
    EXPECT_GT(bins_hit(lines_after(read_file("vaskjob.out"), " E (MeV )   intensity  +- error (counts) ")), 5);
}

// A pencil beam along the axis of a long cylinder never leaves ring 1 before it interacts,
// and its first interaction deposits energy: the total efficiency is 1 - exp(-L / lambda),
// with the fixture's photon mean free path lambda equal to the radiation length printed in
// the media listing.
TEST(CyldetRun, PencilBeamAlongTheAxisFollowsAttenuation) {
    testsupport::Scratch scratch;
    const int N = 10000;
    Params p = fast(N);
    p.slabs(0.5); // L = 4 cm of NaI
    ASSERT_EQ(run(p), 0) << read_file("stderr.txt");
    const std::string listing = read_file("vaskjob.out");
    std::smatch mt;
    ASSERT_TRUE(std::regex_search(listing, mt, std::regex("\n NAI +\n +RHO=\\s*\\S+\\s+G/CM\\*\\*3\\s+RLC=\\s*(\\S+)\\s+CM")));
    const double lambda = num(mt[1]);
    const double expected = 1.0 - std::exp(-4.0 / lambda);
    double m, e;
    ASSERT_TRUE(efficiency(listing, " Total efficiency", m, e));
    const double sigma = std::sqrt(expected * (1 - expected) / N);
    EXPECT_NEAR(m / 100, expected, 4 * sigma) << "lambda " << lambda;
    EXPECT_NEAR(e / 100, sigma, 0.4 * sigma) << "batch error against the binomial error";
}

// A bad radius stops the run at set-up with status 1 and the message on standard error.
TEST(CyldetEnd, NegativeRadiusStopsWithStatusOne) {
    testsupport::Scratch scratch;
    Params p = fast(50);
    p[12] = -0.5;
    ASSERT_EQ(run(p), 1);
    const std::string msg =
        " STOPPED IN CYLDET: RUN PARAMETER 12 (RADIAL THICKNESS OF RING 4) IS -0.5; ALLOWED: A LENGTH OF AT LEAST 0 CM\n";
    EXPECT_EQ(read_file("vaskjob.out"), msg);
    EXPECT_NE(read_file("stderr.txt").find(msg), std::string::npos);
}

} // namespace

namespace {

// The start point must be finite and lie in IRI: the rings are told apart by the squared
// distance from the axis, with HOWFAR's tolerance of 1E-4 cm2.
TEST(CyldetEnd, StartPointOutsideIriIsRefused) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, double>> set;
        const char* message; // empty: the run goes on
    };
    const Case cases[] = {
        {"x = 1E20: outside the outer cylinder", {{62, 1e20}, {64, 0.5}},
         " STOPPED IN CYLDET: THE START POINT (XI, YI, ZI) = (1e+20, 0, 0.5) CM (RUN PARAMETERS 62 TO 64) LIES IN "
         "REGION 43, NOT IN IRI = 2 (RUN PARAMETER 65)\n"},
        {"z = 1E308", {{64, 1e308}}, "RUN PARAMETER 64 (ZI) IS inf; ALLOWED: A FINITE COORDINATE IN CM"},
        {"IRI = 0.5", {{65, 0.5}}, "RUN PARAMETER 65 (IRI) IS 0.5; ALLOWED: A REGION OF THE GEOMETRY, 1 TO 43\n"},
        {"a point on the axis given as ring 2", {{65, 3}}, "LIES IN REGION 2, NOT IN IRI = 3 (RUN PARAMETER 65)\n"},
        {"a point on cylinder 1 belongs to ring 1 and ring 2", {{62, 1.0}, {65, 3}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::Scratch scratch;
        Params p = fast(50);
        for (auto [k, v] : c.set) p[k] = v;
        const int rc = run(p);
        if (std::string(c.message).empty()) {
            EXPECT_EQ(rc, 0) << read_file("stderr.txt");
            continue;
        }
        ASSERT_EQ(rc, 1) << read_file("stderr.txt");
        EXPECT_NE(read_file("vaskjob.out").find(c.message), std::string::npos) << read_file("stderr.txt");
    }
}

TEST(CyldetEnd, RunParameterListOfSixtyFiveNumbers) {
    testsupport::Scratch scratch;
    Params p = fast(50);
    p.write("vaskcylind.dat");
    write_file("vaskjob.xse", read_file(FIXTURES + "twelve.xse"));
    write_file("vaskcylind.dat", read_file("vaskcylind.dat") + " 1\n");
    EXPECT_EQ(testsupport::run(CYLDET + " 2> stderr.txt"), 2);
    EXPECT_NE(read_file("stderr.txt").find("cyldet: vaskcylind.dat holds more than 65 numbers"), std::string::npos)
        << read_file("stderr.txt");
}

} // namespace
