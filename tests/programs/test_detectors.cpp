// Several detectors in one run (cyldet through its run description): the logic leaves the
// detectors' own spectra alone and evaluates as defined (disjoint detectors, a veto that
// sees every history), a cascade seen by two detectors gives the full-energy coincidence
// rate of the single-line efficiencies without correlation and departs from it with the
// 4-2-0 correlation as the correlation's Legendre terms predict, the list-mode file is the
// same bytes for any number of workers and rebuilds every spectrum exactly, and a fault of
// the description or of the list-mode file stops the run.
#include "programs.h"
#include "scratch.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace testsupport::paths;

namespace fs = std::filesystem;
using json = nlohmann::json;
using testsupport::read_file;
using testsupport::run;
using testsupport::write_file;

// A veto of A by B, their coincidence and their addback.
const std::string ALL_LOGIC = R"(
[[scoring.veto]]
detector = "A"
by = "B"

[[scoring.coincidence]]
detectors = ["A", "B"]

[[scoring.addback]]
detectors = ["A", "B"]
)";

// Two NaI detectors on the axis, each two slabs of 2.5 cm, 5 cm from a source at the centre
// of a 10 cm vacuum gap; the rings' outer radius 3.5 cm makes each front face subtend a cone
// of 35 degrees half-angle.
std::string gap_geometry(const std::string& source) {
    return "[source]\n" + source + R"(
position = [0.0, 0.0, 9.995]
direction = "isotropic"

[detector]
medium = "NaI"
radii = [0.7, 1.4, 2.1, 2.8, 3.5]
slabs = 2.5
cells = ["NaI", "NaI", "VACUUM", "VACUUM", "VACUUM", "VACUUM", "NaI", "NaI"]

[scoring]
bin_width = 0.005
list_up_to = 1.0
resolution = 7.0

[[scoring.detector]]
name = "A"
cells = [[1, 1], [1, 2], [1, 3], [1, 4], [1, 5], [2, 1], [2, 2], [2, 3], [2, 4], [2, 5]]

[[scoring.detector]]
name = "B"
cells = [32, 33, 34, 35, 36, 37, 38, 39, 40, 41]
fwhm = [0.0001, 0.002, 0.0]
threshold = 0.02
)";
}

// Runs cyldet on the description TEXT in folder DIR; the results.
json run_in(const std::string& dir, const std::string& text, const std::string& opts = "") {
    fs::create_directories(dir);
    write_file(dir + "/run.toml", text);
    const int rc = run("cd " + dir + " && " + CYLDET + " --config run.toml --data " + DATA + " " + opts +
                       " > /dev/null 2> stderr.txt");
    EXPECT_EQ(rc, 0) << read_file(dir + "/stderr.txt");
    return json::parse(read_file(dir + "/results.json"));
}

const json& det(const json& j, const char* name) {
    for (const json& d : j["detectors"])
        if (d["name"] == name) return d;
    ADD_FAILURE() << "no detector " << name;
    return j;
}

// The Python interpreter that has h5py (Debian's python3-h5py).
std::string python() {
    for (const char* p : {"/usr/bin/python3", "python3"})
        if (run(std::string(p) + " -c 'import h5py' 2> /dev/null") == 0) return p;
    ADD_FAILURE() << "no python3 with h5py (python3-h5py)";
    return "python3";
}

// Two detectors that no history reaches both of (10 keV photons over the front face, absorbed
// within a fraction of a millimetre: ring 1 and ring 5 are 1.9 cm apart): the spectra of each
// are the same with and without the logic, the veto leaves A whole, the coincidence is empty
// and the addback is the sum of the two.
TEST(Detectors, DisjointDetectorsKeepTheirSpectraUnderTheLogic) {
    testsupport::Scratch s;
    const std::string base = R"([source]
particle = "photon"
energy = 0.01
position = [0.0, 0.0, 0.0]
direction = "beam"
beam = { shape = "disc", radius = 2.3 }

[detector]
medium = "NaI"
radii = [0.2, 0.6, 1.0, 1.5, 2.3]
slabs = 0.5
cells = "NaI"

[scoring]
bin_width = 0.0005
list_up_to = 0.012
resolution = 10.0

[[scoring.detector]]
name = "A"
cells = [[1, 1]]

[[scoring.detector]]
name = "B"
cells = [[1, 5]]
resolution = 20.0

[run]
histories = 5000
generator = "philox"
jobs = 2
)";
    const json plain = run_in("plain", base);
    const json with = run_in("logic", base + ALL_LOGIC);
    for (const char* n : {"A", "B"}) {
        EXPECT_EQ(det(plain, n)["pulse_height"], det(with, n)["pulse_height"]) << n;
        EXPECT_EQ(det(plain, n)["efficiencies"], det(with, n)["efficiencies"]) << n;
        EXPECT_GT(det(with, n)["efficiencies"]["total"]["fraction"].get<double>(), 0.005) << n;
    }
    const json& L = with["detector_logic"];
    ASSERT_EQ(L.size(), 3u);
    EXPECT_EQ(L[0]["spectra"][0]["pulse_height"], det(with, "A")["pulse_height"]);
    EXPECT_EQ(L[0]["suppression_factor"]["value"].get<double>(), 1.0);
    EXPECT_EQ(L[1]["coincidence_rate"]["fraction"].get<double>(), 0.0);
    const json& ab = L[2]["spectra"][0];
    const auto &ca = det(with, "A")["pulse_height"]["counts"], &cb = det(with, "B")["pulse_height"]["counts"];
    for (size_t n = 0; n < ab["pulse_height"]["counts"].size(); ++n)
        EXPECT_NEAR(ab["pulse_height"]["counts"][n].get<double>(), ca[n].get<double>() + cb[n].get<double>(),
                    1e-3)
            << "bin " << n + 1;
    EXPECT_EQ(L[2]["more_than_one_fired"]["fraction"].get<double>(), 0.0);
    // The detectors' part of results.json follows the schema.
    EXPECT_EQ(run(python() + " " + ROOT + "/tools/results.py --validate logic > logic/valid.txt 2>&1"), 0)
        << read_file("logic/valid.txt");
    // The program's own spectrum is untouched by the detectors (same draws before theirs).
    EXPECT_EQ(plain["pulse_height"], with["pulse_height"]);
}

// An electron beam that starts in B (a thin front slab, no broadening, threshold 0): every
// history deposits in B, so B sees every history that A (the slabs behind) sees. The veto
// empties A, and A's coincidence with B is every history of A.
TEST(Detectors, AVetoThatSeesEveryHistoryEmptiesTheSpectrum) {
    testsupport::Scratch s;
    const json j = run_in("veto", R"([source]
particle = "electron"
kinetic_energy = 1.0
position = [0.0, 0.0, 0.0]
direction = "beam"

[detector]
medium = "Si"
radii = [0.5, 1.0, 1.5, 2.0, 3.0]
slabs = [0.02, 0.3, 0.3, 0.3, 0.3, 0.3, 0.3, 0.3]
cells = "Si"

[scoring]
bin_width = 0.01
list_up_to = 1.5
resolution = 5.0

[[scoring.detector]]
name = "B"
cells = [2, 3, 4, 5, 6]
resolution = 0.0

[[scoring.detector]]
name = "A"
cells = [[2, 1], [2, 2], [2, 3], [2, 4], [2, 5], [3, 1], [3, 2], [3, 3], [3, 4], [3, 5], [4, 1], [4, 2], [4, 3], [4, 4], [4, 5]]

[[scoring.veto]]
detector = "A"
by = ["B"]

[[scoring.coincidence]]
detectors = ["A", "B"]

[run]
histories = 2000
generator = "philox"
jobs = 2
)");
    EXPECT_EQ(det(j, "B")["efficiencies"]["total"]["fraction"].get<double>(), 1.0);
    const double tA = det(j, "A")["efficiencies"]["total"]["fraction"].get<double>();
    EXPECT_GT(tA, 0.5);
    const json& v = j["detector_logic"][0];
    EXPECT_EQ(v["spectra"][0]["efficiencies"]["total"]["fraction"].get<double>(), 0.0);
    for (const json& c : v["spectra"][0]["pulse_height"]["counts"])
        EXPECT_EQ(c.get<double>(), 0.0);
    EXPECT_EQ(j["detector_logic"][1]["coincidence_rate"]["fraction"].get<double>(), tA);
}

// The full-energy coincidence of a two-line cascade seen by two detectors. Uncorrelated it is
// eps_A(E1) eps_B(E2) + eps_A(E2) eps_B(E1) from the lines run alone. With the 4-2-0
// correlation W = 1 + a2 P2 + a4 P4 (normalised: a2 = 0.10204, a4 = 0.00907) and detectors
// at 0 and 180 degrees the ratio to that is 1 + a2 Q2A Q2B + a4 Q4A Q4B, Q_k the mean of
// P_k(cos theta) over the directions the detectors take fully: between the uniform cone of
// the front face (35 degrees: Q2 = 0.7452, Q4 = 0.3163) and 1, a rise of 5.8 to 11 %. Lines
// of 0.1 and 0.2 MeV, whose peaks hold most of what enters (the electron step plays no part
// in the count: the classic step, the cheaper one).
TEST(Detectors, CascadeCoincidenceRateFromSingleLineEfficiencies) {
    testsupport::Scratch s;
    auto run_section = [](int n) {
        return "\n[run]\nhistories = " + std::to_string(n) + "\ngenerator = \"philox\"\njobs = 4\n";
    };
    const std::string coinc = "\n[[scoring.coincidence]]\ndetectors = [\"A\", \"B\"]\n";
    const double E1 = 0.1, E2 = 0.2;
    auto line = [&](double E) {
        return gap_geometry("particle = \"photon\"\nlines = [{ energy = " + std::to_string(E) +
                            ", intensity = 1.0 }]") +
               run_section(200000);
    };
    const std::string cascade =
        "particle = \"photon\"\nlines = [{ energy = 0.1, intensity = 1.0 }, { energy = 0.2, "
        "intensity = 1.0 }]\ncascade = true";
    const std::string classic = "--electron-step classic";
    const json j1 = run_in("e1", line(E1), classic), j2 = run_in("e2", line(E2), classic);
    const json ju = run_in("unc", gap_geometry(cascade) + coinc + run_section(500000), classic);
    const json jc = run_in(
        "cor", gap_geometry(cascade + "\nangular_correlation = true") + coinc + run_section(500000), classic);
    auto fe = [](const json& j, const char* d, double& e) {
        const json& f = det(j, d)["efficiencies"]["full_energy"];
        e = f["error"].get<double>();
        return f["fraction"].get<double>();
    };
    double sa1, sb1, sa2, sb2;
    const double a1 = fe(j1, "A", sa1), b1 = fe(j1, "B", sb1), a2 = fe(j2, "A", sa2), b2 = fe(j2, "B", sb2);
    EXPECT_GT(a1, 0.05);
    EXPECT_GT(b2, 0.05);
    const double P = a1 * b2 + a2 * b1;
    const double sP = std::sqrt(std::pow(sa1 * b2, 2) + std::pow(a1 * sb2, 2) + std::pow(sa2 * b1, 2) +
                                std::pow(a2 * sb1, 2));
    auto rate = [](const json& j, double& e) {
        const json& r = j["detector_logic"][0]["full_energy_coincidence_rate"];
        e = r["error"].get<double>();
        return r["fraction"].get<double>();
    };
    double su, sc;
    const double U = rate(ju, su), C = rate(jc, sc);
    std::printf("full-energy coincidence: uncorrelated %.5g +- %.2g, correlated %.5g +- %.2g, single-line "
                "product %.5g +- %.2g\n",
                U, su, C, sc, P, sP);
    EXPECT_NEAR(U, P, 3.0 * std::sqrt(su * su + sP * sP))
        << "uncorrelated: " << U << " +- " << su << " against " << P;
    const double R = C / P, sR = R * std::sqrt(std::pow(sc / C, 2) + std::pow(sP / P, 2));
    const double lo = 1.0 + 0.10204 * 0.7452 * 0.7452 + 0.00907 * 0.3163 * 0.3163,
                 hi = 1.0 + 0.10204 + 0.00907;
    EXPECT_GT(R, lo - 3.0 * sR) << "correlated ratio " << R << " +- " << sR;
    EXPECT_LT(R, hi + 3.0 * sR) << "correlated ratio " << R << " +- " << sR;
    EXPECT_GT(R - 1.0, 3.0 * sR) << "the correlation must show: ratio " << R << " +- " << sR;
}

// The list-mode file: the same bytes with one worker and with three, and the script rebuilds
// the pulse-height columns of spectrum.csv (every spectrum, the program's and the detectors')
// to the character, for a counter-based run and for a serial run of the congruential generator. A file that cannot be
// created stops the run before any history, exit status 2, no results.
TEST(Detectors, ListModeIsTheSameForAnyWorkersAndRebuildsEverySpectrum) {
    testsupport::Scratch s;
    const std::string text =
        gap_geometry("particle = \"photon\"\nlines = [{ energy = 0.1, intensity = 1.0 }, { energy = "
                     "0.2, intensity = 1.0 }]\ncascade = true") +
        ALL_LOGIC + R"(
[run]
histories = 10000
generator = "philox"
)";
    run_in("j1", text, "--jobs 1 --list-mode events.h5 --electron-step classic");
    run_in("j3", text, "--jobs 3 --list-mode events.h5 --electron-step classic");
    ASSERT_TRUE(fs::exists("j1/events.h5"));
    EXPECT_TRUE(read_file("j1/events.h5") == read_file("j3/events.h5")) << "the list-mode files differ";
    EXPECT_TRUE(read_file("j1/vaskjob.out") == read_file("j3/vaskjob.out"));
    const std::string py = python();
    const std::string tool = ROOT + "/tools/listmode_spectra.py";
    ASSERT_EQ(run(py + " " + tool + " j1/events.h5 --check j1/spectrum.csv > j1/check.txt 2>&1"), 0)
        << read_file("j1/check.txt");
    EXPECT_NE(read_file("j1/check.txt").find("7 spectra rebuilt"), std::string::npos) << read_file("j1/check.txt");
    EXPECT_NE(read_file("j1/spectrum.csv").find("counts_A_coincident_with_B"), std::string::npos);

    std::string mcg = std::regex_replace(text, std::regex("generator = \"philox\"\n"), "generator = \"mcg\"\n");
    run_in("mcg", mcg, "--list-mode events.h5 --electron-step classic");
    ASSERT_EQ(run(py + " " + tool + " mcg/events.h5 --check mcg/spectrum.csv > mcg/check.txt 2>&1"), 0)
        << read_file("mcg/check.txt");
    // The check sees another run's spectra.
    EXPECT_EQ(run(py + " " + tool + " mcg/events.h5 --check j1/spectrum.csv > /dev/null 2>&1"), 1);

    fs::create_directories("bad");
    write_file("bad/run.toml", text);
    const int rc =
        run(CYLDET + " --config bad/run.toml --data " + DATA +
            " --output-dir bad --list-mode no/such/folder/events.h5 > /dev/null 2> bad/stderr.txt");
    EXPECT_EQ(rc, 2);
    EXPECT_NE(
        read_file("bad/stderr.txt").find("THE LIST-MODE FILE no/such/folder/events.h5 COULD NOT BE CREATED"),
        std::string::npos)
        << read_file("bad/stderr.txt");
    EXPECT_FALSE(fs::exists("bad/results.json"));
    // An input named as the list-mode file is refused before anything is written.
    EXPECT_EQ(run(CYLDET + " --config bad/run.toml --data " + DATA +
                  " --output-dir bad --list-mode bad/run.toml > /dev/null 2> bad/stderr.txt"),
              2);
    EXPECT_NE(read_file("bad/stderr.txt").find("is the same file as the output bad/run.toml"), std::string::npos)
        << read_file("bad/stderr.txt");
    EXPECT_EQ(read_file("bad/run.toml"), text);
}

// Faults of the detectors in a run description: one message naming the file, the line and
// the key, exit status 1.
TEST(Detectors, FaultsOfTheDescriptionNameTheKey) {
    testsupport::Scratch s;
    const std::string base =
        gap_geometry("particle = \"photon\"\nenergy = 0.3") + "\n[run]\nhistories = 100\n";
    struct Fault {
        const char* what;
        std::string add;
        const char* message;
    };
    const Fault faults[] = {
        {"unknown detector in a veto", "[[scoring.veto]]\ndetector = \"A\"\nby = \"C\"\n",
         "scoring.veto\\[1\\].by: no \\[\\[scoring.detector\\]\\] is named 'C'"},
        {"one detector in a coincidence", "[[scoring.coincidence]]\ndetectors = [\"A\"]\n",
         "scoring.coincidence\\[1\\].detectors: expected two detectors"},
        {"a region in two detectors", "[[scoring.detector]]\nname = \"C\"\ncells = [2]\n",
         "scoring.detector\\[3\\].cells: region 2 belongs to another detector already"},
        {"a cell outside the geometry", "[[scoring.detector]]\nname = \"C\"\ncells = [[9, 1]]\n",
         "scoring.detector\\[3\\].cells\\[1\\]: the slab must be an integer from 1 to 8"},
        {"a name twice", "[[scoring.detector]]\nname = \"A\"\ncells = [20]\n",
         "scoring.detector\\[3\\].name: two detectors are named 'A'"},
        {"unknown key", "[[scoring.detector]]\nname = \"C\"\ncells = [20]\ngain = 2\n",
         "scoring.detector\\[3\\].gain: unknown key"},
    };
    for (const Fault& f : faults) {
        std::string text = base;
        text.insert(text.find("\n[run]"), "\n" + f.add);
        write_file("run.toml", text);
        EXPECT_EQ(run(CYLDET + " --config run.toml --data " + DATA + " > /dev/null 2> stderr.txt"), 1)
            << f.what;
        const std::string err = read_file("stderr.txt");
        EXPECT_TRUE(std::regex_search(err, std::regex("run.toml:\\d+: " + std::string(f.message))))
            << f.what << ": " << err;
        EXPECT_FALSE(fs::exists("results.json")) << f.what;
    }
}

} // namespace
