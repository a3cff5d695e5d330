// Run options, the counter-based generator and parallel runs of both programs: the same
// bytes for any number of workers, seeds that give independent runs whose spread agrees with
// the quoted errors, the congruential generator's period warning, and the ends of runs whose
// workers die or that are interrupted.
#include "listing.h"
#include "runparams.h"
#include "scratch.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using testsupport::efficiency;
using testsupport::read_file;

const std::string FIXTURES = std::string(SOURCE_DIR) + "/tests/fixtures/";
const std::string DATA = FIXTURES + "twelve.xse";
const std::string REAL_DATA = std::string(SOURCE_DIR) + "/data/vaskjob.xse";

struct Program {
    const char* name;
    std::string exe;
    const char* parfile;
    int nparam;
    const char* fixture;
};
const Program SLABDET{"slabdet", std::string(BINARY_DIR) + "/slab/slabdet", "vaskslab.dat", 126, "slab_basic.dat"};
const Program CYLDET{"cyldet", std::string(BINARY_DIR) + "/cylinder/cyldet", "vaskcylind.dat", 65, "cyl_basic.dat"};

testsupport::RunParams params(const Program& prog, double ei, int ncase, int iqi) {
    testsupport::RunParams p(prog.nparam, FIXTURES + prog.fixture);
    p[1] = ei;
    p[2] = ncase;
    p[8] = iqi;
    return p;
}

int run(const Program& prog, const testsupport::RunParams& p, const std::string& options,
        const std::string& data = DATA) {
    return testsupport::run_program(prog.exe + " " + options, prog.parfile, p, data);
}

// Every output of a run (results.json without its times): a sum that a worker's piece does
// not send back changes one of them.
struct Outputs {
    std::string listing, vordata, echo, results, spectrum;
    bool operator==(const Outputs& o) const {
        return listing == o.listing && vordata == o.vordata && echo == o.echo && results == o.results &&
               spectrum == o.spectrum;
    }
};
std::string results_without_times() {
    nlohmann::json j = nlohmann::json::parse(read_file("results.json"));
    j.erase("time_s");
    return j.dump(1);
}
Outputs outputs() {
    return {read_file("vaskjob.out"), read_file("vordata.out"), read_file("vaskjob.dummy"), results_without_times(),
            read_file("spectrum.csv")};
}

// ---- The same bytes for any number of workers ---------------------------------------------

struct SplitCase {
    const Program* prog;
    double ei;
    int iqi;
    int ncase;
    const char* source = ""; // source options
};
class WorkerCount : public ::testing::TestWithParam<SplitCase> {};

TEST_P(WorkerCount, OutputsAreTheSameBytesForOneTwoAndFiveWorkers) {
    const SplitCase& c = GetParam();
    testsupport::Scratch scratch;
    const auto p = params(*c.prog, c.ei, c.ncase, c.iqi);
    const std::string src = std::string(" ") + c.source;
    ASSERT_EQ(run(*c.prog, p, "--generator philox --seed 4242" + src), 0) << read_file("stderr.txt");
    const Outputs serial = outputs();
    ASSERT_NE(serial.listing.find(" GENERATOR: PHILOX4X32-10, SEED=4242\n"), std::string::npos);
    for (const char* jobs : {"1", "2", "5"}) {
        ASSERT_EQ(run(*c.prog, p, std::string("--generator philox --seed 4242 --jobs ") + jobs + src), 0)
            << read_file("stderr.txt");
        EXPECT_TRUE(outputs() == serial) << c.prog->name << " with --jobs " << jobs << " differs from the serial run";
    }
    double m, e;
    ASSERT_TRUE(efficiency(serial.listing, " Total efficiency", m, e));
    EXPECT_GT(m, 0.0);
    EXPECT_NEAR(testsupport::total_fraction(serial.listing), 1.0, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Programs, WorkerCount,
                         ::testing::Values(SplitCase{&SLABDET, 0.662, 0, 1500}, SplitCase{&SLABDET, 1.511, -1, 300},
                                           SplitCase{&CYLDET, 0.662, 0, 1500}, SplitCase{&CYLDET, 1.511, -1, 300},
                                           // the sources of the options (weighted histories, several
                                           // particles a history, the per-line counts)
                                           SplitCase{&SLABDET, 0.662, 0, 1500,
                                                     "--source-lines 0.3:1,0.662:2 --point-source=3,-2,-4"},
                                           SplitCase{&CYLDET, 0.662, 0, 1500,
                                                     "--source-lines 0.3,0.662:0.5 --cascade --angular-correlation "
                                                     "--point-source=1,0,-2"},
                                           SplitCase{&CYLDET, 0.662, 0, 1500, "--beam rect:1,3"},
                                           SplitCase{&SLABDET, 0.662, 0, 600,
                                                     "--source-lines 0.3,0.662 --cascade --beam disc:1.5"}));

// Over MPI ranks (each with its workers) the outputs are the bytes of the serial run; rank 0
// alone writes them, and the other ranks leave no temporary folder behind.
TEST(MpiRanks, ThreeRanksGiveTheBytesOfTheSerialRun) {
    if (testsupport::run("command -v mpirun > /dev/null") != 0) GTEST_SKIP() << "no mpirun on this machine";
    testsupport::Scratch scratch;
    const std::string mpirun = std::string("mpirun --oversubscribe -n 3 ") + (geteuid() == 0 ? "--allow-run-as-root " : "");
    for (const Program* prog : {&SLABDET, &CYLDET}) {
        const auto p = params(*prog, 1.511, 400, -1);
        ASSERT_EQ(run(*prog, p, "--generator philox --seed 77"), 0);
        const Outputs serial = outputs();
        const std::string tmp = scratch.path() + "/tmp";
        ASSERT_EQ(testsupport::run("mkdir -p " + tmp), 0);
        for (const char* jobs : {"1", "2"}) {
            const int rc = testsupport::run("TMPDIR=" + tmp + " " + mpirun + prog->exe +
                                            " --generator philox --seed 77 --jobs " + jobs + " > mpi.txt 2>&1");
            ASSERT_EQ(rc, 0) << read_file("mpi.txt");
            EXPECT_TRUE(outputs() == serial) << prog->name << " on 3 ranks with --jobs " << jobs;
        }
        EXPECT_EQ(testsupport::run("rmdir " + tmp), 0) << "a rank left its temporary folder";
        // The congruential generator cannot be shared between ranks.
        EXPECT_EQ(testsupport::run(mpirun + prog->exe + " > mpi.txt 2>&1"), 1) << read_file("mpi.txt");
        EXPECT_NE(read_file("mpi.txt").find("--generator philox"), std::string::npos);
    }
}

// ---- Seeds ----------------------------------------------------------------------------------

struct Eff {
    double pk, pke, tot, tote;
};
Eff efficiencies(const std::string& listing) {
    Eff f{};
    EXPECT_TRUE(efficiency(listing, " Peak efficiency", f.pk, f.pke));
    EXPECT_TRUE(efficiency(listing, " Total efficiency", f.tot, f.tote));
    return f;
}

// One seed twice: the same listing. Two seeds: other histories, so another listing, whose
// efficiencies agree with the first within their errors.
TEST(Seeds, SameSeedSameRunOtherSeedIndependentAgreeingRun) {
    testsupport::Scratch scratch;
    const auto p = params(SLABDET, 0.662, 2000, 0);
    ASSERT_EQ(run(SLABDET, p, "--generator philox --seed 1"), 0);
    const Outputs a = outputs();
    ASSERT_EQ(run(SLABDET, p, "--generator philox --seed 1"), 0);
    EXPECT_TRUE(outputs() == a);
    ASSERT_EQ(run(SLABDET, p, "--generator philox --seed 2"), 0);
    const Outputs b = outputs();
    EXPECT_FALSE(b.listing == a.listing);
    const Eff x = efficiencies(a.listing), y = efficiencies(b.listing);
    EXPECT_LT(std::fabs(x.pk - y.pk), 4.0 * std::hypot(x.pke, y.pke));
    EXPECT_LT(std::fabs(x.tot - y.tot), 4.0 * std::hypot(x.tote, y.tote));
    EXPECT_GT(x.pke, 0.0);
}

// The quoted batch error is honest: over 20 seeds the peak efficiencies scatter about their
// mean as the errors say. chi^2 = sum (p_i - mean)^2 / e_i^2 follows chi^2 with 19 degrees
// of freedom; the bounds 5.4 and 45.9 hold it with probability 0.999 (the seeds are fixed,
// so the test is deterministic).
TEST(Seeds, SpreadOverTwentySeedsAgreesWithTheQuotedError) {
    testsupport::Scratch scratch;
    const auto p = params(CYLDET, 0.662, 1000, 0);
    std::vector<Eff> e;
    for (int seed = 101; seed <= 120; ++seed) {
        ASSERT_EQ(run(CYLDET, p, "--generator philox --jobs 4 --seed " + std::to_string(seed)), 0);
        e.push_back(efficiencies(read_file("vaskjob.out")));
    }
    double mean = 0.0;
    for (const Eff& f : e) mean += f.pk / e.size();
    double chi2 = 0.0;
    for (const Eff& f : e) {
        ASSERT_GT(f.pke, 0.0);
        chi2 += (f.pk - mean) * (f.pk - mean) / (f.pke * f.pke);
    }
    EXPECT_GT(chi2, 5.4);
    EXPECT_LT(chi2, 45.9);
}

// ---- Options ----------------------------------------------------------------------------------

struct OptionCase {
    const char* options;
    int status;
    const char* says; // in standard output (status 0) or standard error
};
class Options : public ::testing::TestWithParam<OptionCase> {};

// Help, version and refused options end before any file is opened: no output is left.
TEST_P(Options, EndBeforeAnyFileIsWritten) {
    const OptionCase& c = GetParam();
    for (const Program* prog : {&SLABDET, &CYLDET}) {
        testsupport::Scratch scratch;
        const int rc = testsupport::run(prog->exe + " " + c.options + " > stdout.txt 2> stderr.txt");
        EXPECT_EQ(rc, c.status) << c.options;
        const std::string said = read_file(c.status == 0 ? "stdout.txt" : "stderr.txt");
        EXPECT_NE(said.find(c.says), std::string::npos) << c.options << ": " << said;
        for (const char* f : {"vaskjob.out", "vordata.out", "vaskjob.dummy"})
            EXPECT_NE(access(f, F_OK), 0) << f << " written by " << prog->name << " " << c.options;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Programs, Options,
    ::testing::Values(OptionCase{"--help", 0, "--generator"}, OptionCase{"--help", 0, "Exit status"},
                      OptionCase{"--version", 0, "1."},
                      OptionCase{"--jobs 2", 1, "--generator philox"},
                      OptionCase{"--generator mcg --jobs 3", 1, "cannot be split"},
                      OptionCase{"--seed 4", 1, "odd"}, OptionCase{"--seed 4294967296", 1, "odd"},
                      OptionCase{"--generator xorshift", 1, "--generator"}, OptionCase{"--seed -3", 1, "--seed"},
                      OptionCase{"--frobnicate", 1, "--frobnicate"}, OptionCase{"--jobs -1", 1, "--jobs"},
                      // the sources
                      OptionCase{"--source-lines 1:0", 1, "intensity of '1:0' is not above 0"},
                      OptionCase{"--source-lines 1.2:x", 1, "is not ENERGY or ENERGY:INTENSITY"},
                      OptionCase{"--source-lines -1", 1, "is not above 0"},
                      OptionCase{"--cascade", 1, "--cascade needs --source-lines"},
                      OptionCase{"--source-lines 1:2,2 --cascade", 1, "at most 1"},
                      OptionCase{"--source-lines 1,2,3 --cascade --angular-correlation", 1, "two lines"},
                      OptionCase{"--point-source 1,2", 1, "is not X,Y,Z"},
                      OptionCase{"--beam disc:0", 1, "--beam"}, OptionCase{"--beam box:3", 1, "--beam"},
                      OptionCase{"--beam rect:3", 1, "--beam"},
                      OptionCase{"--point-source=0,0,-1 --beam disc:1", 1, "exclude each other"},
                      // values that had been taken, wrapped or dropped
                      OptionCase{"--generator philox --seed -1", 1, "--seed takes an integer from 0 to"},
                      OptionCase{"--generator philox --seed 18446744073709551616", 1, "--seed takes an integer"},
                      OptionCase{"--generator philox --seed=-18446744073709551615", 1, "--seed takes an integer"},
                      OptionCase{"--generator philox --seed 1E23", 1, "--seed"},
                      OptionCase{"--estep nan", 1, "--estep"}, OptionCase{"--smax nan", 1, "--smax"},
                      OptionCase{"--media NAI,,SI", 1, "--media: an empty medium name in 'NAI,,SI'"},
                      OptionCase{"--media NAI,", 1, "--media: an empty medium name"},
                      OptionCase{"--source-lines 1e-300", 1, "energy of '1e-300' is not above 0 in single precision"},
                      OptionCase{"--point-source=0,0,-1e300", 1, "within +-1e12 cm"},
                      OptionCase{"--beam disc:1e300", 1, "--beam"}));

// A point source inside the detector, or a source whose ray cannot meet a detector without
// volume, stops the run at set-up with a message (exit status 1); a correlated cascade needs an
// isotropic source.
TEST(Sources, BadSourcesStopAtSetUp) {
    testsupport::Scratch scratch;
    struct Bad {
        const Program* prog;
        const char* options;
        const char* says;
        int zero = 0; // a run parameter set to 0
    };
    for (const Bad& b : {Bad{&CYLDET, "--point-source=0,0,0.2", "LIES INSIDE THE DETECTOR"},
                         Bad{&SLABDET, "--point-source=0.5,0.5,0.3", "LIES INSIDE THE DETECTOR"},
                         Bad{&CYLDET, "--beam disc:1", "NO VOLUME", 9},
                         Bad{&CYLDET, "--source-lines 0.3,0.6 --cascade --angular-correlation", "ISOTROPIC SOURCE"}}) {
        auto p = params(*b.prog, 0.662, 100, 0);
        if (b.zero) {
            for (int k = 9; k <= 13; ++k) p[k] = 0;
        }
        EXPECT_EQ(run(*b.prog, p, b.options), 1) << b.options;
        EXPECT_NE(read_file("stderr.txt").find(b.says), std::string::npos) << b.options << ": " << read_file("stderr.txt");
    }
}

// A seed for the congruential generator is its start, IXXST.
TEST(Seeds, McgSeedIsTheStartOfTheGenerator) {
    testsupport::Scratch scratch;
    ASSERT_EQ(run(SLABDET, params(SLABDET, 0.662, 50, 0), "--seed 12345"), 0) << read_file("stderr.txt");
    EXPECT_NE(read_file("vaskjob.out").find("\n IXXST=       12345\n"), std::string::npos);
}

// ---- Faults of parallel runs ---------------------------------------------------------------

// Starts a long run with two workers in the background, waits until its workers exist, sends
// SIGNAL to a worker (to_worker) or to the program itself, and returns the program's status.
int signalled_run(const Program& prog, const char* signal, bool to_worker) {
    auto p = params(prog, 0.662, 2000000, 0);
    p.write(prog.parfile);
    testsupport::write_file("vaskjob.xse", read_file(DATA));
    const std::string target = to_worker ? "$(pgrep -P $pid | head -n 1)" : "$pid";
    const std::string script = prog.exe + " --generator philox --jobs 2 2> stderr.txt & pid=$!; "
                               "for i in $(seq 1200); do [ $(pgrep -P $pid | wc -l) -ge 2 ] && break; sleep 0.05; done; "
                               "[ $(pgrep -P $pid | wc -l) -ge 2 ] || { kill -KILL $pid; exit 99; }; "
                               "sleep 0.2; kill -" + std::string(signal) + " " + target + "; wait $pid; s=$?; "
                               "sleep 0.2; pgrep -P $pid > orphans.txt; exit $s";
    return testsupport::run("bash -c '" + script + "'");
}

TEST(Faults, AKilledWorkerStopsTheRunWithAMessage) {
    testsupport::Scratch scratch;
    const int rc = signalled_run(SLABDET, "KILL", true);
    EXPECT_EQ(rc, 1);
    const std::string err = read_file("stderr.txt");
    EXPECT_NE(err.find("STOPPED IN SLABDET: WORKER "), std::string::npos) << err;
    EXPECT_NE(err.find("KILLED BY SIGNAL 9"), std::string::npos) << err;
    EXPECT_NE(err.find("WHILE RUNNING BATCH"), std::string::npos) << err;
    const std::string listing = read_file("vaskjob.out");
    EXPECT_EQ(listing.find("CASES COMPLETED"), std::string::npos) << "a failed run must not look complete";
    EXPECT_NE(listing.find("THE RESULTS WERE NOT WRITTEN"), std::string::npos);
    EXPECT_EQ(read_file("orphans.txt"), "");
}

TEST(Faults, SigtermEndsEveryWorkerAndSaysSo) {
    testsupport::Scratch scratch;
    const int rc = signalled_run(CYLDET, "TERM", false);
    EXPECT_EQ(rc, 128 + 15);
    const std::string err = read_file("stderr.txt");
    EXPECT_NE(err.find("STOPPED IN CYLDET: INTERRUPTED BY SIGTERM"), std::string::npos) << err;
    EXPECT_EQ(read_file("vaskjob.out").find("CASES COMPLETED"), std::string::npos);
    EXPECT_EQ(read_file("orphans.txt"), "") << "workers outlived the run";
}

// ---- The congruential generator's period -------------------------------------------------

// A run that draws more than 2^30 numbers with the congruential generator warns, in the
// results and on standard error, and still ends normally. The cheapest run that gets there:
// photons from an isotropic source inside a vacuum cell (about 6.7 numbers a history), so
// 1.7E8 histories pass the real period; the same run with philox does not warn.
TEST(McgPeriod, WarnsOnceTheRunPassesThePeriod) {
    testsupport::Scratch scratch;
    auto p = params(SLABDET, 0.662, 170000000, 0);
    p[5] = 2;                                            // isotropic
    for (int k = 22; k <= 61; ++k) p[k] = 0;             // every cell vacuum
    for (int k = 67; k <= 126; ++k) p[k] = 0;
    for (int k : {9, 10, 12, 13, 14, 15, 17, 18, 20, 21, 66}) p[k] = 0; // only the start cell has a size
    p[62] = p[63] = 0.0;
    p[64] = 0.5 * p[19];
    p[65] = 14;
    ASSERT_EQ(run(SLABDET, p, ""), 0) << read_file("stderr.txt");
    const std::string listing = read_file("vaskjob.out");
    const size_t w = listing.find(" WARNING: ");
    ASSERT_NE(w, std::string::npos) << "no warning";
    EXPECT_LT(listing.find(" Total efficiency ="), w) << "the warning goes with the efficiencies";
    EXPECT_NE(listing.find("MORE THAN THE PERIOD OF THE MCG GENERATOR (1073741824)", w), std::string::npos);
    EXPECT_NE(listing.find("RERUN WITH --generator philox", w), std::string::npos);
    EXPECT_NE(read_file("stderr.txt").find("ERRORS ABOVE ARE UNDERESTIMATED"), std::string::npos);
    // The count printed is past 2^30.
    const size_t d = listing.find(" RANDOM NUMBERS DRAWN=");
    ASSERT_NE(d, std::string::npos);
    EXPECT_GT(std::stod(listing.substr(d + 22, 20)), 1073741824.0);
}

} // namespace
