// Hostile input and faults of the machine against the newer interfaces: the run description,
// the options, the sources, the output folder, workers, MPI ranks and kiro. Each case ends
// with a message naming the file, key or option, a status that is not a signal, its inputs
// untouched, no output under a final name that does not hold a complete run, no temporary
// folder left and no hang.
#include "listing.h"
#include "programs.h"
#include "runparams.h"
#include "scratch.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using namespace testsupport::paths;

namespace fs = std::filesystem;
using testsupport::read_file;
using testsupport::run;
using testsupport::write_file;

const std::string& FAST = testsupport::FAST_SLAB;

// FAST with the first line that starts with KEY replaced by LINE.
std::string with(const std::string& key, const std::string& line) {
    std::string t = FAST;
    const size_t a = t.find("\n" + key) + 1;
    const size_t b = t.find('\n', a);
    return t.replace(a, b - a, line);
}

// A scratch folder holding run.toml (FAST) and the fixture data as vaskjob.xse.
struct Folder {
    testsupport::Scratch scratch;
    explicit Folder(const std::string& toml = FAST) {
        write_file("run.toml", toml);
        write_file("vaskjob.xse", read_file(FIXDATA));
    }
};

bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// ---- Data loss -----------------------------------------------------------------------------

// A log file the shell opened for appending keeps what it held, and gets the run's messages.
TEST(Hostile, AppendedLogKeepsItsLines) {
    Folder f;
    write_file("log", "line one\n");
    EXPECT_EQ(run(SLABDET + " --config run.toml >> log 2>&1"), 0);
    EXPECT_EQ(read_file("log").rfind("line one\n", 0), 0u) << read_file("log");
    EXPECT_EQ(run(SLABDET + " --config run.toml --histories 3 >> log 2>&1"), 1);
    const std::string log = read_file("log");
    EXPECT_EQ(log.rfind("line one\n", 0), 0u) << log;
    EXPECT_TRUE(has(log, "OPTION --histories (NCASE) IS 3")) << log;
}

// An input that is also an output (by device and inode: the same name, a hard link, a
// symbolic link) is refused before anything is opened for writing, and is left as it was.
TEST(Hostile, InputsThatAreOutputsAreRefused) {
    struct Case {
        const char* setup;   // shell commands that make the input
        const char* options; // the run
        const char* input;   // the file that must stay as it was
        const char* says;
    } cases[] = {
        {"cp vaskjob.xse vaskjob.dummy", "--data vaskjob.dummy", "vaskjob.dummy", "the data file (--data vaskjob.dummy)"},
        {"cp vaskjob.xse d.xse && ln d.xse vordata.out", "--data d.xse", "d.xse", "is the same file as the output vordata.out"},
        {"mkdir -p out && cp vaskjob.xse d.xse && ln -s ../d.xse out/vaskjob.out", "--data d.xse --output-dir out",
         "d.xse", "out/vaskjob.out"},
        {"cp run.toml results.json", "--config results.json", "results.json", "the run description (--config results.json)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        Folder f;
        ASSERT_EQ(run(c.setup), 0);
        const std::string before = read_file(c.input);
        const std::string cmd = std::string(c.options).find("--config") == std::string::npos
                                    ? SLABDET + " --config run.toml " + c.options
                                    : SLABDET + " " + c.options;
        EXPECT_EQ(run(cmd + " 2> stderr.txt"), 2);
        EXPECT_TRUE(has(read_file("stderr.txt"), c.says)) << read_file("stderr.txt");
        EXPECT_TRUE(has(read_file("stderr.txt"), "nothing was written")) << read_file("stderr.txt");
        EXPECT_EQ(read_file(c.input), before);
        EXPECT_FALSE(fs::exists("vaskjob.out.partial"));
    }
}

// A second run into an output folder in use is refused at once, naming the first; a run
// that ended leaves no lock file behind.
TEST(Hostile, SecondRunIntoTheSameFolderIsRefused) {
    Folder f;
    ASSERT_EQ(run(SLABDET + " --config run.toml --output-dir out 2> stderr.txt"), 0) << read_file("stderr.txt");
    EXPECT_FALSE(fs::exists("out/.shower.lock"));
    const std::string script =
        SLABDET + " --config run.toml --output-dir out --histories 100000000 2> first.txt & pid=$!; "
                  "for i in $(seq 400); do grep -q slabdet out/.shower.lock 2>/dev/null && break; sleep 0.05; done; " +
        SLABDET + " --config run.toml --output-dir out 2> second.txt; s=$?; kill -TERM $pid; wait $pid; echo $pid > pid.txt; exit $s";
    EXPECT_EQ(run("bash -c '" + script + "'"), 2);
    std::string pid = read_file("pid.txt");
    pid.erase(pid.find_last_not_of("\n") + 1);
    const std::string said = read_file("second.txt");
    EXPECT_TRUE(has(said, "the output folder out is in use by another run (slabdet, process " + pid + ")")) << said;
    EXPECT_TRUE(has(read_file("out/vaskslab.dat"), "100000000")) << "the refused run wrote into the folder";
}

// A failure of the last output to be written leaves every output unnamed: none of them
// stands under its final name beside a failed run (here spectrum.csv cannot be created).
TEST(Hostile, NoOutputIsNamedWhenALaterOneFails) {
    Folder f;
    fs::create_directory("spectrum.csv.part");
    fs::create_directory("spectrum.csv.partial");
    EXPECT_EQ(run(SLABDET + " --config run.toml 2> stderr.txt"), 2);
    EXPECT_TRUE(has(read_file("stderr.txt"), "spectrum.csv")) << read_file("stderr.txt");
    for (const char* out : {"results.json", "vaskjob.out", "vordata.out", "vaskjob.dummy"}) EXPECT_FALSE(fs::exists(out)) << out;
    EXPECT_TRUE(fs::exists("results.json.partial"));
}

// The positional file written from a run description on a full disk (here a file-size limit
// of 0) is not left empty under its name, and the next run is not refused for it.
TEST(Hostile, PositionalFileIsNotLeftEmpty) {
    Folder f;
    // (the limit is the program's only: its messages go through a pipe to a file without one)
    EXPECT_EQ(run("bash -c '(ulimit -f 0; exec " + SLABDET + " --config run.toml) 2>&1 | cat > stderr.txt; exit ${PIPESTATUS[0]}'"), 2);
    EXPECT_TRUE(has(read_file("stderr.txt"), "cannot write vaskslab.dat")) << read_file("stderr.txt");
    EXPECT_FALSE(fs::exists("vaskslab.dat"));
    EXPECT_EQ(run(SLABDET + " --config run.toml 2> stderr.txt"), 0) << read_file("stderr.txt");
}

// A check's stop (status 1) names the listing, which holds its message, and no other output:
// no empty vordata.out stands under its name.
TEST(Hostile, StopOfACheckNamesOnlyTheListing) {
    Folder f;
    EXPECT_EQ(run(SLABDET + " --config run.toml --histories 3 2> stderr.txt"), 1);
    EXPECT_TRUE(has(read_file("vaskjob.out"), "OPTION --histories (NCASE) IS 3"));
    EXPECT_FALSE(fs::exists("vordata.out"));
    EXPECT_FALSE(fs::exists("vaskjob.dummy"));
}

// Failed MPI runs leave no temporary folder of their ranks.
TEST(Hostile, FailedMpiRunLeavesNoTemporaryFolder) {
    if (run("command -v mpirun > /dev/null") != 0) GTEST_SKIP() << "no mpirun on this machine";
    Folder f;
    const std::string tmp = fs::current_path().string() + "/tmp";
    fs::create_directory(tmp);
    const std::string mpirun = std::string("mpirun --oversubscribe -n 3 ") + (geteuid() == 0 ? "--allow-run-as-root " : "");
    for (const char* bad : {"--histories 3", "--data nothing.xse"}) {
        SCOPED_TRACE(bad);
        EXPECT_NE(run("TMPDIR=" + tmp + " " + mpirun + SLABDET + " --generator philox --config run.toml " + bad +
                      " > mpi.txt 2>&1"),
                  0);
        EXPECT_TRUE(fs::is_empty(tmp)) << "a rank left its temporary folder";
    }
}

// ---- Crashes -------------------------------------------------------------------------------

// A density the transport cannot use: kiro refuses it, and a data file that holds one stops
// the run at set-up with the medium named (it had died by SIGSEGV).
TEST(Hostile, AbsurdDensityIsRefused) {
    Folder f;
    write_file("dense.txt", "medium H2O\n  atoms H 2 O 1\n  density 1E35\n  iev 75\n  ae 0.512\n  ap 0.001\n  ue 2.0\n"
                            "  up 2.0\n  rayleigh off\nend\n");
    EXPECT_EQ(run(KIRO + " dense.txt dense.xse > /dev/null 2> stderr.txt"), 1);
    EXPECT_TRUE(has(read_file("stderr.txt"), "dense.txt:3: field 'density'")) << read_file("stderr.txt");
    EXPECT_FALSE(fs::exists("dense.xse"));
    std::string data = read_file(FIXDATA);
    const size_t at = data.find("RHO=3.66700E+00");
    ASSERT_NE(at, std::string::npos);
    write_file("vaskjob.xse", data.replace(at, 15, "RHO=1.00000E+35"));
    EXPECT_EQ(run(SLABDET + " --config run.toml 2> stderr.txt"), 1);
    EXPECT_TRUE(has(read_file("stderr.txt"), "THE DENSITY RHO (G/CM**3) IS")) << read_file("stderr.txt");
}

// A path that is not valid UTF-8 does not stop the results file: the run ends normally and
// results.json is valid JSON.
TEST(Hostile, PathsThatAreNotUtf8) {
    Folder f;
    // The bytes 0xFF and 0xFE begin no UTF-8 sequence.
    const std::string data = "d\xff.xse", desc = "r\xfe.toml";
    write_file(data, read_file("vaskjob.xse"));
    write_file(desc, read_file("run.toml"));
    EXPECT_EQ(run(SLABDET + " --config '" + desc + "' --data '" + data + "' 2> stderr.txt"), 0) << read_file("stderr.txt");
    const nlohmann::json j = nlohmann::json::parse(read_file("results.json"));
    EXPECT_TRUE(j.is_object());
    EXPECT_FALSE(fs::exists("vaskjob.out.partial"));
}

// ---- Hangs ---------------------------------------------------------------------------------

// With one worker stopped (SIGSTOP), SIGTERM to the coordinator, or SIGKILL of another
// worker, ends the run at once (it waited for the stopped worker to be continued).
TEST(Hostile, StoppedWorkerDoesNotHoldTheEnd) {
    struct Case {
        const char* how;
        int status;
    } cases[] = {{"kill -TERM $c", 143}, {"kill -KILL $(pgrep -P $c | tail -n 1)", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        Folder f;
        // timeout ends a run that hangs (status 137); $c is the program, its children the workers.
        const std::string script =
            "timeout -s KILL 30 " + SLABDET +
            " --config run.toml --histories 20000000 --generator philox --jobs 2 2> stderr.txt & t=$!; "
            "for i in $(seq 1200); do c=$(pgrep -P $t); [ -n \"$c\" ] && [ $(pgrep -P $c | wc -l) -ge 2 ] && break; "
            "sleep 0.05; done; sleep 0.3; c=$(pgrep -P $t); kill -STOP $(pgrep -P $c | head -n 1); sleep 0.2; " +
            std::string(c.how) + "; wait $t";
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(run("bash -c '" + script + "'"), c.status) << read_file("stderr.txt");
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 15.0);
        EXPECT_TRUE(has(read_file("stderr.txt"), "STOPPED IN SLABDET:")) << read_file("stderr.txt");
    }
}

// ---- Silently wrong --------------------------------------------------------------------------

// The solid-angle fraction of a far point source on the axis of a cylinder: R^2/(4 d^2) for
// d >> R (it had lost its digits at 1E8 cm and was 0 from 1E9 cm).
TEST(Hostile, FarPointSourceKeepsItsSolidAngle) {
    testsupport::Scratch scratch;
    auto fraction = [&](const char* d) {
        testsupport::RunParams p(65, ROOT + "/tests/fixtures/cyl_basic.dat");
        p[2] = 50;
        const int rc = testsupport::run_program(CYLDET + " --point-source=0,0,-" + d, "vaskcylind.dat", p, FIXDATA);
        EXPECT_EQ(rc, 0) << read_file("stderr.txt");
        std::smatch m;
        const std::string listing = read_file("vaskjob.out");
        std::string flat = std::regex_replace(listing, std::regex("\\s+"), " ");
        if (!std::regex_search(flat, m, std::regex("SOLID-ANGLE FRACTION ([0-9.E+-]+) WEIGHTS"))) {
            ADD_FAILURE() << "no solid-angle record";
            return 0.0;
        }
        return std::stod(m[1].str());
    };
    const double near = fraction("1E5");
    ASSERT_GT(near, 0.0);
    for (const auto& [d, scale] : std::vector<std::pair<const char*, double>>{{"1E8", 1e-6}, {"1E9", 1e-8}, {"1E10", 1e-10}}) {
        SCOPED_TRACE(d);
        EXPECT_NEAR(fraction(d) / (near * scale), 1.0, 1e-5);
    }
}

// Line intensities that overflow a plain sum still give their probabilities.
TEST(Hostile, HugeLineIntensitiesGiveTheirShares) {
    Folder f;
    EXPECT_EQ(run(SLABDET + " --config run.toml --source-lines 0.01:1e308,0.005:1e308 2> stderr.txt"), 0);
    const std::string l = read_file("vaskjob.out");
    EXPECT_TRUE(has(l, "LINE  1:     .010000 MEV, PROBABILITY PER HISTORY   .500000")) << l.substr(0, 200);
    EXPECT_TRUE(has(l, "LINE  2:     .005000 MEV, PROBABILITY PER HISTORY   .500000"));
}

// Values of the run description that no run takes (nan, inf, beyond single precision) are
// refused where they are read, naming the key; nothing is written.
TEST(Hostile, NonFiniteKeysAreNamed) {
    struct Case {
        const char* key;
        const char* line;
        const char* says;
    } cases[] = {
        {"energy", "energy = nan", "run.toml:3: source.energy: expected a finite number, found nan"},
        {"energy", "energy = inf", "source.energy: expected a finite number, found an infinity"},
        {"rows", "rows = nan", "run.toml:9: detector.rows: expected a finite number, found nan"},
        {"layers", "layers = [0.5, 0.5, -inf, 0.5]", "detector.layers[3]: expected a finite number"},
        {"direction", "direction = \"beam\"\npoint_source = [0, nan, -10]", "source.point_source[2]: expected a finite number"},
        {"direction", "direction = \"beam\"\npoint_source = [0, 0, -1e300]", "source.point_source: each coordinate must lie within"},
        {"direction", "direction = \"beam\"\nbeam = { shape = \"disc\", radius = nan }", "source.beam.radius: expected a finite number"},
        {"direction", "direction = \"beam\"\nbeam = { shape = \"rectangle\", size = [1, inf] }", "source.beam.size[2]: expected a finite number"},
        {"direction", "direction = \"beam\"\nlines = [{ energy = 0.01, intensity = inf }]", "source.lines[1].intensity: expected a finite number"},
        {"direction", "direction = \"beam\"\nlines = [1e-300]", "source.lines[1]: the energy must be above 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Folder f(with(c.key, c.line));
        EXPECT_EQ(run(SLABDET + " --config run.toml 2> stderr.txt"), 1);
        EXPECT_TRUE(has(read_file("stderr.txt"), c.says)) << read_file("stderr.txt");
        EXPECT_FALSE(fs::exists("vaskslab.dat"));
    }
}

// A run description that cannot be read is an input error (status 2) naming the file.
TEST(Hostile, UnreadableRunDescription) {
    Folder f;
    fs::create_directory("dir.toml");
    struct Case {
        const char* file;
        const char* says;
    } cases[] = {{"missing.toml", "cannot open missing.toml for reading: No such file or directory"},
                 {"dir.toml", "cannot read dir.toml: it is a directory, not a file"},
                 {"/dev/null", "cannot read /dev/null: it is a device"}};
    for (const Case& c : cases) {
        EXPECT_EQ(run(SLABDET + " --config " + c.file + " 2> stderr.txt"), 2) << c.file;
        EXPECT_TRUE(has(read_file("stderr.txt"), c.says)) << read_file("stderr.txt");
    }
}

// The seed of --seed with the generator of the run description: an even one is a Philox key.
TEST(Hostile, SeedCheckedAgainstTheDescribedGenerator) {
    {
        Folder f(with("histories", "histories = 500\ngenerator = \"philox\""));
        EXPECT_EQ(run(SLABDET + " --config run.toml --seed 2 2> stderr.txt"), 0) << read_file("stderr.txt");
        EXPECT_TRUE(has(read_file("vaskjob.out"), "SEED=")) << "not a philox run";
    }
    Folder g;
    EXPECT_EQ(run(SLABDET + " --config run.toml --seed 2 2> stderr.txt"), 1);
    EXPECT_TRUE(has(read_file("stderr.txt"), "--seed for the mcg generator must be an odd integer"));
}

// ---- Wrong status --------------------------------------------------------------------------

// SIGHUP, SIGQUIT and SIGTERM end a run in one process with a message and status 128 + the
// signal (the outputs keep their .partial names).
TEST(Hostile, SignalsEndARunWithAMessage) {
    for (const auto& [sig, num] : std::vector<std::pair<std::string, int>>{{"HUP", 1}, {"QUIT", 3}, {"TERM", 15}}) {
        SCOPED_TRACE(sig);
        Folder f;
        const std::string script = SLABDET + " --config run.toml --histories 100000000 2> stderr.txt & pid=$!; "
                                             "for i in $(seq 400); do [ -e vordata.out.partial ] && break; sleep 0.05; done; "
                                             "sleep 0.2; kill -" + sig + " $pid; wait $pid";
        EXPECT_EQ(run("bash -c '" + script + "'"), 128 + num);
        EXPECT_TRUE(has(read_file("stderr.txt"), "STOPPED IN SLABDET: INTERRUPTED BY SIG" + sig)) << read_file("stderr.txt");
        EXPECT_FALSE(fs::exists("vaskjob.out"));
    }
}

// What was asked for on standard output that cannot be written is a failure; --describe
// makes no output folder.
TEST(Hostile, OutputToAFullDeviceFails) {
    Folder f;
    EXPECT_EQ(run(SLABDET + " --config run.toml --describe --output-dir new > /dev/full 2> stderr.txt"), 2);
    EXPECT_TRUE(has(read_file("stderr.txt"), "cannot write to standard output")) << read_file("stderr.txt");
    EXPECT_FALSE(fs::exists("new"));
    EXPECT_EQ(run(SLABDET + " --help > /dev/full 2> stderr.txt"), 2);
    write_file("water.txt", read_file(ROOT + "/fuzz/corpus/media/water.txt"));
    EXPECT_EQ(run(KIRO + " --report water.txt > /dev/full 2> stderr.txt"), 2);
}

// ---- kiro ----------------------------------------------------------------------------------

TEST(Hostile, KiroKeepsItsFiles) {
    testsupport::Scratch s;
    write_file("water.txt", read_file(ROOT + "/fuzz/corpus/media/water.txt"));
    const std::string water = read_file("water.txt");
    // the description as its own output
    EXPECT_EQ(run(KIRO + " water.txt water.txt > /dev/null 2> stderr.txt"), 2);
    EXPECT_TRUE(has(read_file("stderr.txt"), "are the same file")) << read_file("stderr.txt");
    ASSERT_EQ(run("ln -s water.txt link.txt"), 0);
    EXPECT_EQ(run(KIRO + " water.txt link.txt > /dev/null 2> stderr.txt"), 2);
    EXPECT_EQ(read_file("water.txt"), water);
    // the old data file survives a write that fails (a file-size limit of 1 KB)
    write_file("old.xse", "the old data file\n");
    EXPECT_NE(run("bash -c 'ulimit -f 1; " + KIRO + " water.txt old.xse' > /dev/null 2>&1"), 0);
    EXPECT_EQ(read_file("old.xse"), "the old data file\n");
    // a folder of --xcom or --estar that is not there
    EXPECT_EQ(run(KIRO + " --xcom no/such/dir water.txt w.xse > /dev/null 2> stderr.txt"), 2);
    EXPECT_TRUE(has(read_file("stderr.txt"), "--xcom no/such/dir: No such file or directory")) << read_file("stderr.txt");
    EXPECT_EQ(run(KIRO + " --estar water.txt water.txt w.xse > /dev/null 2> stderr.txt"), 2);
    EXPECT_FALSE(fs::exists("w.xse"));
    // --help is an answer, not a fault
    EXPECT_EQ(run(KIRO + " --help > stdout.txt"), 0);
    EXPECT_TRUE(has(read_file("stdout.txt"), "usage: kiro"));
}

// Rayleigh data up to 100 MeV: the table kiro writes is one the programs accept (its last
// interval had dipped below 0).
TEST(Hostile, KiroRayleighTableUpTo100MeV) {
    Folder f;
    write_file("ray.txt", "medium H2O\n  atoms H 2 O 1\n  density 1.0\n  iev 75\n  ae 0.512\n  ap 0.001\n  ue 100\n"
                          "  up 100\n  rayleigh on\nend\n");
    ASSERT_EQ(run(KIRO + " ray.txt ray.xse > /dev/null 2> stderr.txt"), 0) << read_file("stderr.txt");
    write_file("run.toml", with("cells", "cells = \"H2O\"\nmedia = [\"H2O\"]"));
    std::string t = read_file("run.toml");
    t.replace(t.find("medium = \"NaI\""), 14, "medium = \"H2O\"");
    write_file("run.toml", t);
    EXPECT_EQ(run(SLABDET + " --config run.toml --data ray.xse --rayleigh 2> stderr.txt"), 0) << read_file("stderr.txt");
}

// An element the X-ray library has no Rayleigh form factor of is named.
TEST(Hostile, KiroNamesAnElementWithoutFormFactors) {
    const std::string xcom = ROOT + "/data/xcom/MDATX3.099";
    if (!fs::exists(xcom)) GTEST_SKIP() << "no XCOM table of element 99 in data/xcom";
    testsupport::Scratch s;
    write_file("es.txt", "medium ES\n  atoms Es 1\n  density 8.84\n  iev 1000\n  ae 0.512\n  ap 0.001\n  ue 2.0\n"
                         "  up 2.0\n  rayleigh on\nend\n");
    EXPECT_EQ(run(KIRO + " es.txt es.xse > /dev/null 2> stderr.txt"), 1);
    EXPECT_TRUE(has(read_file("stderr.txt"), "no Rayleigh form factor of element Z = 99")) << read_file("stderr.txt");
}

// ---- A new user ------------------------------------------------------------------------------

// An example folder's own command runs beside the positional file shipped with it.
TEST(Hostile, ExampleFolderRunsItsRunDescription) {
    testsupport::Scratch s;
    fs::copy(ROOT + "/examples/cyl-ge-1332", "ex", fs::copy_options::recursive);
    const std::string shipped = read_file("ex/vaskcylind.dat");
    EXPECT_EQ(run(CYLDET + " -C ex --config run.toml --data " + ROOT + "/data/vaskjob.xse --histories 100 2> stderr.txt"), 0)
        << read_file("stderr.txt");
    EXPECT_EQ(read_file("ex/vaskcylind.dat"), shipped);
    EXPECT_TRUE(fs::exists("ex/vaskcylind-run.dat"));
}

} // namespace
