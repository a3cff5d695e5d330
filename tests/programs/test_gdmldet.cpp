// gdmldet through whole runs in scratch folders: the bad inputs it refuses before anything is
// written (each message names the file and the item), --describe and --check-overlaps, the
// media matched by name, NIST name, auxiliary medium and density, the same bytes for any
// number of workers, the energy balance, and the agreement with cyldet on the same NaI
// cylinder (another geometry code, the same physics), and several detectors named by their
// volumes ([[detector]]) with the logic between them.
#include "gdmlfix.h"
#include "listing.h"
#include "programs.h"
#include "scratch.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using namespace testsupport::paths;

namespace fs = std::filesystem;
using testsupport::gdml_run;
using testsupport::gdml_text;
using testsupport::read_file;
using testsupport::run;
using testsupport::write_file;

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
                          "ref=\"Nosuch_e\"/></material>\n    ");
                return g;
            }(),
            gdml_run("det.gdml", "[\"Crystal\"]", POINT, 100),
            "det.gdml: volume 'Crystal' \\(World/CanPV/ReflPV/CrystalPV\\): material 'Unobtainium': unknown element "
            "'Nosuch_e'"},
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

// Two crystals in one GDML file: a thin silicon slab B in front of a thick one A, an electron
// beam starting in B. Every history deposits in B, so B sees every history that A sees: the
// veto of A by B empties A and A's coincidence with B is every history of A. The same two
// crystals far apart under a 10 keV photon source beside A (absorbed within a fraction of a
// millimetre) never share a history: A's and B's spectra are the same with and without the
// logic and the coincidence is empty.
std::string two_slabs_gdml(double gap) {
    const std::string g = std::to_string(1.02 + gap);
    return gdml_text(WORLD + R"(<box name="BS" x="6" y="6" z="0.02" lunit="cm"/>
<box name="AS" x="6" y="6" z="2" lunit="cm"/>)",
                     R"(<volume name="B"><materialref ref="G4_Al"/><solidref ref="BS"/></volume>
<volume name="A"><materialref ref="G4_Al"/><solidref ref="AS"/></volume>
<volume name="World"><materialref ref="Space"/><solidref ref="WorldBox"/>
  <physvol name="BPV"><volumeref ref="B"/><position name="pb" x="0" y="0" z="0.01" unit="cm"/></physvol>
  <physvol name="APV"><volumeref ref="A"/><position name="pa" x="0" y="0" z=")" + g +
                         R"(" unit="cm"/></physvol></volume>)");
}

const std::string TWO_DETECTORS = R"(
[[detector]]
name = "B"
volumes = ["B"]
resolution = 0.0

[[detector]]
name = "A"
volumes = ["A"]
fwhm = [0.0001, 0.002, 0.0]
)";

const std::string VETO_COINC = R"(
[[veto]]
detector = "A"
by = ["B"]

[[coincidence]]
detectors = ["A", "B"]
)";

nlohmann::json gdml_json(const std::string &dir, const std::string &gdml, const std::string &toml) {
    fs::create_directories(dir);
    write_file(dir + "/det.gdml", gdml);
    write_file(dir + "/run.toml", toml);
    EXPECT_EQ(run("cd " + dir + " && " + GDMLDET + " --config run.toml --data " + FIXDATA +
                  " > out.txt 2> err.txt"),
              0)
        << read_file(dir + "/err.txt");
    return nlohmann::json::parse(read_file(dir + "/results.json"));
}

const nlohmann::json &named(const nlohmann::json &j, const char *name) {
    for (const nlohmann::json &d : j["detectors"])
        if (d["name"] == name) return d;
    ADD_FAILURE() << "no detector " << name;
    return j;
}

TEST(GdmldetDetectors, VetoAndCoincidenceOfTwoCrystals) {
    testsupport::Scratch s;
    const std::string head = "[geometry]\ngdml = \"det.gdml\"\n\n[scoring]\nbin_width = 0.01\nlist_up_to = 1.5\n"
                             "resolution = 5.0\n\n[run]\nhistories = 2000\ngenerator = \"philox\"\njobs = 2\n";
    const nlohmann::json j = gdml_json(
        "veto", two_slabs_gdml(0.0),
        head + "\n[source]\nparticle = \"electron\"\nkinetic_energy = 1.0\nposition = [0.0, 0.0, 0.005]\n"
               "direction = \"beam\"\n" +
            TWO_DETECTORS + VETO_COINC);
    EXPECT_EQ(named(j, "B")["efficiencies"]["total"]["fraction"].get<double>(), 1.0);
    const double tA = named(j, "A")["efficiencies"]["total"]["fraction"].get<double>();
    EXPECT_GT(tA, 0.5);
    EXPECT_EQ(named(j, "A")["regions"], nlohmann::json::array({3}));
    EXPECT_EQ(named(j, "A")["regions_text"], "volume A");
    const nlohmann::json &v = j["detector_logic"][0];
    EXPECT_EQ(v["spectra"][0]["efficiencies"]["total"]["fraction"].get<double>(), 0.0);
    for (const nlohmann::json &c : v["spectra"][0]["pulse_height"]["counts"])
        EXPECT_EQ(c.get<double>(), 0.0);
    EXPECT_EQ(j["detector_logic"][1]["coincidence_rate"]["fraction"].get<double>(), tA);
    // The program's own pulse height sums all detectors' volumes.
    EXPECT_NE(read_file("veto/vaskjob.out").find("Detector volumes: B, A"), std::string::npos);

    // Far apart (20 cm of vacuum), 10 keV photons from a point beside A.
    const std::string far = head + "\n[source]\nparticle = \"photon\"\nenergy = 0.01\n"
                                   "point_source = [0.0, 0.0, 23.0]\n" + TWO_DETECTORS;
    const nlohmann::json plain = gdml_json("plain", two_slabs_gdml(20.0), far);
    const nlohmann::json with = gdml_json("logic", two_slabs_gdml(20.0), far + VETO_COINC);
    for (const char *n : {"A", "B"}) {
        EXPECT_EQ(named(plain, n)["pulse_height"], named(with, n)["pulse_height"]) << n;
        EXPECT_EQ(named(plain, n)["efficiencies"], named(with, n)["efficiencies"]) << n;
    }
    EXPECT_GT(named(with, "A")["efficiencies"]["total"]["fraction"].get<double>(), 0.01);
    EXPECT_EQ(with["detector_logic"][1]["coincidence_rate"]["fraction"].get<double>(), 0.0);
    EXPECT_EQ(with["detector_logic"][0]["spectra"][0]["pulse_height"], named(with, "A")["pulse_height"]);
}

// The faults of the several-detector form name the key.
TEST(GdmldetDetectors, FaultsNameTheKey) {
    testsupport::Scratch s;
    write_file("det.gdml", two_slabs_gdml(0.0));
    const std::string head = "[geometry]\ngdml = \"det.gdml\"\n\n[source]\n" + POINT +
                             "\n[scoring]\nbin_width = 0.01\nlist_up_to = 1.5\n";
    const std::string tail = "\n[run]\nhistories = 10\n";
    const struct {
        const char *what;
        std::string toml;
        const char *message;
    } cases[] = {
        {"unknown volume", head + tail + "[[detector]]\nname = \"A\"\nvolumes = [\"C\"]\n",
         "det.gdml: detector volume 'C' is no volume"},
        {"a volume in two detectors", head + tail + TWO_DETECTORS + "[[detector]]\nname = \"C\"\nvolumes = [\"A\"]\n",
         "detector\\[3\\]\\.volumes: .*belongs to another detector"},
        {"no volumes", head + tail + "[[detector]]\nname = \"A\"\n", "detector\\[1\\]\\.volumes: missing key"},
        {"logic with one detector", head + tail + "[detector]\nvolumes = [\"A\"]\n" + VETO_COINC,
         "veto: the logic entries need \\[\\[detector\\]\\]"},
        {"cells of scoring", head + "[[scoring.detector]]\nname = \"A\"\ncells = [2]\n" + tail +
                                 "[detector]\nvolumes = [\"A\"]\n",
         "scoring\\.detector: .*\\[\\[detector\\]\\] entries \\(with volumes\\)"},
    };
    for (const auto &c : cases) {
        write_file("run.toml", c.toml);
        EXPECT_NE(run(GDMLDET + " --config run.toml --data " + FIXDATA + " > out.txt 2> err.txt"), 0) << c.what;
        EXPECT_TRUE(std::regex_search(read_file("err.txt"), std::regex(c.message)))
            << c.what << ": " << read_file("err.txt");
        EXPECT_TRUE(wrote_nothing()) << c.what;
    }
}

// A GDML material that is no medium of the data file but a named material of the library
// (MgO, the reflector of a NaI can): made through the material cache at set-up, named in the
// listing with where it came from; the run keeps its energy balance.
TEST(GdmldetMaterials, LibraryMaterialMadeAtSetUp) {
    testsupport::Scratch s;
    std::string g = can_gdml();
    g.replace(g.find("<material name=\"G4_WATER\""), 0,
              "<material name=\"MgO\" state=\"solid\"><D value=\"3.58\"/><fraction n=\"1\" ref=\"O_e\"/>"
              "</material>\n");
    g.replace(g.find("<volume name=\"Reflector\"><materialref ref=\"G4_WATER\"/>"),
              std::string("<volume name=\"Reflector\"><materialref ref=\"G4_WATER\"/>").size(),
              "<volume name=\"Reflector\"><materialref ref=\"MgO\"/>");
    g.replace(g.find("<auxiliary auxtype=\"medium\" auxvalue=\"al\"/>"),
              std::string("<auxiliary auxtype=\"medium\" auxvalue=\"al\"/>").size(), "");
    write_file("det.gdml", g);
    write_file("run.toml", gdml_run("det.gdml", "[\"Crystal\"]", POINT, 300));
    ASSERT_EQ(run("SHOWER_MATERIAL_CACHE=$PWD/cache " + GDMLDET + " --config run.toml --data " + FIXDATA +
                  " > out.txt 2> err.txt"),
              0)
        << read_file("err.txt");
    const std::string l = read_file("vaskjob.out");
    EXPECT_NE(l.find(" MEDIA MADE FROM THE MATERIAL LIBRARY: MGO"), std::string::npos);
    EXPECT_NE(l.find("World/CanPV/ReflPV (Reflector, MgO, material library (MGO))"), std::string::npos) << l;
    EXPECT_NEAR(testsupport::total_fraction(l), 1.0, 1E-5);
    const nlohmann::json made = nlohmann::json::parse(read_file("results.json"))["inputs"]["geometry"]["media_made"];
    ASSERT_EQ(made.size(), 1u) << made;
    EXPECT_EQ(made[0]["medium"], "MGO");
    EXPECT_EQ(made[0]["from"], "material library");
    EXPECT_EQ(made[0]["materials"], nlohmann::json::array({"MgO"}));
    // The same material under a name of neither the data file nor the library: made from its
    // composition in the GDML file (oxygen alone, as the fixture's "MgO" holds).
    write_file("det.gdml", std::regex_replace(g, std::regex("\"MgO\""), "\"Unobtainium\""));
    ASSERT_EQ(run("SHOWER_MATERIAL_CACHE=$PWD/cache " + GDMLDET + " --config run.toml --data " + FIXDATA +
                  " > out.txt 2> err.txt"),
              0)
        << read_file("err.txt");
    EXPECT_NE(read_file("vaskjob.out").find("World/CanPV/ReflPV (Reflector, Unobtainium, GDML composition (UNOBTAINIUM))"),
              std::string::npos);
}

// Materials of their own composition (tests/fixtures/compositions.gdml): borated polyethylene
// by mass fractions (boron by its isotopes, carbon by its NIST name), Lu2SiO5 by atom counts, a
// glass as a mixture of two materials and the same glass flattened by hand. Each gets a medium
// made at set-up through the material cache, named in the listing and results.json with where
// it came from; the mixture's section is the flattened one's, byte for byte; a second run takes
// the same entries, a change of density or of a fraction makes a new one.
const std::string COMPOSED = ROOT + "/tests/fixtures/compositions.gdml";
const std::string FAR_POINT = "particle = \"photon\"\nenergy = 0.662\npoint_source = [0.0, 0.0, -20.0]\n";

// The fixture with each (from, to) replaced (each FROM must be there).
std::string composed_variant(const std::vector<std::pair<std::string, std::string>> &edits) {
    std::string g = read_file(COMPOSED);
    for (const auto &[from, to] : edits) {
        const size_t at = g.find(from);
        if (at == std::string::npos) ADD_FAILURE() << "no '" << from << "' in the fixture";
        else g.replace(at, from.size(), to);
    }
    return g;
}

// The cache entries (m-*.xse) of the scratch folder's cache, sorted.
std::vector<std::string> entries() {
    std::vector<std::string> v;
    if (fs::is_directory("cache"))
        for (const auto &e : fs::directory_iterator("cache"))
            if (e.path().filename().string().rfind("m-", 0) == 0) v.push_back(e.path().string());
    std::sort(v.begin(), v.end());
    return v;
}
// The section of the entry labelled NAME, from the line after its label on.
std::string section_of(const std::string &name) {
    for (const std::string &e : entries()) {
        const std::string t = read_file(e);
        const size_t a = t.find(" MEDIUM=" + name + " ");
        if (a != std::string::npos) return t.substr(t.find('\n', a) + 1);
    }
    return std::string();
}

TEST(GdmldetMaterials, CompositionsMadeAtSetUp) {
    testsupport::Scratch s;
    const std::string cmd = "SHOWER_MATERIAL_CACHE=$PWD/cache " + GDMLDET + " --config run.toml --data " + FIXDATA +
                            " > out.txt 2> err.txt";
    write_file("det.gdml", read_file(COMPOSED));
    write_file("run.toml", gdml_run("det.gdml", "[\"Crystal\"]", FAR_POINT, 2000));
    ASSERT_EQ(run(cmd), 0) << read_file("err.txt");
    const std::string l = read_file("vaskjob.out"), v1 = read_file("vordata.out");
    EXPECT_NE(l.find(" MEDIA MADE FROM THEIR COMPOSITIONS: BORATEDPE: GDML composition (det.gdml, BoratedPE); "
                     "LU2SIO5: GDML composition (det.gdml, Lu2SiO5); GLASSMIX: GDML composition (det.gdml, GlassMix); "
                     "GLASSFLAT: GDML composition (det.gdml, GlassFlat)\n DATA FILE OF THE RUN: "),
              std::string::npos)
        << l;
    EXPECT_EQ(l.find("MATERIAL LIBRARY"), std::string::npos);
    EXPECT_NE(l.find("World/ShieldPV/CrystalPV (Crystal, Lu2SiO5, GDML composition (LU2SIO5)) DETECTOR"),
              std::string::npos);
    EXPECT_NEAR(testsupport::total_fraction(l), 1.0, 1E-5);
    const nlohmann::json made = nlohmann::json::parse(read_file("results.json"))["inputs"]["geometry"]["media_made"];
    ASSERT_EQ(made.size(), 4u) << made;
    EXPECT_EQ(made[0]["medium"], "BORATEDPE");
    EXPECT_EQ(made[0]["from"], "GDML composition (det.gdml, BoratedPE)");
    EXPECT_EQ(made[0]["materials"], nlohmann::json::array({"BoratedPE"}));
    EXPECT_DOUBLE_EQ(made[0]["density_g_cm3"].get<double>(), 1.04) << "the density through its constant";
    // the mass fractions as given (Z ascending: H, B, C, O); boron's weight from its isotopes
    const double w[4] = {0.116, 0.050, 0.612, 0.222};
    const int z[4] = {1, 5, 6, 8};
    ASSERT_EQ(made[0]["elements"].size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(made[0]["elements"][i]["Z"], z[i]);
        EXPECT_NEAR(made[0]["elements"][i]["mass_fraction"].get<double>(), w[i], 1E-12);
    }
    EXPECT_NEAR(made[0]["elements"][1]["atomic_weight"].get<double>(), 0.199 * 10.0129 + 0.801 * 11.0093, 1E-9);
    // Lu2SiO5 by atom counts: its mass fractions from the atomic weights of the data file
    const nlohmann::json &lso = made[1]["elements"];
    ASSERT_EQ(lso.size(), 3u);
    double mass = 0;
    const double n[3] = {5, 1, 2}; // O, Si, Lu
    for (int i = 0; i < 3; ++i) mass += n[i] * lso[i]["atomic_weight"].get<double>();
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(lso[i]["mass_fraction"].get<double>(), n[i] * lso[i]["atomic_weight"].get<double>() / mass, 1E-12);
    EXPECT_EQ(lso[2]["Z"], 71);
    // the mixture of two materials is the flattened glass, byte for byte
    ASSERT_FALSE(section_of("GLASSMIX").empty());
    EXPECT_TRUE(section_of("GLASSMIX") == section_of("GLASSFLAT"));

    // A second run: the same entries, untouched, and the same spectrum.
    const std::vector<std::string> e1 = entries();
    ASSERT_EQ(e1.size(), 4u);
    std::vector<std::string> t1;
    for (const std::string &e : e1) t1.push_back(read_file(e));
    ASSERT_EQ(run(cmd), 0) << read_file("err.txt");
    EXPECT_EQ(entries(), e1);
    for (size_t i = 0; i < e1.size(); ++i) EXPECT_EQ(read_file(e1[i]), t1[i]);
    EXPECT_EQ(read_file("vordata.out"), v1);
    // Another density of the crystal, then another fraction of the shield: one new entry each.
    write_file("det.gdml", composed_variant({{"<D value=\"7.4\"/>", "<D value=\"7.1\"/>"}}));
    ASSERT_EQ(run(cmd), 0) << read_file("err.txt");
    EXPECT_EQ(entries().size(), 5u);
    write_file("det.gdml", composed_variant({{"n=\"0.116\" ref=\"H_e\"", "n=\"0.106\" ref=\"H_e\""},
                                             {"n=\"0.222\" ref=\"O_e\"", "n=\"0.232\" ref=\"O_e\""}}));
    ASSERT_EQ(run(cmd), 0) << read_file("err.txt");
    EXPECT_EQ(entries().size(), 6u);
    // A name that is the library's once made valid (a blank to '-') is made unique.
    write_file("det.gdml", std::regex_replace(read_file(COMPOSED), std::regex("\"GlassFlat\""), "\"Stainless Steel\""));
    ASSERT_EQ(run(cmd), 0) << read_file("err.txt");
    EXPECT_NE(read_file("vaskjob.out").find("World/FlatPV (PlateFlat, Stainless Steel, GDML composition (STAINLESS-STEEL-2))"),
              std::string::npos);
    // A data file that has a medium of a made name (its section, not the composition's, would
    // be read): the run stops, naming the volume, the material and the data file.
    std::string data = read_file(FIXDATA);
    data.replace(data.find(" MEDIUM=FE" + std::string(22, ' ')), 32, " MEDIUM=LU2SIO5" + std::string(17, ' '));
    write_file("own.xse", data);
    write_file("det.gdml", read_file(COMPOSED));
    ASSERT_EQ(run("rm -f vaskjob.out results.json vordata.out spectrum.csv vaskgdml.dat"), 0);
    EXPECT_EQ(run("SHOWER_MATERIAL_CACHE=$PWD/cache " + GDMLDET + " --config run.toml --data own.xse > out.txt 2> err.txt"), 1);
    EXPECT_NE(read_file("err.txt").find("det.gdml: volume 'Crystal' (World/ShieldPV/CrystalPV): material 'Lu2SiO5': its "
                                        "medium name LU2SIO5 is a medium of the data file own.xse"),
              std::string::npos)
        << read_file("err.txt");
    EXPECT_TRUE(wrote_nothing());
}

// A medium that cannot be made once the description is read (here the cache folder cannot be
// made: its parent is a file): the run stops with the cache's message and leaves no file, not
// even the positional file of the run description.
TEST(GdmldetMaterials, CompositionThatCannotBeWrittenLeavesNoFile) {
    testsupport::Scratch s;
    write_file("det.gdml", read_file(COMPOSED));
    write_file("run.toml", gdml_run("det.gdml", "[\"Crystal\"]", FAR_POINT, 200));
    write_file("plain", "a file, not a folder\n");
    EXPECT_NE(run("SHOWER_MATERIAL_CACHE=$PWD/plain/cache " + GDMLDET + " --config run.toml --data " + FIXDATA +
                  " > out.txt 2> err.txt"),
              0);
    EXPECT_NE(read_file("err.txt").find("plain/cache"), std::string::npos) << read_file("err.txt");
    EXPECT_TRUE(wrote_nothing());
    EXPECT_FALSE(fs::exists(".shower.lock"));
}

// The compositions that cannot be made: one message naming the volume, its material and the
// reason; exit status 1, nothing written, no cache entry made.
TEST(GdmldetMaterials, CompositionsRefused) {
    // more entries than a material may hold, and a chain of materials each twice the next
    std::string many, chain;
    for (int i = 0; i < 101; ++i) many += "<fraction n=\"" + std::string(i ? "0.0099" : "0.01") + "\" ref=\"O_e\"/>";
    for (int k = 0; k < 20; ++k)
        chain += "<material name=\"C" + std::to_string(k) + "\"><D value=\"1\"/><fraction n=\"0.5\" ref=\"C" +
                 std::to_string(k + 1) + "\"/><fraction n=\"0.5\" ref=\"C" + std::to_string(k + 1) + "\"/></material>\n";
    chain += "<material name=\"C20\"><D value=\"1\"/><fraction n=\"1\" ref=\"O_e\"/></material>\n";
    const std::string glass = "<fraction n=\"0.8\" ref=\"SilicaPart\"/><fraction n=\"0.2\" ref=\"BoriaPart\"/>";
    const std::string crystal = "volume 'Crystal' \\(World/ShieldPV/CrystalPV\\): material 'Lu2SiO5': ";
    const std::string shield = "volume 'Shield' \\(World/ShieldPV\\): material 'BoratedPE': ";
    const std::string mix = "volume 'PlateMix' \\(World/MixPV\\): material 'GlassMix': ";
    struct Case {
        const char *what;
        std::vector<std::pair<std::string, std::string>> edits;
        std::string message;
    } cases[] = {
        {"unknown element", {{"ref=\"Lu_e\"", "ref=\"Lx_e\""}}, crystal + "unknown element 'Lx_e'"},
        {"unknown NIST element", {{"ref=\"G4_C\"", "ref=\"G4_Qq\""}}, shield + "unknown element 'G4_Qq'"},
        {"fractions not summing to 1", {{"n=\"0.116\"", "n=\"0.117\""}},
         shield + "the fractions of material 'BoratedPE' sum to 1.001000, not 1 \\(within 1E-6\\)"},
        {"isotope fractions not summing to 1", {{"n=\"0.199\"", "n=\"0.2\""}}, shield + "the fractions of element 'Boron' sum to"},
        {"negative density", {{"<D value=\"7.4\"/>", "<D value=\"-7.4\"/>"}}, crystal + "density -7.4 g/cm3 is not a positive number"},
        {"infinite density", {{"<D value=\"7.4\"/>", "<D value=\"inf\"/>"}}, crystal + "density inf g/cm3 is not a positive number"},
        {"density in a unit left out", {{"<D value=\"7.4\"/>", "<D value=\"7400\"/>"}}, crystal + "density 7400.000000 g/cm3 is above 30"},
        {"unknown density unit", {{"<D value=\"7.4\"/>", "<D value=\"7.4\" unit=\"lb/in3\"/>"}}, crystal + "unknown density unit 'lb/in3'"},
        {"Z above 99", {{"Z=\"71.\"", "Z=\"100\""}}, crystal + "element 'Lu_e': Z = 100: not a whole number from 1 to 99"},
        {"Z below 1", {{"Z=\"71.\"", "Z=\"0\""}}, crystal + "element 'Lu_e': Z = 0: not a whole number"},
        {"isotopes of two elements", {{"<isotope name=\"B11\" Z=\"5\"", "<isotope name=\"B11\" Z=\"6\""}},
         shield + "element 'Boron': isotope 'B11' has Z = 6, not 5"},
        {"circular references", {{glass, "<fraction n=\"0.8\" ref=\"SilicaPart\"/><fraction n=\"0.2\" ref=\"Loop\"/>"},
                                 {"<material name=\"Space\"", "<material name=\"Loop\"><D value=\"1\"/><fraction n=\"1\" "
                                                             "ref=\"GlassMix\"/></material><material name=\"Space\""}},
         mix + "circular material references: GlassMix -> Loop -> GlassMix"},
        {"fraction and composite mixed", {{"<composite n=\"1\" ref=\"Si_e\"/>", "<fraction n=\"1\" ref=\"Si_e\"/>"}},
         crystal + "material 'Lu2SiO5' mixes <fraction> and <composite> entries"},
        {"a material of 101 entries", {{glass, many}}, mix + "material 'GlassMix' has 101 entries, more than 100"},
        {"a chain that doubles 20 times", {{glass, "<fraction n=\"1\" ref=\"C0\"/>"}, {"<material name=\"Space\"", chain + "<material name=\"Space\""}},
         mix + "more than 10000 entries in flattening the material"},
        {"no density", {{"<D value=\"7.4\"/>", ""}}, crystal + "no density"},
        {"a number that is an expression", {{"n=\"0.612\"", "n=\"0.6+0.012\""}}, shield + "the fraction n of 'G4_C' '0.6\\+0.012' is not a number"},
    };
    for (const Case &c : cases) {
        testsupport::Scratch s;
        write_file("det.gdml", composed_variant(c.edits));
        write_file("run.toml", gdml_run("det.gdml", "[\"Crystal\"]", FAR_POINT, 100));
        EXPECT_EQ(run("SHOWER_MATERIAL_CACHE=$PWD/cache " + GDMLDET + " --config run.toml --data " + FIXDATA +
                      " > out.txt 2> err.txt"),
                  1)
            << c.what;
        const std::string err = read_file("err.txt");
        EXPECT_TRUE(std::regex_search(err, std::regex("^gdmldet: det\\.gdml: " + c.message))) << c.what << ": " << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.what << ": one message: " << err;
        EXPECT_TRUE(wrote_nothing()) << c.what;
        EXPECT_TRUE(entries().empty()) << c.what;
    }
}

} // namespace
