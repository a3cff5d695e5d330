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

#include <cmath>
#include <filesystem>
#include <regex>
#include <string>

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
    // A material in neither the data file nor the library is still refused, naming it.
    write_file("det.gdml", std::regex_replace(g, std::regex("\"MgO\""), "\"Unobtainium\""));
    EXPECT_EQ(run("SHOWER_MATERIAL_CACHE=$PWD/cache " + GDMLDET + " --config run.toml --data " + FIXDATA +
                  " > out.txt 2> err.txt"),
              1);
    EXPECT_NE(read_file("err.txt").find("material 'Unobtainium' matches no medium"), std::string::npos)
        << read_file("err.txt");
}

} // namespace
