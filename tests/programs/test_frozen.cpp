// Frozen results: the digests of whole runs of the examples and of electron and positron beams
// on copper (tests/fixtures/frozen/), at a small number of histories,
// against the table tests/fixtures/frozen_results.txt, so that a change of digits anywhere in
// the physics, the scoring or the results files fails CI instead of passing as "the same as
// its own serial run". Each run is named "example/setting"; the digests are md5 sums of
//   vaskjob.out    the listing (it holds no times)
//   vordata.out    the pulse-height distribution
//   results.json   with its "time_s" object removed (the only field that varies between runs)
//   spectrum.csv   the pulse-height spectrum
// After a deliberate change of digits, rewrite the rows of the runs that changed with
//     UPDATE_REFERENCES=1 build/tests/programs_tests --gtest_filter='*FrozenResults*'
// (or UPDATE_REFERENCES=1 ctest -R FrozenResults) and name the change in the commit.
#include "programs.h"
#include "reference.h"
#include "scratch.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

using namespace testsupport::paths;

namespace fs = std::filesystem;
using testsupport::read_file;
using testsupport::write_file;

const std::string TABLE = "frozen_results.txt";
const int HISTORIES = 1000;

// The runs: every example (its run.toml), and electron and positron beams on the copper
// block of the benchmark (tests/fixtures/frozen/), where the electron step shows most.
struct Problem {
    std::string name;
    std::string description; // the run description, from the source folder
    bool slab;               // slabdet, else cyldet
    int histories;
};
std::vector<Problem> problems() {
    std::vector<Problem> p;
    for (const char* e : {"slab-nai-662", "cyl-ge-1332", "cyl-bgo-662", "cyl-labr3-662", "cyl-nai-co60", "nai-3x3-662"}) {
        const std::string dir = ROOT + "/examples/" + e;
        p.push_back({e, dir + "/run.toml", fs::exists(dir + "/vaskslab.dat"), HISTORIES});
    }
    for (const char* b : {"cu-electron", "cu-positron"})
        p.push_back({b, ROOT + "/tests/fixtures/frozen/" + std::string(b) + ".toml", true, 250});
    return p;
}

// The settings each example runs with (its run.toml gives the rest).
struct Setting {
    const char* name;
    const char* options;
    bool mpi; // two MPI ranks of two workers each
};
const std::vector<Setting> SETTINGS = {
    {"mcg", "--generator mcg --jobs 1", false},
    {"mcg-classic", "--generator mcg --jobs 1 --electron-step classic", false},
    {"mcg-hinge", "--generator mcg --jobs 1 --electron-step hinge", false},
    {"philox-jobs4", "--generator philox --jobs 4", false},
    {"mpi2-philox-jobs2", "--generator philox --jobs 2", true},
};

const std::vector<std::string> FILES = {"vaskjob.out", "vordata.out", "results.json", "spectrum.csv"};

struct FrozenRun {
    Problem problem;
    Setting setting;
    std::string name() const { return problem.name + "/" + setting.name; }
};

std::vector<FrozenRun> runs() {
    std::vector<FrozenRun> r;
    for (const auto& p : problems())
        for (const auto& s : SETTINGS) r.push_back({p, s});
    return r;
}

std::string md5_of(const std::string& text) {
    write_file("digest.in", text);
    std::string out;
    if (FILE* f = popen("md5sum < digest.in", "r")) {
        char buf[128];
        while (std::fgets(buf, sizeof buf, f)) out += buf;
        pclose(f);
    }
    std::remove("digest.in");
    return out.substr(0, 32);
}

// The bytes of output FILE that the digest is taken of.
std::string frozen_text(const std::string& file) {
    const std::string text = read_file(file);
    if (file != "results.json") return text;
    nlohmann::json j = nlohmann::json::parse(text);
    j.erase("time_s");
    return j.dump(1) + "\n";
}

// The table: "run file digest" a row, in the order of runs() and FILES; '#' starts a comment.
using Table = std::map<std::pair<std::string, std::string>, std::string>;

Table read_table(const std::string& text) {
    Table t;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream row(line);
        std::string run, file, digest;
        if (row >> run >> file >> digest) t[{run, file}] = digest;
    }
    return t;
}

std::string table_text(const Table& t) {
    std::ostringstream s;
    s << "# Digests (md5) of whole runs of the examples (" << HISTORIES << " histories) and of electron and\n"
      << "# positron beams (tests/fixtures/frozen/): the listing, vordata.out, results.json without\n"
      << "# \"time_s\", spectrum.csv (tests/programs/test_frozen.cpp).\n"
      << "# Rewrite after a deliberate change of digits, and name the change in the commit:\n"
      << "#   UPDATE_REFERENCES=1 build/tests/programs_tests --gtest_filter='*FrozenResults*'\n";
    for (const auto& r : runs())
        for (const auto& f : FILES)
            if (auto it = t.find({r.name(), f}); it != t.end()) {
                std::string run = r.name();
                run.resize(std::max<size_t>(run.size(), 36), ' ');
                std::string file = f;
                file.resize(14, ' ');
                s << run << ' ' << file << ' ' << it->second << '\n';
            }
    return s.str();
}

// Rewrites the rows of one run under a lock: ctest runs the cases as parallel processes.
void update_rows(const std::string& run, const std::map<std::string, std::string>& digests) {
    const std::string path = reference::path_of(TABLE);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd, 0) << "cannot open " << path;
    ::flock(fd, LOCK_EX);
    Table t = read_table(read_file(path));
    for (const auto& [file, digest] : digests) t[{run, file}] = digest;
    write_file(path, table_text(t));
    ::flock(fd, LOCK_UN);
    ::close(fd);
}

class FrozenResults : public ::testing::TestWithParam<FrozenRun> {};

TEST_P(FrozenResults, DigestsOfTheRunMatchTheTable) {
    const FrozenRun& r = GetParam();
    const std::string exe = std::string(BINARY_DIR) + (r.problem.slab ? "/slab/slabdet" : "/cylinder/cyldet");
    std::string launcher;
    if (r.setting.mpi) {
#ifndef FROZEN_MPI
        GTEST_SKIP() << "the programs are built without MPI";
#endif
        if (testsupport::run("command -v mpirun > /dev/null") != 0) GTEST_SKIP() << "no mpirun on this machine";
        launcher = std::string("mpirun --oversubscribe -n 2 ") + (geteuid() == 0 ? "--allow-run-as-root " : "");
    }
    testsupport::Scratch scratch;
    fs::copy_file(r.problem.description, "run.toml");
    fs::copy_file(ROOT + "/data/vaskjob.xse", "vaskjob.xse");
    ASSERT_EQ(fs::create_directory("tmp"), true);
    const std::string command = "TMPDIR=" + scratch.path() + "/tmp " + launcher + exe +
                                " --config run.toml --histories " + std::to_string(r.problem.histories) + " " +
                                r.setting.options;
    ASSERT_EQ(testsupport::run(command + " > stdout.txt 2> stderr.txt"), 0)
        << r.name() << ": " << command << "\n" << read_file("stderr.txt") << read_file("stdout.txt");

    std::map<std::string, std::string> digests;
    for (const auto& f : FILES) digests[f] = md5_of(frozen_text(f));
    if (const char* u = std::getenv("UPDATE_REFERENCES"); u && *u == '1') update_rows(r.name(), digests);

    const Table table = read_table(read_file(reference::path_of(TABLE)));
    std::vector<std::string> changed;
    for (const auto& f : FILES) {
        auto it = table.find({r.name(), f});
        if (it == table.end())
            ADD_FAILURE() << r.name() << ": " << f << " has no row in tests/fixtures/" << TABLE
                          << " (write it with UPDATE_REFERENCES=1)";
        else if (it->second != digests[f]) {
            changed.push_back(f);
            ADD_FAILURE() << r.name() << ": " << f << " changed (md5 " << digests[f] << ", frozen " << it->second
                          << ")";
        }
    }
    if (!changed.empty()) {
        // Keep the run's files for a look at what changed (the scratch folder goes with the test).
        const fs::path keep = std::string(BINARY_DIR) + "/frozen-changed/" + r.problem.name + "." + r.setting.name;
        fs::remove_all(keep);
        fs::create_directories(keep);
        for (const auto& e : fs::directory_iterator("."))
            if (e.is_regular_file() && e.path().filename() != "vaskjob.xse") fs::copy_file(e.path(), keep / e.path().filename());
        ADD_FAILURE() << r.name() << " (" << command << "): its outputs are kept in " << keep.string()
                      << "; compare them with the same run of the commit before. After a deliberate change"
                         " of digits rewrite the table with UPDATE_REFERENCES=1 and name the change in the commit.";
    }
    // The ranks' own folders (Open MPI's session folder may be removed after mpirun returns).
    for (const auto& e : fs::directory_iterator("tmp"))
        EXPECT_NE(e.path().filename().string().rfind("shower-rank-", 0), 0u)
            << r.name() << ": a rank left its temporary folder " << e.path();
}

INSTANTIATE_TEST_SUITE_P(Examples, FrozenResults, ::testing::ValuesIn(runs()),
                         [](const ::testing::TestParamInfo<FrozenRun>& info) {
                             std::string n = info.param.problem.name + "_" + info.param.setting.name;
                             for (char& c : n)
                                 if (c == '-' || c == '/') c = '_';
                             return n;
                         });

} // namespace
