// gdmldet through whole runs in scratch folders: the bad inputs it refuses before anything is
// written (each message names the file and the item), --describe and --check-overlaps, the
// media matched by name, NIST name, auxiliary medium and density, the same bytes for any
// number of workers, the energy balance, and the agreement with cyldet on the same NaI
// cylinder (another geometry code, the same physics).
#include "gdmlfix.h"
#include "listing.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <regex>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using testsupport::gdml_run;
using testsupport::gdml_text;
using testsupport::read_file;
using testsupport::run;
using testsupport::write_file;

const std::string ROOT = SOURCE_DIR;
const std::string GDMLDET = std::string(BINARY_DIR) + "/gdml/gdmldet";
const std::string CYLDET = std::string(BINARY_DIR) + "/cylinder/cyldet";
const std::string FIXDATA = ROOT + "/tests/fixtures/twelve.xse";
const std::string DATA = ROOT + "/data/vaskjob.xse";

const std::string WORLD = R"(<box name="WorldBox" x="60" y="60" z="60" lunit="cm"/>)";

// A 3" x 3" NaI crystal in an aluminium can 1 mm thick, with a reflector volume of the
// auxiliary medium AL between them, in a world of vacuum by density.
std::string can_gdml(const std::string &crystal_material = "NaI") {
    return gdml_text(WORLD + R"(<tube name="CanS" rmax="4.01" z="7.92" deltaphi="360" aunit="deg" lunit="cm"/>
<tube name="ReflS" rmax="3.91" z="7.72" deltaphi="360" aunit="deg" lunit="cm"/>
<tube name="CrystalS" rmax="3.81" z="7.62" deltaphi="360" aunit="deg" lunit="cm"/>)",
                     R"(<volume name="Crystal"><materialref ref=")" + crystal_material +
                         R"("/><solidref ref="CrystalS"/></volume>
<volume name="Reflector"><materialref ref="G4_WATER"/><solidref ref="ReflS"/>
  <physvol name="CrystalPV"><volumeref ref="Crystal"/></physvol>
  <auxiliary auxtype="medium" auxvalue="al"/></volume>
<volume name="Can"><materialref ref="G4_Al"/><solidref ref="CanS"/>
  <physvol name="ReflPV"><volumeref ref="Reflector"/></physvol></volume>
<volume name="World"><materialref ref="Space"/><solidref ref="WorldBox"/>
  <physvol name="CanPV"><volumeref ref="Can"/><position name="p" x="0" y="0" z="3.96" unit="cm"/></physvol></volume>)");
}

const std::string POINT = "particle = \"photon\"\nenergy = 0.662\npoint_source = [0.0, 0.0, -10.0]\n";

bool wrote_nothing() {
    for (const char *f : {"vaskjob.out", "vordata.out", "results.json", "spectrum.csv", "vaskgdml.dat",
                          "vaskjob.out.partial"})
        if (fs::exists(f)) return false;
    return true;
}

struct Bad {
    const char *name;
    std::string gdml;   // the GDML file's text ("" : none written)
    std::string config; // the run description
    const char *message;
};

class GdmlBadInput : public ::testing::TestWithParam<Bad> {};

TEST_P(GdmlBadInput, StopsBeforeWritingAndNamesTheItem) {
    const Bad &b = GetParam();
    testsupport::Scratch scratch;
    if (!b.gdml.empty()) write_file("det.gdml", b.gdml);
    write_file("run.toml", b.config);
    EXPECT_EQ(run(GDMLDET + " --config run.toml --data " + FIXDATA + " > out.txt 2> stderr.txt"), 1);
    const std::string err = read_file("stderr.txt");
    EXPECT_TRUE(std::regex_search(err, std::regex(b.message))) << err;
    EXPECT_TRUE(wrote_nothing());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, GdmlBadInput,
    ::testing::Values(
        Bad{"MissingFile", "", gdml_run("det.gdml", "[\"Crystal\"]", POINT, 100), "det.gdml: cannot read the GDML file"},
        Bad{"Malformed", can_gdml().substr(0, 700), gdml_run("det.gdml", "[\"Crystal\"]", POINT, 100),
            "det.gdml: not a GDML file VecGeom can read"},
        Bad{"UnknownDetectorVolume", can_gdml(), gdml_run("det.gdml", "[\"Crystl\"]", POINT, 100),
            "det.gdml: detector volume 'Crystl' is no volume of the geometry \\(its logical volumes: Can, Crystal, "
            "Reflector, World\\)"},
        Bad{"UnmatchedMaterial", testsupport::gdml_text("", "").empty() ? "" : [] {
                std::string g = can_gdml("Unobtainium");
                g.replace(g.find("<material name=\"Space\""), 0,
                          "<material name=\"Unobtainium\" state=\"solid\"><D value=\"5\"/><fraction n=\"1\" "
                          "ref=\"I_e\"/></material>\n    ");
                return g;
            }(),
            gdml_run("det.gdml", "[\"Crystal\"]", POINT, 100),
            "det.gdml: volume 'Crystal' \\(World/CanPV/ReflPV/CrystalPV\\): material 'Unobtainium' matches no medium "
            "of the data file's media \\(VACUUM, NAI, SI, GE, .*CDTE\\)"},
        Bad{"PointSourceOutsideTheWorld", can_gdml(),
            gdml_run("det.gdml", "[\"Crystal\"]", "particle = \"photon\"\nenergy = 0.662\npoint_source = [0.0, 0.0, -500.0]\n",
                     100),
            "run.toml:[0-9]+: source.point_source: the point source lies outside the world volume of det.gdml"},
        Bad{"UnknownSourceVolume", can_gdml(),
            gdml_run("det.gdml", "[\"Crystal\"]", "particle = \"photon\"\nenergy = 0.662\nvolume = \"Water\"\n", 100),
            "det.gdml: source volume 'Water' is no volume of the geometry"},
        Bad{"VacuumDetector", can_gdml("Space"), gdml_run("det.gdml", "[\"Crystal\"]", POINT, 100),
            "detector volume 'Crystal' is vacuum"},
        Bad{"NoGeometryKey", can_gdml(), "[source]\n" + POINT + "[detector]\nvolumes = [\"Crystal\"]\n[scoring]\nbin_width = 0.001\nlist_up_to = 1\n[run]\nhistories = 100\n",
            "run.toml: geometry.gdml: missing key"}),
    [](const ::testing::TestParamInfo<Bad>& i) { return std::string(i.param.name); });

TEST(Gdmldet, NeedsARunDescription) {
    testsupport::Scratch scratch;
    EXPECT_EQ(run(GDMLDET + " --data " + FIXDATA + " 2> stderr.txt"), 1);
    EXPECT_NE(read_file("stderr.txt").find("a run needs its run description: --config FILE"),
              std::string::npos);
    EXPECT_TRUE(wrote_nothing());
}

// --describe names every region with its volume, material and medium, and how the medium
// was matched; nothing is written.
TEST(Gdmldet, DescribeListsRegionsMediaDetectorsAndSource) {
    testsupport::Scratch scratch;
    write_file("det.gdml", can_gdml());
    write_file("run.toml", gdml_run("det.gdml", "[\"Crystal\"]", POINT, 100));
    ASSERT_EQ(run(GDMLDET + " --config run.toml --data " + FIXDATA + " --describe > words.txt 2> stderr.txt"),
              0)
        << read_file("stderr.txt");
    const std::string w = read_file("words.txt");
    for (const char *s :
         {"4 regions, one for each placed-volume instance, and region 5 beyond the world",
          "region 1: World (volume World), material Space -> VACUUM (vacuum by density)",
          "region 2: World/CanPV (volume Can), material G4_Al -> AL (material name)",
          "region 3: World/CanPV/ReflPV (volume Reflector), material G4_WATER -> AL (auxiliary medium)",
          "region 4: World/CanPV/ReflPV/CrystalPV (volume Crystal), material NaI -> NAI (material name), "
          "DETECTOR",
          "detector volumes: Crystal", "an isotropic point source at (0, 0, -10) cm"})
        EXPECT_NE(w.find(s), std::string::npos) << s << "\n" << w;
    EXPECT_TRUE(wrote_nothing());
}

// Geant4's NIST names match the built-in media.
TEST(Gdmldet, NistMaterialNamesMatchTheBuiltInMedia) {
    testsupport::Scratch scratch;
    std::string g = can_gdml("G4_SODIUM_IODIDE");
    g.replace(g.find("<material name=\"Space\""), 0,
              "<material name=\"G4_SODIUM_IODIDE\" state=\"solid\"><D value=\"3.667\"/><composite n=\"1\" "
              "ref=\"Na_e\"/><composite n=\"1\" ref=\"I_e\"/></material>\n    ");
    write_file("det.gdml", g);
    write_file("run.toml", gdml_run("det.gdml", "[\"Crystal\"]", POINT, 100));
    ASSERT_EQ(run(GDMLDET + " --config run.toml --data " + FIXDATA + " --describe > words.txt 2> stderr.txt"),
              0)
        << read_file("stderr.txt");
    EXPECT_NE(read_file("words.txt").find("material G4_SODIUM_IODIDE -> NAI (material name), DETECTOR"),
              std::string::npos)
        << read_file("words.txt");
}

// Two daughters that overlap, and one that reaches out of its mother, are found; the can is
// clean.
TEST(Gdmldet, CheckOverlapsFindsOverlappingVolumes) {
    testsupport::Scratch scratch;
    write_file("run.toml", gdml_run("det.gdml", "[\"A\"]", POINT, 100));
    write_file(
        "det.gdml",
        gdml_text(
            WORLD +
                R"(<box name="BS" x="4" y="4" z="4" lunit="cm"/><box name="MS" x="10" y="10" z="10" lunit="cm"/>)",
            R"(<volume name="A"><materialref ref="NaI"/><solidref ref="BS"/></volume>
<volume name="B"><materialref ref="G4_Al"/><solidref ref="BS"/></volume>
<volume name="M"><materialref ref="G4_WATER"/><solidref ref="MS"/>
  <physvol name="APV"><volumeref ref="A"/></physvol>
  <physvol name="BPV"><volumeref ref="B"/><position name="pb" x="1" y="0" z="0" unit="cm"/></physvol>
  <physvol name="CPV"><volumeref ref="B"/><position name="pc" x="0" y="0" z="4.5" unit="cm"/></physvol></volume>
<volume name="World"><materialref ref="Space"/><solidref ref="WorldBox"/>
  <physvol name="MPV"><volumeref ref="M"/></physvol></volume>)"));
    EXPECT_EQ(
        run(GDMLDET + " --config run.toml --data " + FIXDATA + " --check-overlaps > out.txt 2> stderr.txt"),
        1);
    const std::string err = read_file("stderr.txt");
    EXPECT_NE(err.find("'APV' and 'BPV' (in 'M') overlap"), std::string::npos) << err;
    EXPECT_NE(err.find("'CPV' (in 'M') reaches outside its mother"), std::string::npos) << err;
    EXPECT_TRUE(wrote_nothing());
    write_file("det.gdml", can_gdml());
    write_file("run.toml", gdml_run("det.gdml", "[\"Crystal\"]", POINT, 100));
    EXPECT_EQ(
        run(GDMLDET + " --config run.toml --data " + FIXDATA + " --check-overlaps > out.txt 2> stderr.txt"),
        0)
        << read_file("stderr.txt");
    EXPECT_NE(read_file("out.txt").find("0 overlaps found"), std::string::npos);
}

// The same bytes for one worker and three (the counter-based generator), and the energy
// brought in is accounted for to 1E-5.
TEST(Gdmldet, SameBytesForAnyWorkersAndEnergyBalance) {
    testsupport::Scratch scratch;
    write_file("det.gdml", can_gdml());
    write_file("run.toml", gdml_run("det.gdml", "[\"Crystal\"]", POINT, 500));
    for (const char *j : {"1", "3"})
        ASSERT_EQ(run(GDMLDET + " --config run.toml --data " + FIXDATA + " --jobs " + j + " --output-dir j" +
                      j + " 2> stderr.txt"),
                  0)
            << read_file("stderr.txt");
    for (const char *f : {"vaskjob.out", "vordata.out", "spectrum.csv"})
        EXPECT_EQ(read_file(std::string("j1/") + f), read_file(std::string("j3/") + f)) << f;
    const std::string listing = read_file("j1/vaskjob.out");
    EXPECT_NEAR(testsupport::total_fraction(listing), 1.0, 1E-5);
    EXPECT_NE(listing.find("REGIONS OF THE GDML GEOMETRY"), std::string::npos);
    EXPECT_NE(listing.find("SOLID-ANGLE FRACTION"), std::string::npos);
}

// Two MPI ranks of two workers give the bytes of one process of four: the GDML file travels to
// the other rank with the run description.
TEST(Gdmldet, SameBytesOverMpiRanks) {
#ifndef FROZEN_MPI
    GTEST_SKIP() << "the programs are built without MPI";
#else
    if (run("command -v mpirun > /dev/null") != 0) GTEST_SKIP() << "no mpirun on this machine";
    testsupport::Scratch scratch;
    write_file("det.gdml", can_gdml());
    write_file("run.toml", gdml_run("det.gdml", "[\"Crystal\"]", POINT, 500));
    const std::string mpi =
        std::string("mpirun --oversubscribe -n 2 ") + (geteuid() == 0 ? "--allow-run-as-root " : "");
    ASSERT_EQ(run(mpi + GDMLDET + " --config run.toml --generator philox --data " + FIXDATA +
                  " --jobs 2 --output-dir m > out.txt 2> stderr.txt"),
              0)
        << read_file("stderr.txt");
    ASSERT_EQ(
        run(GDMLDET + " --config run.toml --data " + FIXDATA + " --jobs 4 --output-dir s 2> stderr.txt"), 0)
        << read_file("stderr.txt");
    for (const char *f : {"vaskjob.out", "vordata.out", "spectrum.csv"})
        EXPECT_EQ(read_file(std::string("m/") + f), read_file(std::string("s/") + f)) << f;
#endif
}

// The NaI cylinder of cyldet's example nai-3x3-662 (radius 3.81 cm, 7.62 cm long) on a
// 0.662 MeV pencil beam along its axis, in cyldet and as GDML in gdmldet: the peak and total
// efficiencies agree within 3 combined standard errors. (bench/gdml-vs-cyl runs the same
// comparison at 10^6 histories.)
TEST(Gdmldet, AgreesWithCyldetOnTheSameCylinder) {
    if (!fs::exists(DATA)) GTEST_SKIP() << "no data/vaskjob.xse";
    testsupport::Scratch scratch;
    const std::string N = "3000";
    ASSERT_EQ(run("mkdir -p cyl gd && sed -e 's/^histories.*/histories = " + N +
                  "/' -e 's/^jobs.*/jobs = 4/' " + ROOT + "/examples/nai-3x3-662/run.toml > cyl/run.toml"),
              0);
    ASSERT_EQ(run(CYLDET + " -C cyl --config run.toml --data " + DATA + " 2> stderr.txt"), 0)
        << read_file("stderr.txt");
    write_file(
        "gd/det.gdml",
        gdml_text(WORLD +
                      R"(<tube name="CrystalS" rmax="3.81" z="7.62" deltaphi="360" aunit="deg" lunit="cm"/>)",
                  R"(<volume name="Crystal"><materialref ref="NaI"/><solidref ref="CrystalS"/></volume>
<volume name="World"><materialref ref="Space"/><solidref ref="WorldBox"/>
  <physvol><volumeref ref="Crystal"/><position name="p" x="0" y="0" z="3.81" unit="cm"/></physvol></volume>)"));
    write_file(
        "gd/run.toml",
        gdml_run("det.gdml", "[\"Crystal\"]",
                 "particle = \"photon\"\nenergy = 0.662\nposition = [0.0, 0.0, -1.0]\ndirection = \"beam\"\n",
                 std::stol(N), "bin_width = 0.002\nlist_up_to = 0.8\nresolution = 7.0\n") +
            "jobs = 4\n");
    ASSERT_EQ(run(GDMLDET + " -C gd --config run.toml --data " + DATA + " 2> stderr.txt"), 0)
        << read_file("stderr.txt");
    const std::string lc = read_file("cyl/vaskjob.out"), lg = read_file("gd/vaskjob.out");
    for (const char *label : {" Peak efficiency", " Total efficiency"}) {
        double mc, ec, mg, eg;
        ASSERT_TRUE(testsupport::efficiency(lc, label, mc, ec));
        ASSERT_TRUE(testsupport::efficiency(lg, label, mg, eg));
        EXPECT_NEAR(mg, mc, 3 * std::sqrt(ec * ec + eg * eg)) << label;
    }
    EXPECT_NEAR(testsupport::total_fraction(lg), 1.0, 1E-5);
}

} // namespace
