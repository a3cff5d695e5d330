// Whole runs of slabdet in scratch folders on the fixture data: the set-up listing against
// its reference, reproducibility, batch arithmetic, the peak without broadening, the
// isotropic source, the efficiency of a slab against its attenuation law, the record formats
// of the results and of vordata.out, and the ends of bad runs.
//
// Regenerate the reference listings after a deliberate change with
//     UPDATE_REFERENCES=1 build/tests/programs_tests --gtest_filter='Slabdet*'
// and review the difference in the commit.
#include "listing.h"
#include "programs.h"
#include "reference.h"
#include "runparams.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace testsupport::paths;

using testsupport::read_file;
using testsupport::write_file;
using testsupport::efficiency;
using testsupport::lines_of;
using testsupport::num;

const std::string FIXTURES = std::string(SOURCE_DIR) + "/tests/fixtures/";

// The run parameters, 1-based, starting from the basic fixture (0.662 MeV photons along +z
// from the centre of the front face into a detector of NaI cells 2 x 2 x 1 cm).
struct Params : testsupport::RunParams {
    Params() : RunParams(126, FIXTURES + "slab_basic.dat") {}
    // Every cell of one medium; the row and column widths and the layer thicknesses.
    void cells(int medium) {
        for (int r = 2; r <= 101; ++r) p[r <= 41 ? r + 20 : r + 25] = medium;
    }
    void widths(double w) {
        for (int k = 9; k <= 18; ++k) p[k] = w;
    }
    void layers(double t) {
        for (int k = 19; k <= 21; ++k) p[k] = t;
        p[66] = t;
    }
};

// Runs slabdet in the current (scratch) folder with the parameters and the fixture data;
// returns the exit status (standard error in stderr.txt).
int run(const Params& p) { return testsupport::run_program(SLABDET, "vaskslab.dat", p, FIXTURES + "twelve.xse"); }

// The pulse-height records of the listing: the lines after its column header.
std::vector<std::string> pulse_height_lines(const std::string& listing) {
    return testsupport::lines_after(listing, " E (MeV )   intensity  +- error (counts) ");
}

// The listing's set-up part: everything up to and including the line of plane 17.
std::string setup_part(const std::string& listing) {
    const size_t head = listing.find("1PCOORD AND PNORM VALUES");
    if (head == std::string::npos) return listing;
    size_t end = listing.find("\n   17 ", head);
    if (end == std::string::npos) return listing;
    end = listing.find('\n', end + 1);
    return listing.substr(0, end + 1);
}

// Fast runs: 10 keV photons keep every electron short.
Params fast(int ncase) {
    Params p;
    p[1] = 0.01;
    p[2] = ncase;
    p[3] = 0.0003;
    p[4] = 0.011;
    return p;
}

TEST(SlabdetSetup, ListingMatchesReference) {
    testsupport::Scratch scratch;
    Params p = fast(50);
    p[22] = 0;      // region 2 vacuum
    p[23] = 3;      // region 3 germanium
    p[126] = 12;    // region 101 CdTe
    p[9] = 1.5;     // row 5 wider
    p[18] = 0.25;   // column 1 narrower
    p[20] = 0.5;    // layer 2 thinner
    ASSERT_EQ(run(p), 0) << read_file("stderr.txt");
    EXPECT_TRUE(reference::matches("slab_setup.ref", setup_part(read_file("vaskjob.out"))));
}

// The electron-step settings in the listing, after the region listing: the classic step
// without options writes nothing (its listing is the program's original one); the mixed step
// (the default), the random hinge and the step options name the values used. Out-of-range
// values stop the program with status 1 before any file is written.
TEST(SlabdetSetup, ElectronStepSettingsInTheListing) {
    testsupport::Scratch scratch;
    const Params p = fast(50);
    auto with = [&](const std::string& opts) {
        return testsupport::run_program(SLABDET + " " + opts, "vaskslab.dat", p, FIXTURES + "twelve.xse");
    };
    ASSERT_EQ(with("--electron-step classic"), 0) << read_file("stderr.txt");
    const std::string classic = setup_part(read_file("vaskjob.out"));
    EXPECT_EQ(classic.find("ELECTRON STEPS"), std::string::npos);
    const std::string limits = " LARGEST FRACTIONAL ENERGY LOSS PER STEP (ESTEPE): NONE BEYOND THE DATA FILE'S TMXS\n"
                               " LARGEST STEP (SMAXG) = 1.0000E+10 CM\n";
    for (const auto& [opts, head] :
         {std::pair<std::string, std::string>{"", "ELECTRON STEPS: MIXED, RANDOM HINGE, MOTT SPIN FACTOR, HARD COLLISIONS PER STEP =  2.00"},
          {"--electron-step hinge", "ELECTRON STEPS: RANDOM HINGE, MOTT SPIN FACTOR, SINGLE SCATTERING BELOW OMEGA0 = 1000.0"}}) {
        SCOPED_TRACE(opts);
        ASSERT_EQ(opts.empty() ? run(p) : with(opts), 0) << read_file("stderr.txt");
        const std::string listing = setup_part(read_file("vaskjob.out"));
        const std::string rec = "\n " + head + "\n" + limits;
        const size_t at = listing.find(rec);
        ASSERT_NE(at, std::string::npos) << listing.substr(listing.find("MEDIUM(106)"), 400);
        // the record after the region listing, and nothing else different
        EXPECT_TRUE(listing.substr(0, at) + listing.substr(at + rec.size()) == classic);
    }
    ASSERT_EQ(with("--electron-step classic --estep 0.05 --smax 0.01"), 0) << read_file("stderr.txt");
    EXPECT_NE(read_file("vaskjob.out")
                  .find("\n ELECTRON STEPS: CLASSIC (CHORD AND PATH-LENGTH CORRECTION)\n"
                        " LARGEST FRACTIONAL ENERGY LOSS PER STEP (ESTEPE) =  .05000\n"
                        " LARGEST STEP (SMAXG) = 1.0000E-02 CM\n"),
              std::string::npos);
    for (const char* bad : {"--estep 0", "--estep 1.5", "--smax 0", "--smax -1", "--electron-step prestal"}) {
        write_file("vaskjob.out", "");
        EXPECT_EQ(with(bad), 1) << bad;
        EXPECT_NE(read_file("stderr.txt").find("slabdet: "), std::string::npos) << bad;
        EXPECT_EQ(read_file("vaskjob.out"), "") << bad;
    }
}

// The Compton model in the listing: the default (bound electrons) and --compton doppler each
// add one record after the media; --compton free writes the set-up listing without it, as the
// programs wrote it before the bound models existed, and the results of the free model.
TEST(SlabdetSetup, ListingNamesTheComptonModel) {
    testsupport::Scratch scratch;
    const Params p = fast(50);
    auto with = [&](const std::string& opts) {
        return testsupport::run_program(SLABDET + " " + opts, "vaskslab.dat", p, FIXTURES + "twelve.xse");
    };
    const std::string bound = "\n COMPTON SCATTERING: BOUND ELECTRONS (KLEIN-NISHINA ANGLES KEPT WITH PROBABILITY S(X,Z)/Z)\n";
    const std::string doppler =
        "\n COMPTON SCATTERING: BOUND ELECTRONS, DOPPLER-BROADENED (S(X,Z)/Z ANGLES, SHELL COMPTON PROFILES)\n";
    ASSERT_EQ(run(p), 0) << read_file("stderr.txt");
    std::string def = setup_part(read_file("vaskjob.out"));
    const size_t at = def.find(bound);
    ASSERT_NE(at, std::string::npos);
    EXPECT_LT(at, def.find("INFORMATION OF MEDIUM AND CUT-OFF"));
    EXPECT_GT(at, def.find(" CDTE"));
    ASSERT_EQ(with("--compton free"), 0) << read_file("stderr.txt");
    EXPECT_TRUE(setup_part(read_file("vaskjob.out")) == std::string(def).erase(at, bound.size()))
        << "--compton free: the set-up listing is not the default's without its Compton record";
    ASSERT_EQ(with("--compton doppler"), 0) << read_file("stderr.txt");
    EXPECT_TRUE(setup_part(read_file("vaskjob.out")) == std::string(def).replace(at, bound.size(), doppler))
        << "--compton doppler: the set-up listing is not the default's with the Doppler record";
    EXPECT_EQ(with("--compton klein"), 1);
    EXPECT_NE(read_file("stderr.txt").find("--compton"), std::string::npos) << read_file("stderr.txt");
}

TEST(SlabdetRun, ReproducibleAndEnergyConserved) {
    testsupport::Scratch scratch;
    testsupport::expect_reproducible_and_balanced([] { return run(fast(500)); });
}

// The results section and vordata.out in their record formats.
TEST(SlabdetRun, ResultRecordsAndVordata) {
    testsupport::Scratch scratch;
    Params p = fast(500);
    ASSERT_EQ(run(p), 0);
    const std::string listing = read_file("vaskjob.out");
    EXPECT_NE(listing.find("1       500 CASES COMPLETED\n\n IXXST=    17847465\n IXXEND="), std::string::npos);
    EXPECT_TRUE(std::regex_search(listing, std::regex("\n AVAILABLE K.E.=     .10000E-01 MEV\n TOTKE=     .50000E\\+01 MEV\n")))
        << "10 keV x 500 histories";
    EXPECT_NE(listing.find(" Rectangular plane geometry\n Detector length=     .76000E-02 cm\n"
                           " Width of X-direction =     1.0000     cm\n Width of Y-direction =     1.0000     cm\n\n"
                           " Results for      .10000E-01MeV photon\n\n Peak efficiency ="),
              std::string::npos);
    const auto vor = lines_of(read_file("vordata.out"));
    ASSERT_FALSE(vor.empty());
    EXPECT_EQ(vor[0][0], ' ');
    EXPECT_FLOAT_EQ(static_cast<float>(num(vor[0])), 0.01f) << vor[0];
    // Bins listed while (n - 1) DELTAE <= EMAXPH, both single precision.
    int nbins = 0;
    while (nbins < 10000 && nbins * double(float(p[3])) <= double(float(p[4]))) ++nbins;
    ASSERT_EQ(vor.size(), size_t(nbins + 1));
    const auto ph = pulse_height_lines(listing);
    ASSERT_EQ(ph.size(), size_t(nbins));
    const std::regex rec("^[ -.0-9E+]{10}[ -.0-9E+]{15}[ -.0-9E+]{15}$");
    for (int n = 1; n <= nbins; ++n) {
        EXPECT_EQ(vor[n], ph[n - 1]) << "the listing and vordata.out differ at bin " << n;
        EXPECT_TRUE(std::regex_match(vor[n], rec)) << vor[n];
        EXPECT_NEAR(num(vor[n].substr(0, 10)), n * double(float(p[3])), 5e-4 * n * p[3]) << vor[n];
    }
    EXPECT_NE(listing.find("\n Particle spectrum crossing the detector plane\n"), std::string::npos);
    EXPECT_TRUE(std::regex_search(listing, std::regex("\n\\.30000E-03 MeV--( [ -.0-9E+]{11}\\+-[ -.0-9E+]{12}){3}\n")));
    EXPECT_NE(listing.find(" TOTAL NUMBER OF EVENTS="), std::string::npos);
}

// NCASE = 1049: 50 batches of 20, so 1000 histories, the same ones as NCASE = 1000, but
// the counts are scaled to 1049.
TEST(SlabdetRun, CountsScaledByNcase) {
    testsupport::Scratch scratch;
    ASSERT_EQ(run(fast(1000)), 0);
    const auto a = pulse_height_lines(read_file("vaskjob.out"));
    ASSERT_EQ(run(fast(1049)), 0);
    const std::string listing = read_file("vaskjob.out");
    EXPECT_NE(listing.find("1      1000 CASES COMPLETED\n"), std::string::npos);
    const auto b = pulse_height_lines(listing);
    ASSERT_EQ(a.size(), b.size());
    double sum = 0;
    for (size_t k = 0; k < a.size(); ++k) {
        EXPECT_NEAR(num(b[k].substr(10, 15)), 1.049 * num(a[k].substr(10, 15)), 1e-4 * num(b[k].substr(10, 15)))
            << a[k] << " / " << b[k];
        sum += num(b[k].substr(10, 15));
    }
    double m, e;
    ASSERT_TRUE(efficiency(listing, " Total efficiency", m, e));
    EXPECT_NEAR(sum, m / 100 * 1049, 1e-3 * sum) << "every counted history is in one listed bin";
}

// Without broadening the full-energy peak holds exactly the histories that deposited the
// whole 10 keV: their bin (0.0099 to 0.0102 MeV) and no bin between 0.009 MeV and it.
TEST(SlabdetRun, PeakWithoutBroadeningIsTheFullDeposits) {
    testsupport::Scratch scratch;
    Params p = fast(2000);
    p[7] = 0;
    ASSERT_EQ(run(p), 0);
    const std::string listing = read_file("vaskjob.out");
    const auto ph = pulse_height_lines(listing);
    ASSERT_GE(ph.size(), 34u);
    double m, e;
    ASSERT_TRUE(efficiency(listing, " Peak efficiency", m, e));
    EXPECT_GT(m, 10.0);
    EXPECT_NEAR(num(ph[33].substr(10, 15)), m / 100 * 2000, 1e-4 * m / 100 * 2000) << ph[33];
    EXPECT_EQ(num(ph[31].substr(10, 15)), 0.0) << ph[31];
    EXPECT_EQ(num(ph[32].substr(10, 15)), 0.0) << ph[32];
}

// An isotropic source on the front face of a detector too large to cross: every particle
// heading forward is detected, every one heading back enters region 1 and is discarded.
TEST(SlabdetRun, IsotropicSourceLosesHalfToTheFront) {
    testsupport::Scratch scratch;
    const int N = 5000;
    Params p = fast(N);
    p[5] = 2.0;
    p.widths(100.0);
    p.layers(100.0);
    ASSERT_EQ(run(p), 0);
    double m, e;
    ASSERT_TRUE(efficiency(read_file("vaskjob.out"), " Total efficiency", m, e));
    const double sigma = 100 * std::sqrt(0.25 / N);
    EXPECT_NEAR(m, 50.0, 4 * sigma);
    EXPECT_NEAR(e, sigma, 0.4 * sigma) << "batch error against the binomial error";
}

// A pencil beam on a slab 2 cm thick: the first interaction, anywhere in the slab, deposits
// energy, so the total efficiency is 1 - exp(-t / lambda), with the photon mean free path
// lambda of the fixture equal to the radiation length printed in the media listing.
TEST(SlabdetRun, PencilBeamEfficiencyFollowsAttenuation) {
    testsupport::Scratch scratch;
    const int N = 10000;
    Params p = fast(N);
    p.widths(10.0);
    p.layers(0.5);
    ASSERT_EQ(run(p), 0);
    const std::string listing = read_file("vaskjob.out");
    std::smatch mt;
    ASSERT_TRUE(std::regex_search(listing, mt, std::regex("\n NAI +\n +RHO=\\s*\\S+\\s+G/CM\\*\\*3\\s+RLC=\\s*(\\S+)\\s+CM")));
    const double lambda = num(mt[1]);
    const double expected = 1.0 - std::exp(-2.0 / lambda);
    double m, e;
    ASSERT_TRUE(efficiency(listing, " Total efficiency", m, e));
    const double sigma = std::sqrt(expected * (1 - expected) / N);
    EXPECT_NEAR(m / 100, expected, 4 * sigma) << "lambda " << lambda;
    EXPECT_NEAR(e / 100, sigma, 0.4 * sigma);
}

// Bad runs: a range check stops with status 1 and its message in the listing and on
// standard error; the listing replaces a longer old one completely.
TEST(SlabdetEnd, BadParameterStopsWithStatusOne) {
    testsupport::Scratch scratch;
    std::string stale;
    for (int k = 0; k < 2000; ++k) stale += "STALE LINE OF AN EARLIER, LONGER LISTING\n";
    write_file("vaskjob.out", stale);
    write_file("vordata.out", stale);
    write_file("vaskjob.dummy", stale);
    Params p = fast(50);
    p[2] = 49;
    ASSERT_EQ(run(p), 1);
    const std::string msg =
        " STOPPED IN SLABDET: RUN PARAMETER 2 (NCASE) IS 49; ALLOWED: FROM 50 TO 2147483647 HISTORIES\n";
    EXPECT_EQ(read_file("vaskjob.out"), msg);
    EXPECT_NE(read_file("stderr.txt").find(msg), std::string::npos);
    EXPECT_EQ(read_file("vordata.out"), "");
    EXPECT_EQ(read_file("vaskjob.dummy"), "");
}

TEST(SlabdetEnd, MissingOrShortInputNamesTheFile) {
    testsupport::Scratch scratch;
    write_file("vaskjob.xse", read_file(FIXTURES + "twelve.xse"));
    int rc = testsupport::run(SLABDET + " 2> stderr.txt");
    EXPECT_NE(rc, 0);
    EXPECT_NE(rc, 1) << "an I/O error is not a range check";
    EXPECT_NE(read_file("stderr.txt").find("vaskslab.dat"), std::string::npos) << read_file("stderr.txt");
    write_file("vaskslab.dat", "0.662 1000 0.001\n");
    rc = testsupport::run(SLABDET + " 2> stderr.txt");
    EXPECT_NE(rc, 0);
    EXPECT_NE(read_file("stderr.txt").find("vaskslab.dat"), std::string::npos) << read_file("stderr.txt");
    write_file("vaskslab.dat", "0.662 1000 abc\n");
    rc = testsupport::run(SLABDET + " 2> stderr.txt");
    EXPECT_NE(rc, 0);
    EXPECT_NE(read_file("stderr.txt").find("vaskslab.dat"), std::string::npos) << read_file("stderr.txt");
}

} // namespace

// --- Faults of the machine and of the inputs: nothing lost, nothing silent ----------------

namespace {

// The start point must be finite and lie in IRI, as the geometry sees it (on a face counts).
TEST(SlabdetEnd, StartPointOutsideIriIsRefused) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, double>> set;
        const char* message;
    };
    const Case cases[] = {
        {"x = 1E20, far beside the detector", {{62, 1e20}, {64, 0.5}},
         " STOPPED IN SLABDET: THE START POINT (XI, YI, ZI) = (1e+20, 0, 0.5) CM (RUN PARAMETERS 62 TO 64) "
         "LIES IN REGION 105, NOT IN IRI = 14 (RUN PARAMETER 65)\n"},
        {"z = 1E308, beyond single precision", {{64, 1e308}},
         " STOPPED IN SLABDET: RUN PARAMETER 64 (ZI) IS inf; ALLOWED: A FINITE COORDINATE IN CM, WITHIN SINGLE "
         "PRECISION\n"},
        {"IRI = 0.5 truncates to region 0", {{65, 0.5}},
         " STOPPED IN SLABDET: RUN PARAMETER 65 (IRI) IS 0.5; ALLOWED: A REGION OF THE GEOMETRY, 1 TO 106\n"},
        {"a point of cell 14 given as cell 15", {{65, 15}}, "LIES IN REGION 14, NOT IN IRI = 15 (RUN PARAMETER 65)\n"},
        {"a point of cell 14 given as cell 39, a layer behind", {{64, 0.5}, {65, 39}},
         "LIES IN REGION 14, NOT IN IRI = 39 (RUN PARAMETER 65)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::Scratch scratch;
        Params p = fast(50);
        for (auto [k, v] : c.set) p[k] = v;
        ASSERT_EQ(run(p), 1) << read_file("stderr.txt");
        const std::string listing = read_file("vaskjob.out");
        EXPECT_NE(listing.find(c.message), std::string::npos) << listing.substr(listing.size() - std::min<size_t>(listing.size(), 300));
        EXPECT_NE(read_file("stderr.txt").find(c.message), std::string::npos);
    }
    // On the front face of cell 14 (z = 0): the cell holds it (the vacuum in front would too,
    // but a start in a region that discards every particle is refused on its own).
    {
        testsupport::Scratch scratch;
        Params p = fast(50);
        p[65] = 14;
        EXPECT_EQ(run(p), 0) << read_file("stderr.txt");
    }
}

// The list of run parameters: exactly 126 finite numbers; what is wrong is named with its
// position and the counts (status 2: the file is malformed), and no listing is left.
TEST(SlabdetEnd, RunParameterListMustHoldExactlyTheNumbersNeeded) {
    std::string numbers;
    {
        std::ostringstream s;
        Params p = fast(50);
        for (int k = 1; k <= 126; ++k) s << p[k] << (k % 10 ? " " : "\n");
        numbers = s.str();
    }
    auto first = [&](int n) { // the first n numbers of the list
        std::istringstream in(numbers);
        std::string out, w;
        for (int k = 0; k < n && in >> w; ++k) out += w + " ";
        return out;
    };
    struct Case {
        const char* what;
        std::string file;
        const char* message; // on standard error; empty: the run goes on
    };
    const Case cases[] = {
        {"a slash after 65 numbers", first(65) + "/\n" + numbers,
         "slabdet: vaskslab.dat: the list ends (\"/\") after 65 numbers; 126 are needed; the run is stopped.\n"},
        {"a null value", first(6) + ",, " + first(126).substr(first(7).size()),
         "slabdet: vaskslab.dat: number 7 of the list is empty (a null value, as between two commas); all 126 "
         "numbers must be given"},
        {"127 numbers", numbers + " 1\n",
         "slabdet: vaskslab.dat holds more than 126 numbers; exactly 126 are read"},
        {"1E309 (infinite)", first(6) + "1e309 " + first(126).substr(first(7).size()),
         "slabdet: vaskslab.dat: number 7 of the list is infinite or beyond the range of double precision"},
        {"three numbers", "0.662 1000 0.001\n", "slabdet: vaskslab.dat holds 3 numbers; 126 are needed"},
        {"a word", first(2) + "abc " + numbers, "slabdet: vaskslab.dat: item 3 of the list is not a number"},
        {"a slash after the 126th, then a comment", numbers + " / 0.662 MeV on NaI\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::Scratch scratch;
        write_file("vaskslab.dat", c.file);
        write_file("vaskjob.xse", read_file(FIXTURES + "twelve.xse"));
        const int rc = testsupport::run(SLABDET + " 2> stderr.txt");
        if (std::string(c.message).empty()) {
            EXPECT_EQ(rc, 0) << read_file("stderr.txt");
            continue;
        }
        EXPECT_EQ(rc, 2);
        EXPECT_NE(read_file("stderr.txt").find(c.message), std::string::npos) << read_file("stderr.txt");
        EXPECT_FALSE(std::ifstream("vaskjob.out").good()) << "a run that could not start leaves no listing";
    }
}

// A full disk: a small file system in a mount namespace of our own (where the system lets
// us make one). The run stops with status 2 and a message naming the file and the reason;
// the output cut short keeps its temporary name, and no file of the run looks complete.
TEST(SlabdetEnd, FullDiskStopsWithStatusTwoAndLeavesNothingThatLooksComplete) {
    testsupport::Scratch scratch;
    if (testsupport::run("command -v unshare > /dev/null") != 0) GTEST_SKIP() << "no unshare(1)";
    Params p = fast(50);
    p.write("vaskslab.dat");
    const std::string data = FIXTURES + "twelve.xse";
    // Room for the inputs and little more: the echo of the data file cannot be completed.
    const long room = long(read_file(data).size()) + 40000;
    const std::string script = "mkdir -p full && mount -t tmpfs -o size=" + std::to_string(room) +
                               " tmpfs full && cp vaskslab.dat full/ && cp " + data +
                               " full/vaskjob.xse && cd full && { " + SLABDET +
                               " 2> ../stderr.txt; echo $? > ../rc.txt; ls > ../files.txt; }";
    const int rc = testsupport::run("unshare -rm sh -c '" + script + "' 2> unshare.txt");
    if (rc != 0 || read_file("rc.txt").empty()) GTEST_SKIP() << "cannot mount a small file system here: " << read_file("unshare.txt");
    EXPECT_EQ(read_file("rc.txt"), "2\n");
    EXPECT_NE(read_file("stderr.txt").find("slabdet: cannot write vaskjob.dummy: No space left on device"),
              std::string::npos)
        << read_file("stderr.txt");
    const std::string files = read_file("files.txt");
    EXPECT_EQ(files.find("vaskjob.out\n"), std::string::npos) << files;
    EXPECT_EQ(files.find("vaskjob.dummy\n"), std::string::npos) << files;
    EXPECT_EQ(files.find("vordata.out\n"), std::string::npos) << files;
    EXPECT_NE(files.find("vaskjob.dummy.partial\n"), std::string::npos) << files;
}

// A file-size limit: the run is not killed by SIGXFSZ without a word, it stops with a message.
TEST(SlabdetEnd, FileSizeLimitStopsWithAMessage) {
    testsupport::Scratch scratch;
    Params p = fast(50);
    p.write("vaskslab.dat");
    write_file("vaskjob.xse", read_file(FIXTURES + "twelve.xse"));
    const int rc = testsupport::run("sh -c 'ulimit -f 16; exec " + SLABDET + "' 2> stderr.txt");
    EXPECT_EQ(rc, 2) << "128 + 25 is death by SIGXFSZ";
    EXPECT_NE(read_file("stderr.txt").find("slabdet: cannot write vaskjob.dummy: File too large"), std::string::npos)
        << read_file("stderr.txt");
    EXPECT_FALSE(std::ifstream("vaskjob.dummy").good());
}

// Standard input, output and error closed: no file takes their numbers, so the stop message
// written to standard error does not land in the data file.
TEST(SlabdetEnd, ClosedStandardStreamsLeaveTheDataFileAlone) {
    testsupport::Scratch scratch;
    Params p = fast(50);
    p[2] = 49;
    p.write("vaskslab.dat");
    const std::string data = read_file(FIXTURES + "twelve.xse");
    write_file("vaskjob.xse", data);
    const int rc = testsupport::run("sh -c 'exec " + SLABDET + " 0<&- 1>&- 2>&-'");
    EXPECT_EQ(rc, 1);
    EXPECT_TRUE(read_file("vaskjob.xse") == data) << "the data file was written to";
    EXPECT_EQ(read_file("vaskjob.out"),
              " STOPPED IN SLABDET: RUN PARAMETER 2 (NCASE) IS 49; ALLOWED: FROM 50 TO 2147483647 HISTORIES\n");
}

// The data file: a directory, or one that ends without the media asked for.
TEST(SlabdetEnd, DataFileThatIsNoFileOrLacksMediaIsNamed) {
    testsupport::Scratch scratch;
    Params p = fast(50);
    p.write("vaskslab.dat");
    ASSERT_EQ(testsupport::run("mkdir vaskjob.xse"), 0);
    EXPECT_EQ(testsupport::run(SLABDET + " 2> stderr.txt"), 2);
    EXPECT_NE(read_file("stderr.txt").find("slabdet: cannot read vaskjob.xse: it is a directory, not a file"),
              std::string::npos)
        << read_file("stderr.txt");
    ASSERT_EQ(testsupport::run("rmdir vaskjob.xse"), 0);
    const std::string data = read_file(FIXTURES + "twelve.xse");
    write_file("vaskjob.xse", data.substr(0, data.find(" MEDIUM=CU ")));
    EXPECT_EQ(testsupport::run(SLABDET + " 2> stderr.txt"), 1);
    const std::string err = read_file("stderr.txt");
    EXPECT_NE(err.find("'CU                      '\n"), std::string::npos) << err;
    EXPECT_NE(err.find(" THE DATA FILE vaskjob.xse ENDS WITHOUT THE MEDIA NAMED ABOVE"), std::string::npos) << err;
}

} // namespace
