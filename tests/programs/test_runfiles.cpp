// The run description (TOML), the options for paths and counts, the results files and the
// warnings, through whole runs of the programs in scratch folders: the examples give the same
// records from both forms; each fault of a description names the file, the line and the key;
// results.json and spectrum.csv hold the listing's numbers; runs that would lose their result
// quietly warn or are refused.
#include "listing.h"
#include "programs.h"
#include "runparams.h"
#include "scratch.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace testsupport::paths;

namespace fs = std::filesystem;
using testsupport::lines_of;
using testsupport::num;
using testsupport::read_file;
using testsupport::run;
using testsupport::write_file;

using testsupport::FAST_SLAB;

// TEXT with the line that starts with KEY replaced by LINE (or removed when LINE is empty).
std::string edit(const std::string& text, const std::string& key, const std::string& line) {
    std::string out;
    bool done = false;
    for (const std::string& l : lines_of(text)) {
        if (!done && l.rfind(key, 0) == 0) {
            done = true;
            if (!line.empty()) out += line + "\n";
            continue;
        }
        out += l + "\n";
    }
    EXPECT_TRUE(done) << "no line starts with " << key;
    return out;
}

// The numbers of a positional file (free format, up to the first item that is not a number).
std::vector<double> numbers_of(const std::string& text) {
    std::vector<double> v;
    std::string t = text;
    for (char& c : t)
        if (c == ',') c = ' ';
    std::istringstream in(t);
    for (std::string tok; in >> tok;) {
        char* end = nullptr;
        const double x = std::strtod(tok.c_str(), &end);
        if (*end != '\0') break;
        v.push_back(x);
    }
    return v;
}

// The examples: the run description and the positional file beside it (with the options of
// the example's file `options`, when it has one) give the same listing and vordata.out (run
// with fewer histories, the same count for both).
TEST(RunDescription, ExamplesGiveTheSameRecordsAsTheirPositionalFiles) {
    struct Ex {
        const char* name;
        const std::string& prog;
        const char* parfile;
    } examples[] = {{"slab-nai-662", SLABDET, "vaskslab.dat"},   {"cyl-ge-1332", CYLDET, "vaskcylind.dat"},
                    {"nai-3x3-662", CYLDET, "vaskcylind.dat"},   {"cyl-bgo-662", CYLDET, "vaskcylind.dat"},
                    {"cyl-labr3-662", CYLDET, "vaskcylind.dat"}, {"cyl-nai-co60", CYLDET, "vaskcylind.dat"}};
    for (const Ex& ex : examples) {
        SCOPED_TRACE(ex.name);
        testsupport::Scratch scratch;
        const std::string dir = ROOT + "/examples/" + ex.name + "/";
        std::string options;
        if (fs::exists(dir + "options"))
            for (const std::string& l : lines_of(read_file(dir + "options"))) options += " " + l;
        fs::create_directory("pos");
        fs::copy_file(dir + ex.parfile, std::string("pos/") + ex.parfile);
        ASSERT_EQ(run(ex.prog + " -C pos --data " + ROOT + "/data/vaskjob.xse --histories 200" + options +
                      " 2> stderr.txt"),
                  0)
            << read_file("stderr.txt");
        ASSERT_EQ(run(ex.prog + " --config " + dir + "run.toml --data " + ROOT +
                      "/data/vaskjob.xse --output-dir toml --histories 200 2> stderr.txt"),
                  0)
            << read_file("stderr.txt");
        EXPECT_TRUE(read_file("pos/vaskjob.out") == read_file("toml/vaskjob.out")) << "listings differ";
        EXPECT_TRUE(read_file("pos/vordata.out") == read_file("toml/vordata.out"));
        // The positional file written beside the outputs holds the shipped file's numbers
        // (NCASE from --histories).
        std::vector<double> want = numbers_of(read_file(dir + ex.parfile));
        want[1] = 200;
        want[4] = want[4] == 2.0 ? 2.0 : 0.0; // ISOURC: any value but 2 is the beam along +z
        std::vector<double> got = numbers_of(read_file(std::string("toml/") + ex.parfile));
        EXPECT_EQ(got, want);
    }
}

struct Fault {
    const char* what;
    const char* key;   // the line to replace ("" with no edit)
    const char* line;  // its replacement ("" to remove it)
    const char* match; // regular expression on standard error
};

class DescriptionFault : public ::testing::TestWithParam<Fault> {};

// Every fault ends the run with status 1 and a message naming the file, the line and the
// key (faults of the description itself), or the key in place of the position (the run
// parameter checks).
TEST_P(DescriptionFault, StopsWithStatusOneAndNamesTheKey) {
    const Fault& f = GetParam();
    testsupport::Scratch scratch;
    std::string text = FAST_SLAB;
    if (*f.key) text = edit(text, f.key, f.line);
    write_file("run.toml", text);
    write_file("vaskjob.xse", read_file(FIXDATA));
    EXPECT_EQ(run(SLABDET + " --config run.toml 2> stderr.txt"), 1) << f.what;
    EXPECT_TRUE(std::regex_search(read_file("stderr.txt"), std::regex(f.match)))
        << f.what << ": " << read_file("stderr.txt");
    EXPECT_FALSE(fs::exists("results.json"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, DescriptionFault,
    ::testing::Values(
        Fault{"unknown key", "direction", "colour = \"red\"",
              "^slabdet: run.toml:5: source.colour: unknown key \\(allowed in \\[source\\]: particle, energy"},
        Fault{"misspelt section", "[run]", "[runs]", "run.toml:\\d+: runs: unknown key \\(allowed at the top level"},
        Fault{"wrong type", "energy", "energy = \"0.662\"", "run.toml:3: source.energy: expected a number, found a string"},
        Fault{"wrong type in an array", "columns", "columns = [1, 1, \"a\", 1, 1]",
              "detector.columns\\[3\\]: expected a number, found a string"},
        Fault{"wrong length", "rows", "rows = [1.0, 1.0]", "detector.rows: expected 5 numbers \\(or one for all\\), found 2"},
        Fault{"missing section", "[scoring]", "", "run.toml: \\[scoring\\]: missing section"},
        Fault{"missing key", "bin_width", "", "scoring.bin_width: missing key"},
        Fault{"both energies", "energy", "energy = 0.01\nkinetic_energy = 0.01", "give one of source.energy"},
        Fault{"unknown medium", "cells", "cells = \"NaCl\"", "detector.cells: unknown medium 'NaCl' \\(the media of the run: VACUUM, NAI"},
        // The media of the cells along the program's axes (layer, row, column), each level
        // of the nesting with its own count.
        Fault{"cells of three layers", "cells", "cells = [\"NaI\", \"NaI\", \"NaI\"]",
              "detector.cells: expected one entry for each of the 4 layers, found 3"},
        Fault{"layer of two rows", "cells", "cells = [\"NaI\", \"NaI\", \"NaI\", [\"NaI\", \"Ge\"]]",
              "detector.cells\\[4\\]: expected a medium or 5 rows \\(rows 1 to 5\\)"},
        Fault{"row of two columns", "cells",
              "cells = [\"NaI\", \"NaI\", \"NaI\", [\"NaI\", \"NaI\", \"NaI\", \"NaI\", [\"Ge\", \"Ge\"]]]",
              "detector.cells\\[4\\]\\[5\\]: expected a medium or 5 media \\(columns 1 to 5\\)"},
        Fault{"cell beyond the layers", "cells", "cells = \"NaI\"\n[[detector.cell]]\nlayer = 5\nrow = 1\ncolumn = 1\nmedium = \"Ge\"",
              "detector.cell\\[1\\].layer: expected an integer from 1 to 4"},
        Fault{"cell by cyldet's axes", "cells", "cells = \"NaI\"\n[[detector.cell]]\nslab = 1\nring = 1\nmedium = \"Ge\"",
              "detector.cell\\[1\\].ring: unknown key \\(allowed in \\[detector.cell\\[1\\]\\]: layer, row, column, medium\\)"},
        Fault{"unknown particle", "particle", "particle = \"neutron\"", "source.particle: unknown particle 'neutron'"},
        Fault{"outside the cells", "position", "position = [0.0, 0.0, -1.0]",
              "source.position: the start point lies outside every cell"},
        Fault{"not TOML", "energy", "energy = = 1", "run.toml:3: not a valid TOML file"},
        Fault{"unknown Compton model", "histories", "histories = 500\n[physics]\ncompton = \"klein\"",
              "run.toml:22: physics.compton: expected \"bound\", \"free\" or \"doppler\", found 'klein'"},
        // Out of range: the run parameter checks, naming the key.
        Fault{"energy out of range", "energy", "energy = -1",
              "STOPPED IN SLABDET: RUN DESCRIPTION KEY source.energy \\(EI\\) IS -1; ALLOWED: A TOTAL ENERGY ABOVE 0 MEV"},
        Fault{"histories out of range", "histories", "histories = 10",
              "RUN DESCRIPTION KEY run.histories \\(NCASE\\) IS 10; ALLOWED: FROM 50 TO 2147483647 HISTORIES"},
        Fault{"negative thickness", "layers", "layers = [0.5, -0.5, 0.5, 0.5]",
              "RUN DESCRIPTION KEY detector.layers\\[2\\] \\(DIM\\(12\\), THICKNESS OF LAYER 2\\) IS -0.5"},
        Fault{"negative resolution", "resolution", "resolution = -7",
              "RUN DESCRIPTION KEY scoring.resolution \\(RESOL\\) IS -7"},
        Fault{"start region outside the cells", "direction", "direction = \"beam\"\nregion = 1",
              "RUN DESCRIPTION KEY source.region \\(IRI\\) IS 1; ALLOWED: A CELL OF THE DETECTOR"},
        // The keys of the run options: the sources, the media, physics, workers.
        Fault{"unknown key in [physics]", "histories", "histories = 500\n[physics]\nphoton_cut = 0.01",
              "^slabdet: run.toml:22: physics.photon_cut: unknown key \\(allowed in \\[physics\\]: rayleigh"},
        Fault{"[physics] not a section", "histories", "histories = 500\n[physics.rayleigh]",
              "run.toml:21: physics.rayleigh: expected true \\(every region of matter\\), false or the names of media, "
              "found a table"},
        Fault{"wrong type of a flag", "direction", "direction = \"beam\"\ncascade = \"yes\"",
              "run.toml:6: source.cascade: expected true or false, found a string"},
        Fault{"line neither energy nor table", "direction", "direction = \"beam\"\nlines = [0.01, \"a\"]",
              "run.toml:6: source.lines\\[2\\]: expected an energy \\(MeV\\) or \\{energy = E, intensity = I\\}"},
        Fault{"unknown key of a line", "direction", "direction = \"beam\"\nlines = [{ energy = 0.01, weight = 1 }]",
              "run.toml:6: source.lines\\[1\\].weight: unknown key \\(allowed in \\[source.lines\\[1\\]\\]: energy, intensity"},
        Fault{"line energy not above 0", "direction", "direction = \"beam\"\nlines = [{ energy = -0.01 }]",
              "run.toml:6: source.lines\\[1\\].energy: the energy must be above 0"},
        Fault{"line intensity not above 0", "direction", "direction = \"beam\"\nlines = [{ energy = 0.01, intensity = 0 }]",
              "run.toml:6: source.lines\\[1\\].intensity: the intensity must be above 0"},
        Fault{"too many lines", "direction",
              "direction = \"beam\"\nlines = [0.01,0.01,0.01,0.01,0.01,0.01,0.01,0.01,0.01,0.01,0.01,0.01,0.01,0.01,0.01,"
              "0.01,0.01,0.01,0.01,0.01,0.01]",
              "run.toml:6: source.lines: at most 20 lines, not 21"},
        Fault{"cascade intensity above 1", "direction", "direction = \"beam\"\nlines = [{ energy = 0.01, intensity = 2 }]\n"
              "cascade = true",
              "^slabdet: run.toml:7: source.cascade: the intensity of line 1 of run.toml:6: source.lines is its "
              "probability per history and must be at most 1"},
        Fault{"cascade without lines", "direction", "direction = \"beam\"\ncascade = true",
              "^slabdet: run.toml:6: source.cascade needs --source-lines"},
        Fault{"angular correlation of one line", "direction",
              "direction = \"isotropic\"\nlines = [0.01]\ncascade = true\nangular_correlation = true",
              "run.toml:8: source.angular_correlation needs run.toml:7: source.cascade with two lines"},
        Fault{"point source and beam", "direction",
              "direction = \"beam\"\npoint_source = [0, 0, -1]\nbeam = { shape = \"disc\", radius = 1 }",
              "run.toml:6: source.point_source and run.toml:7: source.beam exclude each other"},
        Fault{"point source of two coordinates", "direction", "direction = \"beam\"\npoint_source = [0, -1]",
              "run.toml:6: source.point_source: expected 3 numbers"},
        Fault{"beam of unknown shape", "direction", "direction = \"beam\"\nbeam = { shape = \"square\", size = [1, 1] }",
              "run.toml:6: source.beam.shape: expected \"disc\" or \"rectangle\", found 'square'"},
        Fault{"disc beam of radius 0", "direction", "direction = \"beam\"\nbeam = { shape = \"disc\", radius = 0 }",
              "run.toml:6: source.beam.radius: the radius must be above 0"},
        Fault{"rectangle with a radius", "direction", "direction = \"beam\"\nbeam = { shape = \"rectangle\", radius = 1 }",
              "run.toml:6: source.beam.radius: a rectangle has a size, not a radius"},
        Fault{"medium named twice", "medium", "medium = \"NAI\"\nmedia = [\"NAI\", \"GE\", \"NAI\"]",
              "run.toml:9: detector.media: medium NAI named twice"},
        Fault{"media not names", "medium", "medium = \"NAI\"\nmedia = [\"NAI\", 3]",
              "run.toml:9: detector.media\\[2\\]: expected a string, found an integer"},
        Fault{"cell medium not among the media", "cells", "cells = \"Si\"\nmedia = [\"NAI\", \"GE\"]",
              "detector.cells: unknown medium 'Si' \\(the media of the run: VACUUM, NAI, GE\\)"},
        Fault{"Rayleigh medium not of the run", "histories", "histories = 500\n[physics]\nrayleigh = [\"BGO\"]",
              "^slabdet: run.toml:22: physics.rayleigh: BGO is not a medium of the run"},
        Fault{"Rayleigh of a number", "histories", "histories = 500\n[physics]\nrayleigh = 1",
              "run.toml:22: physics.rayleigh: expected true \\(every region of matter\\), false or the names of media, "
              "found an integer"},
        Fault{"unknown electron-step algorithm", "histories", "histories = 500\n[physics]\nelectron_step = \"fast\"",
              "run.toml:22: physics.electron_step: expected \"hinge\", \"classic\" or \"mixed\", found 'fast'"},
        Fault{"estep above 1", "histories", "histories = 500\n[physics]\nestep = 2",
              "run.toml:22: physics.estep: 2 is out of range \\(allowed: from 0.0001 to 1\\)"},
        Fault{"smax not above 0", "histories", "histories = 500\n[physics]\nsmax = -1",
              "run.toml:22: physics.smax: -1 is out of range \\(allowed: from 1e-07 to 1e\\+09 cm\\)"},
        Fault{"smax a string", "histories", "histories = 500\n[physics]\nsmax = \"1 cm\"",
              "run.toml:22: physics.smax: expected a number, found a string"},
        Fault{"negative workers", "histories", "histories = 500\njobs = -1",
              "run.toml:21: run.jobs: expected an integer from 0 \\(every core\\) to 4096"},
        Fault{"workers with the congruential generator", "histories", "histories = 500\njobs = 2",
              "^slabdet: run.toml:21: run.jobs 2 needs the counter-based generator"}));

// A key of the run description and its option give the same run: the same listing and
// vordata.out. The case's key lines go after the line that starts with AT; the option is
// given with the description that lacks them. When OTHER is given, the description with
// that other value of the key and the option on the command line give the option's run (the
// command line wins). Each run differs from the run with neither, so a key and an option
// that both did nothing would not pass.
struct KeyCase {
    const char* what;
    const char* at;     // the line after which the key lines go
    const char* option; // the option(s) on the command line
    const char* keys;   // the key lines that stand for them
    const char* other;  // key lines with another value ("" for none)
};

class KeyAndOption : public ::testing::TestWithParam<KeyCase> {};

// 0.2 MeV photons on NaI cells with the bundled data (it holds Rayleigh data), 100 histories.
std::string key_base() {
    std::string t = edit(FAST_SLAB, "energy", "energy = 0.2");
    t = edit(t, "list_up_to", "list_up_to = 0.21");
    return edit(t, "histories", "histories = 100");
}

TEST_P(KeyAndOption, GiveTheSameRun) {
    const KeyCase& c = GetParam();
    testsupport::Scratch scratch;
    const std::string base = key_base();
    const std::string at_line = [&] {
        for (const std::string& l : lines_of(base))
            if (l.rfind(c.at, 0) == 0) return l;
        return std::string();
    }();
    ASSERT_FALSE(at_line.empty()) << c.at;
    auto run_in = [&](const std::string& dir, const std::string& text, const std::string& options) {
        fs::create_directory(dir);
        write_file(dir + "/run.toml", text);
        return run(SLABDET + " -C " + dir + " --config run.toml --data " + ROOT + "/data/vaskjob.xse " + options +
                   " 2> " + dir + "/stderr.txt");
    };
    auto records = [&](const std::string& dir) {
        return read_file(dir + "/vaskjob.out") + "\n--- vordata.out\n" + read_file(dir + "/vordata.out");
    };
    ASSERT_EQ(run_in("neither", base, ""), 0) << read_file("neither/stderr.txt");
    ASSERT_EQ(run_in("option", base, c.option), 0) << read_file("option/stderr.txt");
    ASSERT_EQ(run_in("key", edit(base, c.at, at_line + "\n" + c.keys), ""), 0) << read_file("key/stderr.txt");
    EXPECT_TRUE(records("option") == records("key")) << c.what << ": the key and the option give different records";
    EXPECT_FALSE(records("neither") == records("key")) << c.what << ": the key changed nothing";
    if (*c.other) {
        ASSERT_EQ(run_in("both", edit(base, c.at, at_line + "\n" + c.other), c.option), 0)
            << read_file("both/stderr.txt");
        EXPECT_TRUE(records("option") == records("both")) << c.what << ": the command line does not win";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeyAndOption,
    ::testing::Values(
        KeyCase{"lines", "direction", "--source-lines 0.2:1,0.15:0.5",
                "lines = [{ energy = 0.2, intensity = 1 }, { energy = 0.15, intensity = 0.5 }]", "lines = [0.18]"},
        KeyCase{"cascade", "direction", "--source-lines 0.2:1,0.15:0.5 --cascade",
                "lines = [0.2, { energy = 0.15, intensity = 0.5 }]\ncascade = true", ""},
        KeyCase{"angular correlation with a point source", "direction",
                "--source-lines 0.2,0.15 --cascade --angular-correlation --point-source=0,0,-2",
                "lines = [0.2, 0.15]\ncascade = true\nangular_correlation = true\npoint_source = [0, 0, -2.0]",
                "lines = [0.2, 0.15]\ncascade = true\nangular_correlation = false\npoint_source = [0, 0, -2.0]"},
        KeyCase{"point source", "direction", "--point-source=0.5,0,-3", "point_source = [0.5, 0.0, -3.0]",
                "beam = { shape = \"disc\", radius = 1.0 }"},
        KeyCase{"disc beam", "direction", "--beam disc:1.5", "beam = { shape = \"disc\", radius = 1.5 }",
                "beam = { shape = \"rectangle\", size = [1.0, 2.0] }"},
        KeyCase{"rectangular beam", "direction", "--beam rect:2,1",
                "beam = { shape = \"rectangle\", size = [2.0, 1.0] }", "point_source = [0.0, 0.0, -3.0]"},
        KeyCase{"media by name", "medium", "--media GE,NAI", "media = [\"GE\", \"NAI\"]", "media = [\"NAI\", \"GE\", \"SI\"]"},
        KeyCase{"Rayleigh everywhere", "histories", "--rayleigh", "[physics]\nrayleigh = true", "[physics]\nrayleigh = false"},
        KeyCase{"Rayleigh by medium", "histories", "--rayleigh=NAI", "[physics]\nrayleigh = [\"NAI\"]",
                "[physics]\nrayleigh = true"},
        KeyCase{"electron-step algorithm", "histories", "--electron-step classic", "[physics]\nelectron_step = \"classic\"",
                "[physics]\nelectron_step = \"hinge\""},
        KeyCase{"largest fractional energy loss", "histories", "--estep 0.02", "[physics]\nestep = 0.02",
                "[physics]\nestep = 0.2"},
        KeyCase{"largest step", "histories", "--smax 0.01", "[physics]\nsmax = 0.01", "[physics]\nsmax = 0.5"},
        KeyCase{"Compton model", "histories", "--compton doppler", "[physics]\ncompton = \"doppler\"",
                "[physics]\ncompton = \"free\""},
        KeyCase{"workers", "histories", "--generator philox --jobs 3", "generator = \"philox\"\njobs = 3",
                "generator = \"mcg\"\njobs = 1"}));

// cyldet: radii that decrease give a negative ring thickness, named by its keys.
TEST(RunDescription, CylinderRadiiThatDecreaseAreNamed) {
    testsupport::Scratch scratch;
    std::string text = read_file(ROOT + "/examples/cyl-ge-1332/run.toml");
    text = edit(text, "radii", "radii = [1.0, 1.5, 1.25, 2.5, 3.0]");
    write_file("run.toml", text);
    write_file("vaskjob.xse", read_file(FIXDATA));
    EXPECT_EQ(run(CYLDET + " --config run.toml 2> stderr.txt"), 1);
    EXPECT_NE(read_file("stderr.txt").find("STOPPED IN CYLDET: RUN DESCRIPTION KEY detector.radii[3] (less radii[2]) "
                                           "(RADIAL THICKNESS OF RING 3) IS -0.25"),
              std::string::npos)
        << read_file("stderr.txt");
}

// Cells by layer and row, a single cell, and the start cell found from the position: the
// translated positional file holds them where the program reads them.
TEST(RunDescription, CellShorthandsAndStartCell) {
    testsupport::Scratch scratch;
    std::string text = edit(FAST_SLAB, "cells",
                            "cells = [\"NaI\", \"Ge\", [\"Pb\", \"Pb\", [\"Si\", \"Si\", \"vacuum\", \"Si\", \"Si\"], "
                            "\"Pb\", \"Pb\"], \"NaI\"]\n[[detector.cell]]\nlayer = 4\nrow = 5\ncolumn = 1\nmedium = \"CdTe\"");
    text = edit(text, "position", "position = [0.6, -2.5, 0.5]"); // column 4, row 1, layer 2 (z on its front plane)
    write_file("run.toml", text);
    write_file("vaskjob.xse", read_file(FIXDATA));
    ASSERT_EQ(run(SLABDET + " --config run.toml 2> stderr.txt"), 0) << read_file("stderr.txt");
    const std::vector<double> p = [] {
        std::vector<double> v = numbers_of(read_file("vaskslab.dat"));
        v.insert(v.begin(), 0.0); // 1-based
        return v;
    }();
    ASSERT_EQ(p.size(), 127u);
    auto medium = [&](int r) { return p[r <= 41 ? r + 20 : r + 25]; };
    auto cell = [](int I, int J, int K) { return 2 + 25 * (I - 1) + 5 * (J - 1) + (K - 1); };
    EXPECT_EQ(medium(cell(1, 1, 1)), 1);
    EXPECT_EQ(medium(cell(2, 5, 5)), 3);
    EXPECT_EQ(medium(cell(3, 1, 1)), 8);
    EXPECT_EQ(medium(cell(3, 3, 2)), 2);
    EXPECT_EQ(medium(cell(3, 3, 3)), 0);
    EXPECT_EQ(medium(cell(4, 5, 1)), 12);
    EXPECT_EQ(medium(cell(4, 5, 2)), 1);
    EXPECT_EQ(p[65], cell(2, 1, 4));
    // Rows 1..5 of the description are positions 13..9 (rows 5..1) of the file.
    EXPECT_EQ(p[11], 2.0);
    EXPECT_EQ(p[66], 0.5);
}

// A positional file that the user wrote, with other numbers, is not overwritten: the
// translation goes beside it, named after the run description, and the run goes on (an
// example folder ships both forms).
TEST(RunDescription, KeepsAPositionalFileItDidNotWrite) {
    testsupport::Scratch scratch;
    write_file("run.toml", FAST_SLAB);
    write_file("vaskjob.xse", read_file(FIXDATA));
    const std::string mine = read_file(ROOT + "/tests/fixtures/slab_basic.dat");
    write_file("vaskslab.dat", mine);
    EXPECT_EQ(run(SLABDET + " --config run.toml 2> stderr.txt"), 0) << read_file("stderr.txt");
    EXPECT_EQ(read_file("vaskslab.dat"), mine);
    EXPECT_EQ(numbers_of(read_file("vaskslab-run.dat"))[1], 500);
    EXPECT_NE(read_file("vaskjob.out").find("CASES COMPLETED"), std::string::npos);
    // One it wrote itself is replaced by the next translation.
    ASSERT_EQ(run(SLABDET + " --config run.toml --output-dir out 2> stderr.txt"), 0) << read_file("stderr.txt");
    write_file("run.toml", edit(FAST_SLAB, "histories", "histories = 100"));
    ASSERT_EQ(run(SLABDET + " --config run.toml --output-dir out 2> stderr.txt"), 0) << read_file("stderr.txt");
    EXPECT_EQ(numbers_of(read_file("out/vaskslab.dat"))[1], 100);
}

// --describe: the run in words on standard output, nothing written, nothing run.
TEST(RunDescription, DescribePrintsTheRunAndWritesNothing) {
    testsupport::Scratch scratch;
    write_file("run.toml", FAST_SLAB);
    ASSERT_EQ(run(SLABDET + " --config run.toml --describe > words.txt 2> stderr.txt"), 0) << read_file("stderr.txt");
    const std::string words = read_file("words.txt");
    EXPECT_NE(words.find("layer 2: z from 0.5 to 1 cm (0.5 cm), regions 27-51: every cell NAI"), std::string::npos) << words;
    EXPECT_NE(words.find("rows 1-5 (y, row 3 centred on y = 0), cm:   1, 1, 2, 1, 1"), std::string::npos) << words;
    EXPECT_NE(words.find("source: photons of 0.01 MeV total energy, along +z, from (0, 0, 0) cm in region 14."),
              std::string::npos)
        << words;
    EXPECT_FALSE(fs::exists("vaskjob.out"));
    EXPECT_FALSE(fs::exists("vaskslab.dat"));
    // The positional form of cyldet, with a ring of its own medium.
    std::string par = read_file(ROOT + "/examples/cyl-ge-1332/vaskcylind.dat");
    write_file("vaskcylind.dat", par);
    ASSERT_EQ(run(CYLDET + " --describe > words.txt 2> stderr.txt"), 0) << read_file("stderr.txt");
    EXPECT_NE(read_file("words.txt").find("radius 3 cm (diameter 6 cm), length 5 cm"), std::string::npos)
        << read_file("words.txt");
    // A parameter out of range is reported as a run would report it.
    write_file("run.toml", edit(FAST_SLAB, "histories", "histories = 10"));
    EXPECT_EQ(run(SLABDET + " --config run.toml --describe > words.txt 2> stderr.txt"), 1);
    EXPECT_NE(read_file("stderr.txt").find("RUN DESCRIPTION KEY run.histories (NCASE) IS 10"), std::string::npos);
    // The source and physics keys are described too (the Co-60 example, Rayleigh from the
    // command line).
    ASSERT_EQ(run(CYLDET + " --config " + ROOT + "/examples/cyl-nai-co60/run.toml --rayleigh=NAI --describe > words.txt "
                  "2> stderr.txt"),
              0)
        << read_file("stderr.txt");
    const std::string co60 = read_file("words.txt");
    EXPECT_NE(co60.find("lines (MeV, intensity): 1.173228 (0.9985), 1.332492 (0.999826); all in every history"),
              std::string::npos)
        << co60;
    EXPECT_NE(co60.find("an isotropic point source at (0, 0, -10) cm outside the detector"), std::string::npos) << co60;
    EXPECT_NE(co60.find("physics: Rayleigh scattering in the regions of NAI."), std::string::npos) << co60;
}

// Paths and counts: -C, --data, --output-dir, --histories.
TEST(RunOptions, WorkdirDataOutputDirAndHistories) {
    testsupport::Scratch scratch;
    fs::create_directory("job");
    write_file("job/run.toml", FAST_SLAB);
    write_file("fixture.xse", read_file(FIXDATA));
    ASSERT_EQ(run(SLABDET + " -C job --config run.toml --data ../fixture.xse --output-dir out --histories 100 2> stderr.txt"),
              0)
        << read_file("stderr.txt");
    for (const char* f : {"vaskjob.out", "vordata.out", "vaskjob.dummy", "vaskslab.dat", "results.json", "spectrum.csv"})
        EXPECT_TRUE(fs::exists(std::string("job/out/") + f)) << f;
    EXPECT_FALSE(fs::exists("job/vaskjob.out"));
    EXPECT_NE(read_file("job/out/vaskjob.out").find("1       100 CASES COMPLETED"), std::string::npos);
    // --histories on a positional run; out of range, named by the option.
    write_file("vaskjob.xse", read_file(FIXDATA));
    write_file("vaskslab.dat", read_file("job/out/vaskslab.dat"));
    EXPECT_EQ(run(SLABDET + " --histories 49 2> stderr.txt"), 1);
    EXPECT_NE(read_file("stderr.txt").find("STOPPED IN SLABDET: OPTION --histories (NCASE) IS 49; ALLOWED: FROM 50"),
              std::string::npos)
        << read_file("stderr.txt");
    EXPECT_EQ(run(SLABDET + " -C no-such-folder 2> stderr.txt"), 1);
    EXPECT_NE(read_file("stderr.txt").find("--workdir no-such-folder"), std::string::npos);
    EXPECT_EQ(run(SLABDET + " --data missing.xse 2> stderr.txt"), 2) << "a missing data file is an I/O error";
    EXPECT_NE(read_file("stderr.txt").find("missing.xse"), std::string::npos) << read_file("stderr.txt");
}

// results.json and spectrum.csv against the listing of the same run.
void expect_results_match_listing(const std::string& prog, const std::string& ph_header) {
    const std::string listing = read_file("vaskjob.out");
    const nlohmann::json j = nlohmann::json::parse(read_file("results.json"));
    EXPECT_EQ(j["schema_version"], 2);
    EXPECT_EQ(j["program"], prog);
    EXPECT_EQ(j["histories"]["completed"], 500);
    EXPECT_EQ(j["inputs"]["parameters"][1], 500.0);
    double m, e;
    ASSERT_TRUE(testsupport::efficiency(listing, " Peak efficiency", m, e));
    EXPECT_NEAR(j["efficiencies"]["peak"]["fraction"].get<double>() * 100, m, 1e-4 * m);
    EXPECT_NEAR(j["efficiencies"]["peak"]["error"].get<double>() * 100, e, 1e-4 * e);
    ASSERT_TRUE(testsupport::efficiency(listing, " Total efficiency", m, e));
    EXPECT_NEAR(j["efficiencies"]["total"]["fraction"].get<double>() * 100, m, 1e-4 * m);
    EXPECT_NEAR(j["energy_balance"]["total_fraction"].get<double>(), testsupport::total_fraction(listing), 1e-6);
    // The media with their densities as the listing shows them (NAI first).
    std::smatch rho;
    ASSERT_TRUE(std::regex_search(listing, rho, std::regex(" NAI *\n      RHO=\\s*(\\S+)")));
    EXPECT_NEAR(j["inputs"]["media"][0]["density_g_cm3"].get<double>(), num(rho[1]), 1e-6);
    // Every listed pulse-height bin: edge, counts and error to the listing's five digits.
    const auto rows = testsupport::lines_after(listing, ph_header, true);
    const auto& ph = j["pulse_height"];
    ASSERT_GE(ph["counts"].size(), rows.size());
    ASSERT_EQ(ph["edges_mev"].size(), ph["counts"].size() + 1);
    int nonzero = 0;
    for (size_t n = 0; n < rows.size(); ++n) {
        const double edge = num(rows[n].substr(0, 10)), c = num(rows[n].substr(10, 15)), ce = num(rows[n].substr(25));
        EXPECT_NEAR(ph["edges_mev"][n + 1].get<double>(), edge, 1e-4 * edge) << rows[n];
        EXPECT_NEAR(ph["counts"][n].get<double>(), c, 1e-4 * c + 1e-9) << rows[n];
        EXPECT_NEAR(ph["errors"][n].get<double>(), ce, 1e-4 * ce + 1e-9) << rows[n];
        nonzero += c > 0;
    }
    EXPECT_GT(nonzero, 3) << "a spectrum to compare";
    // The CSV: a comment line with the units, the column names, then the same bins as the
    // JSON in counts of the histories run (500 = NCASE here: the same counts as the listing's).
    const auto csv = lines_of(read_file("spectrum.csv"));
    ASSERT_GE(csv.size(), ph["counts"].size() + 2);
    EXPECT_EQ(csv[0].rfind("# " + prog + ": bins of ", 0), 0u) << csv[0];
    EXPECT_EQ(csv[1].rfind("e_low_mev,e_high_mev,counts,counts_error,", 0), 0u) << csv[1];
    for (size_t n = 2; n < ph["counts"].size() + 2; ++n) {
        double lo, hi, ce;
        long long c;
        ASSERT_EQ(std::sscanf(csv[n].c_str(), "%lf,%lf,%lld,%lf", &lo, &hi, &c, &ce), 4) << csv[n];
        EXPECT_EQ(hi, ph["edges_mev"][n - 1].get<double>());
        EXPECT_EQ(lo, ph["edges_mev"][n - 2].get<double>());
        EXPECT_NEAR(double(c), ph["counts"][n - 2].get<double>(), 1e-4) << csv[n];
        EXPECT_EQ(c, ph["run_counts"][n - 2].get<long long>());
        EXPECT_NEAR(ce, ph["errors"][n - 2].get<double>(), 1e-6 * ce + 1e-9) << csv[n];
    }
    // The crossing spectra, one value per listed bin.
    std::vector<std::string> spc;
    for (const std::string& l : testsupport::lines_after(listing, " Upper energy             Gamma                   Electron               Positron"))
        if (l.find(" MeV--") != std::string::npos) spc.push_back(l);
    ASSERT_FALSE(spc.empty());
    ASSERT_EQ(j["crossing_spectra"]["photons"]["values"].size(), spc.size());
    const double g = num(spc[spc.size() / 2].substr(16, 12));
    EXPECT_NEAR(j["crossing_spectra"]["photons"]["values"][spc.size() / 2].get<double>(), g, 1e-4 * std::fabs(g) + 1e-9);
}

TEST(ResultsFiles, SlabdetResultsAgreeWithTheListing) {
    testsupport::Scratch scratch;
    write_file("run.toml", FAST_SLAB);
    write_file("vaskjob.xse", read_file(FIXDATA));
    ASSERT_EQ(run(SLABDET + " --config run.toml 2> stderr.txt"), 0) << read_file("stderr.txt");
    expect_results_match_listing("slabdet", " E (MeV )   intensity  +- error (counts) ");
    const nlohmann::json j = nlohmann::json::parse(read_file("results.json"));
    EXPECT_EQ(j["inputs"]["run_description"], "run.toml");
    EXPECT_EQ(j["inputs"]["source"]["region"], 14);
    EXPECT_EQ(j["energy_balance"]["regions"].size(), 106u);
    EXPECT_EQ(j["generator"]["name"], "mcg");
    EXPECT_GT(j["generator"]["draws"].get<double>(), 500 * 3);
    EXPECT_EQ(j["inputs"]["compton"], "bound");
}

// The Compton model from the run description (physics.compton), overridden by --compton; the
// listing and results.json name the model that ran.
TEST(ResultsFiles, ComptonModelFromTheRunDescriptionOrTheOption) {
    testsupport::Scratch scratch;
    write_file("run.toml", edit(FAST_SLAB, "histories", "histories = 100\n[physics]\ncompton = \"free\""));
    write_file("vaskjob.xse", read_file(FIXDATA));
    ASSERT_EQ(run(SLABDET + " --config run.toml 2> stderr.txt"), 0) << read_file("stderr.txt");
    EXPECT_EQ(nlohmann::json::parse(read_file("results.json"))["inputs"]["compton"], "free");
    EXPECT_EQ(read_file("vaskjob.out").find("COMPTON SCATTERING"), std::string::npos);
    ASSERT_EQ(run(SLABDET + " --config run.toml --compton doppler 2> stderr.txt"), 0) << read_file("stderr.txt");
    EXPECT_EQ(nlohmann::json::parse(read_file("results.json"))["inputs"]["compton"], "doppler");
    EXPECT_NE(read_file("vaskjob.out").find("\n COMPTON SCATTERING: BOUND ELECTRONS, DOPPLER-BROADENED"), std::string::npos);
}

TEST(ResultsFiles, CyldetResultsAgreeWithTheListing) {
    testsupport::Scratch scratch;
    std::string text = read_file(ROOT + "/examples/cyl-ge-1332/run.toml");
    text = edit(text, "energy", "energy = 0.02");
    text = edit(text, "bin_width", "bin_width = 0.0005");
    text = edit(text, "list_up_to", "list_up_to = 0.021");
    text = edit(text, "histories", "histories = 500");
    text = edit(text, "resolution", "resolution = 10.0");
    write_file("run.toml", text);
    write_file("vaskjob.xse", read_file(FIXDATA));
    ASSERT_EQ(run(CYLDET + " --config run.toml 2> stderr.txt"), 0) << read_file("stderr.txt");
    expect_results_match_listing("cyldet", " E (MeV )  .intensity  .+- error  (counts) ");
    EXPECT_EQ(nlohmann::json::parse(read_file("results.json"))["energy_balance"]["regions"].size(), 43u);
}

// The spectrum's bins end below the source energy: the run warns on standard error and in
// the listing, and goes on. A run whose bins cover the energy does not warn.
TEST(RunWarnings, BinsEndingBelowTheSourceEnergy) {
    testsupport::Scratch scratch;
    write_file("vaskjob.xse", read_file(FIXDATA));
    write_file("run.toml", edit(FAST_SLAB, "bin_width", "bin_width = 0.0000005"));
    ASSERT_EQ(run(SLABDET + " --config run.toml 2> stderr.txt"), 0) << read_file("stderr.txt");
    const std::string want = "WARNING IN SLABDET: THE 10000 BINS OF 5E-07 MEV END AT 0.005 MEV, BELOW THE 0.01 MEV A "
                             "HISTORY CAN DEPOSIT: THE FULL-ENERGY PEAK LIES OUTSIDE THE SPECTRUM";
    EXPECT_NE(read_file("stderr.txt").find(want), std::string::npos) << read_file("stderr.txt");
    EXPECT_NE(read_file("vaskjob.out").find("\n " + want), std::string::npos);
    write_file("run.toml", FAST_SLAB);
    ASSERT_EQ(run(SLABDET + " --config run.toml 2> stderr.txt"), 0);
    EXPECT_EQ(read_file("stderr.txt").find("WARNING"), std::string::npos);
    EXPECT_EQ(read_file("vaskjob.out").find("WARNING"), std::string::npos);
}

// A start in a region that discards particles is refused before any history: exit 1, and
// no results file that looks complete (an earlier run's is removed).
TEST(RunWarnings, StartOutsideTheCellsIsRefused) {
    testsupport::Scratch scratch;
    write_file("vaskjob.xse", read_file(FIXDATA));
    write_file("results.json", "{\"from\": \"an earlier run\"}");
    std::vector<double> p = numbers_of(read_file(ROOT + "/tests/fixtures/cyl_basic.dat"));
    p[64] = 42; // IRI: the vacuum behind the last slab
    std::ostringstream s;
    for (double v : p) s << v << "\n";
    write_file("vaskcylind.dat", s.str());
    EXPECT_EQ(run(CYLDET + " 2> stderr.txt"), 1);
    EXPECT_NE(read_file("stderr.txt").find("RUN PARAMETER 65 (IRI) IS 42; ALLOWED: A CELL OF THE DETECTOR, 2 TO 41"),
              std::string::npos)
        << read_file("stderr.txt");
    EXPECT_FALSE(fs::exists("results.json"));
}

} // namespace

namespace {

// The efficiencies of results.json of the run in the current folder, as fractions.
struct Effs {
    double peak, total, fe, fe_err, window = -1, sigma = -1;
};
Effs effs() {
    const nlohmann::json e = nlohmann::json::parse(read_file("results.json"))["efficiencies"];
    Effs r{e["peak"]["fraction"], e["total"]["fraction"], e["full_energy"]["fraction"], e["full_energy"]["error"]};
    if (e.contains("window")) {
        r.window = e["window"]["fraction"];
        r.sigma = e["window"]["sigma_mev"];
    }
    return r;
}

// Without broadening the peak, full-energy and window counts are the same histories.
TEST(Efficiencies, WithoutBroadeningPeakAndFullEnergyAgree) {
    testsupport::Scratch scratch;
    write_file("vaskjob.xse", read_file(ROOT + "/data/vaskjob.xse"));
    write_file("run.toml", edit(FAST_SLAB, "resolution", "resolution = 0.0"));
    ASSERT_EQ(run(SLABDET + " --config run.toml 2> stderr.txt"), 0) << read_file("stderr.txt");
    const Effs r = effs();
    EXPECT_GT(r.fe, 0.5);
    EXPECT_EQ(r.peak, r.fe);
    EXPECT_EQ(r.window, -1) << "no window without broadening";
    const std::string listing = read_file("vaskjob.out");
    double m, e, pm, pe;
    ASSERT_TRUE(testsupport::efficiency(listing, " Full-energy efficiency", m, e));
    ASSERT_TRUE(testsupport::efficiency(listing, " Peak efficiency", pm, pe));
    EXPECT_EQ(m, pm);
    EXPECT_EQ(e, pe);
    EXPECT_EQ(listing.find(" Window efficiency"), std::string::npos);
}

// The bundled data. 10 keV photons in NaI (below the iodine K edge: no escape line) deposit all their energy
// or almost none, so nothing lies near the peak but the peak: the window EI +- 3 sigma holds
// the Gaussian's share 0.9973 of the full-energy histories, while the peak record (broadened
// deposit >= 0.999 EI) holds about half of them. The same with the FWHM model of --fwhm.
TEST(Efficiencies, WindowHoldsTheGaussianShareOfTheFullEnergyPeak) {
    testsupport::Scratch scratch;
    write_file("vaskjob.xse", read_file(ROOT + "/data/vaskjob.xse"));
    const int N = 5000;
    write_file("run.toml", edit(edit(FAST_SLAB, "resolution", "resolution = 1.0"), "histories",
                                "histories = " + std::to_string(N)));
    for (const std::string opt : {"", " --fwhm 1e-6,0,0"}) {
        SCOPED_TRACE(opt);
        ASSERT_EQ(run(SLABDET + " --config run.toml" + opt + " 2> stderr.txt"), 0) << read_file("stderr.txt");
        const Effs r = effs();
        const double sigma = opt.empty() ? 1.0 * double(0.00346227f) * std::sqrt(double(0.01f)) : 1e-3 / 2.3548200450309493;
        EXPECT_NEAR(r.sigma, sigma, 1e-12);
        // Full-energy histories broadened out of the window: binomial, p = 1 - 0.99730.
        const double out = (r.fe - r.window) * N, mu = 0.0026998 * r.fe * N;
        EXPECT_GT(r.fe, 0.5);
        EXPECT_NEAR(out, mu, 4.0 * std::sqrt(mu) + 1.0) << "full-energy " << r.fe << ", window " << r.window;
        // About half of the peak lies below 0.999 EI (0.999 EI is 0.03 sigma below EI).
        EXPECT_NEAR(r.peak / r.fe, 0.5, 0.06);
        double m, e;
        ASSERT_TRUE(testsupport::efficiency(read_file("vaskjob.out"), " Window efficiency", m, e));
        EXPECT_NEAR(m, 100 * r.window, 1e-4 * m);
    }
}

} // namespace
