// The material library and cache as another program calls them (a GDML material with its own
// composition): composed_medium's checks, cached_section's entry (the section kiro writes for
// the same description, made once, a damaged entry made again), the library's entries (each
// with its source, every one of them can be made) and data_with_media.
#include "kiro/matlib.h"
#include "kiro/medfile.h"
#include "programs.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <unistd.h>
#include <stdexcept>
#include <string>

namespace {

using namespace testsupport::paths;

using testsupport::read_file;
using testsupport::run;
using testsupport::write_file;

// the section's text from its label line on (the header line of a data file dropped)
std::string section(const std::string& file) {
    const size_t a = file.find(" MEDIUM=");
    return a == std::string::npos ? std::string() : file.substr(a);
}

class MaterialCache : public ::testing::Test {
  protected:
    void SetUp() override {
        scratch_ = std::make_unique<testsupport::Scratch>();
        ::setenv("SHOWER_MATERIAL_CACHE", (std::string(BINARY_DIR) + "/scratch/unit-cache." + std::to_string(::getpid())).c_str(), 1);
        run("rm -rf \"$SHOWER_MATERIAL_CACHE\"");
    }
    void TearDown() override {
        run("rm -rf \"$SHOWER_MATERIAL_CACHE\"");
        ::unsetenv("SHOWER_MATERIAL_CACHE");
        scratch_.reset();
    }
    std::unique_ptr<testsupport::Scratch> scratch_;
};

// GAGG by atom counts and by mass fractions: the cache entry holds the section kiro writes from
// the same description file (the elements given in ascending Z, the order of kiro's formula); a second call takes the entry as it is; a cut entry is made again.
TEST_F(MaterialCache, ComposedMediumGivesKirosSection) {
    const kiro::Medium m =
        kiro::composed_medium("GAGGX", {{8, 12}, {13, 2}, {31, 3}, {64, 3}}, false, 6.63, "a GDML material");
    EXPECT_EQ(m.el.size(), 4u);
    EXPECT_DOUBLE_EQ(m.UE, 21.0);
    const std::string path = kiro::cached_section(m);
    EXPECT_EQ(path.find(std::getenv("SHOWER_MATERIAL_CACHE")), 0u) << path;
    const std::string entry = read_file(path);
    EXPECT_EQ(entry.compare(0, 26, " MATERIAL CACHE ENTRY KEY "), 0);
    write_file("g.txt", "medium GAGGX\n  formula Gd3Al2Ga3O12\n  density 6.63\n  ae 0.512\n  ap 0.001\n  ue 21\n"
                        "  up 21\n  rayleigh on\nend\n");
    ASSERT_EQ(run(KIRO + " g.txt g.xse > /dev/null 2>&1"), 0);
    EXPECT_TRUE(section(entry) == section(read_file("g.xse"))) << "the cache's section is kiro's";
    EXPECT_EQ(kiro::cached_section(m), path);
    EXPECT_EQ(read_file(path), entry);
    ASSERT_EQ(run("truncate -s 5000 '" + path + "'"), 0);
    EXPECT_EQ(kiro::cached_section(m), path);
    EXPECT_EQ(read_file(path), entry) << "a cut entry is made again";
    // the same material by mass fractions (kiro's own, from the atom counts): the same medium
    std::vector<std::pair<int, double>> w;
    for (const auto& e : m.el) w.push_back({e.Z, e.w});
    const kiro::Medium mw = kiro::composed_medium("GAGGX", w, true, 6.63);
    for (size_t i = 0; i < m.el.size(); ++i) EXPECT_NEAR(mw.el[i].atoms / mw.el[0].atoms, m.el[i].atoms / m.el[0].atoms, 1e-12);
    // a different density is a different entry
    EXPECT_NE(kiro::cached_section(kiro::composed_medium("GAGGX", {{8, 12}, {13, 2}, {31, 3}, {64, 3}}, false, 6.7)),
              path);
}

TEST_F(MaterialCache, ComposedMediumRefusesWhatCannotBeAMedium) {
    struct Case {
        std::string name;
        std::vector<std::pair<int, double>> parts;
        bool mass;
        double rho;
        const char* what;
    } cases[] = {
        {"", {{1, 1}}, false, 1, "1 to 24 characters"},
        {"A NAME", {{1, 1}}, false, 1, "blank"},
        {"X", {{1, 1}}, false, 0, "not a positive number"},
        {"X", {}, false, 1, "1 to 50 elements"},
        {"X", {{100, 1}}, false, 1, "outside 1..99"},
        {"X", {{1, 1}, {1, 2}}, false, 1, "given twice"},
        {"X", {{1, -1}}, false, 1, "not positive"},
        {"X", {{1, 0.5}, {8, 0.4}}, true, 1, "sum to"},
    };
    for (const Case& c : cases) {
        try {
            kiro::composed_medium(c.name, c.parts, c.mass, c.rho);
            ADD_FAILURE() << c.what;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.what), std::string::npos) << e.what();
        }
    }
}

// Atomic weights given for some elements (an element of chosen isotopes): the relative atom
// numbers follow from the mass fractions with those weights, the mass fractions from the atom
// counts; the others keep the natural weight; a different weight is a different cache entry.
TEST_F(MaterialCache, ComposedMediumWithItsOwnAtomicWeights) {
    const kiro::Medium nat = kiro::composed_medium("BPEX", {{1, 0.5}, {5, 0.5}}, true, 1.0);
    const kiro::Medium b10 = kiro::composed_medium("BPEX", {{1, 0.5}, {5, 0.5}}, true, 1.0, "", {0, 10.0129});
    EXPECT_DOUBLE_EQ(b10.el[0].A, nat.el[0].A);
    EXPECT_DOUBLE_EQ(b10.el[1].A, 10.0129);
    EXPECT_DOUBLE_EQ(b10.el[1].w, 0.5);
    EXPECT_NEAR(b10.el[1].atoms / b10.el[0].atoms, nat.el[0].A / 10.0129, 1e-12);
    EXPECT_NEAR(b10.el[0].atoms + b10.el[1].atoms, 1, 1e-12);
    const kiro::Medium cnt = kiro::composed_medium("BX", {{1, 3}, {5, 1}}, false, 1.0, "", {0, 10.0129});
    EXPECT_NEAR(cnt.el[1].w, 10.0129 / (10.0129 + 3 * cnt.el[0].A), 1e-12);
    EXPECT_NE(kiro::cached_section(b10), kiro::cached_section(nat));
    for (const std::vector<double>& bad : {std::vector<double>{0}, std::vector<double>{0, -1}, std::vector<double>{0, 1e4}})
        EXPECT_THROW(kiro::composed_medium("BX", {{1, 0.5}, {5, 0.5}}, true, 1.0, "", bad), std::runtime_error);
}

// Every library entry names its source and reads as a medium; the materials the issue lists are
// there; data_with_media gives the run's own file when it holds every name, else a run file
// with the missing section after the run's own.
TEST_F(MaterialCache, LibraryAndRunFile) {
    for (const char* n : {"WATER", "AIR", "POLYETHYLENE", "PMMA", "PVT", "POLYSTYRENE", "PTFE", "MYLAR", "KAPTON", "MGO",
                          "AL2O3", "BOROSILICATE", "QUARTZ", "CONCRETE", "STAINLESS-STEEL", "BRASS", "BE", "AL", "FE",
                          "CU", "W", "PB", "SN", "CD", "TA", "AU", "PBWO4", "GAGG", "CEBR3", "SRI2", "CLYC", "YAP", "CDWO4",
                          "ZNS", "GRAPHITE"}) {
        const auto m = kiro::library_medium(n);
        ASSERT_TRUE(m.has_value()) << n;
        EXPECT_GT(m->rho, 0) << n;
    }
    const std::vector<kiro::Medium> own = kiro::read_media(kiro::library_files()[0]);
    for (const kiro::Medium& m : own) EXPECT_FALSE(m.source.empty()) << m.name << " has no source line";
    const std::string data = std::string(SOURCE_DIR) + "/data/vaskjob.xse";
    EXPECT_EQ(kiro::data_with_media(data, {"NAI", "BGO"}), data);
    std::vector<std::string> made;
    const std::string f = kiro::data_with_media(data, {"NAI", "MGO"}, &made);
    EXPECT_EQ(made, std::vector<std::string>{"MGO"});
    const std::vector<std::string> names = kiro::data_file_media(f);
    ASSERT_EQ(names.size(), kiro::data_file_media(data).size() + 1);
    EXPECT_EQ(names.back(), "MGO");
    try {
        kiro::data_with_media(data, {"NOPE1", "MGO", "NOPE2"});
        ADD_FAILURE() << "unknown names accepted";
    } catch (const std::runtime_error& e) {
        const std::string w = e.what();
        EXPECT_NE(w.find("medium NOPE1: not in the data file"), std::string::npos) << w;
        EXPECT_NE(w.find("\nmedium NOPE2: not in the data file"), std::string::npos) << w;
    }
}

} // namespace
