// The results files of whole runs against the listing of the same run and against the run
// description: the 60Co example's source block and its per-line and sum peaks; an electron
// beam's particles leaving through the entrance and the back face (numbers, energies and
// spectra) against the listing's event counts and energy table; the schema of results.json
// (tools/results.schema.json) and spectrum.csv's counts.
#include "listing.h"
#include "programs.h"
#include "scratch.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <toml++/toml.h>

#include <cmath>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace testsupport::paths;

using nlohmann::json;
using testsupport::lines_of;
using testsupport::num;
using testsupport::read_file;
using testsupport::run;
using testsupport::write_file;

const std::string VALIDATE = "python3 " + ROOT + "/tools/results.py --validate ";

json results() { return json::parse(read_file("results.json")); }

// m and e of the first listing record that matches RE (two numbers captured), in per cent.
bool record(const std::string& listing, const std::string& re, double& m, double& e) {
    std::smatch s;
    if (!std::regex_search(listing, s, std::regex(re))) return false;
    m = num(s[1]);
    e = num(s[2]);
    return true;
}

// The cell (region IR, event code IARG) of the listing's event-count table of charge IQ.
long event_count(const std::string& listing, int IQ, int IR, int IARG) {
    const std::string head = std::string("SUMMARY OF EVENT COUNT FOR PARTICLES WITH IQ=") + (IQ == -1 ? "-1" : IQ == 0 ? " 0" : " 1");
    const size_t at = listing.find(head);
    if (at == std::string::npos) return -1;
    std::istringstream in(listing.substr(at));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream w(line);
        long r, c[6];
        if (!(w >> r) || r != IR) continue;
        for (long& x : c)
            if (!(w >> x)) return -1;
        return c[IARG];
    }
    return -1;
}

// --- 60Co: the example as its run description says, fewer histories ---------------------

TEST(ResultsOfTheCo60Example, SourceAndPeaksAgreeWithTheDescriptionAndTheListing) {
    testsupport::Scratch scratch;
    write_file("run.toml", read_file(ROOT + "/examples/cyl-nai-co60/run.toml"));
    write_file("vaskjob.xse", read_file(DATA));
    ASSERT_EQ(run(CYLDET + " --config run.toml --histories 4000 --jobs 2 2> stderr.txt"), 0) << read_file("stderr.txt");
    const std::string listing = read_file("vaskjob.out");
    const json j = results();
    EXPECT_EQ(j["schema_version"], 2);

    // The source block against the run description.
    const toml::table desc = toml::parse_file("run.toml");
    const json& src = j["inputs"]["source"];
    EXPECT_EQ(src["particle"], "photon");
    EXPECT_EQ(src["kind"], "point");
    EXPECT_EQ(src["cascade"], desc["source"]["cascade"].value_or(false));
    EXPECT_EQ(src["angular_correlation"], false);
    EXPECT_FALSE(src.contains("region")) << "a point source has no start region";
    const toml::array& pt = *desc["source"]["point_source"].as_array();
    ASSERT_EQ(pt.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(src["position_cm"][k].get<double>(), pt[k].value_or(1e9)) << k;
        EXPECT_EQ(src["point_source"]["position_cm"][k].get<double>(), pt[k].value_or(1e9)) << k;
    }
    const toml::array& lines = *desc["source"]["lines"].as_array();
    ASSERT_EQ(src["lines"].size(), lines.size());
    double emax = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const toml::table& l = *lines[i].as_table();
        const double e = l["energy"].value_or(0.0), p = l["intensity"].value_or(0.0);
        EXPECT_NEAR(src["lines"][i]["energy_mev"].get<double>(), e, 1e-6 * e) << i;
        EXPECT_EQ(src["lines"][i]["intensity"].get<double>(), p) << i;
        EXPECT_EQ(src["lines"][i]["probability_per_history"].get<double>(), p) << "a cascade: the intensity " << i;
        emax = std::max(emax, e);
    }
    EXPECT_NEAR(src["energy_mev"].get<double>(), emax, 1e-6 * emax) << "the run's energy is the highest line";
    // The cone as the listing gives it: its half-angle and solid-angle fraction.
    std::smatch c;
    ASSERT_TRUE(std::regex_search(listing, c, std::regex("CONE OF HALF-ANGLE\\s*(\\S+) DEGREES[^]*?FRACTION\\s*(\\S+)")));
    EXPECT_NEAR(src["point_source"]["cone_half_angle_deg"].get<double>(), num(c[1]), 1e-4);
    const double frac = src["point_source"]["cone_solid_angle_fraction"].get<double>();
    EXPECT_NEAR(frac, num(c[2]), 1e-6 * frac);
    // Geometry: a point on the axis 10 cm before a 3.81 cm radius face, (1 - cos a)/2.
    EXPECT_NEAR(frac, 0.5 * (1.0 - 10.0 / std::hypot(10.0, 3.81)), 1e-6);
    EXPECT_TRUE(j["pulse_height"]["weighted"].get<bool>());

    // The per-line and the sum peaks against the listing's records (per cent there).
    const json& pk = j["peaks"];
    ASSERT_EQ(pk["lines"].size(), 2u);
    ASSERT_EQ(pk["sums"].size(), 1u) << "two lines: one sum peak";
    for (int i = 1; i <= 2; ++i) {
        double m, e;
        ASSERT_TRUE(record(listing, " LINE  " + std::to_string(i) + "\\s+\\S+ MEV =\\s*(\\S+)\\s*\\+-\\s*(\\S+)\\s+%", m, e))
            << i;
        EXPECT_NEAR(pk["lines"][i - 1]["fraction"].get<double>() * 100, m, 1e-4 * m) << i;
        EXPECT_NEAR(pk["lines"][i - 1]["error"].get<double>() * 100, e, 1e-4 * e) << i;
        EXPECT_GT(m, 3 * e) << "a peak to compare, line " << i;
        EXPECT_EQ(pk["lines"][i - 1]["line"], i);
    }
    double m, e;
    ASSERT_TRUE(record(listing, " SUM\\s+(?:\\S+) MEV =\\s*(\\S+)\\s*\\+-\\s*(\\S+)\\s+%", m, e));
    EXPECT_NEAR(pk["sums"][0]["fraction"].get<double>() * 100, m, 1e-4 * m + 1e-12);
    EXPECT_NEAR(pk["sums"][0]["error"].get<double>() * 100, e, 1e-4 * e + 1e-12);
    EXPECT_EQ(pk["sums"][0]["lines"], json::array({1, 2}));
    EXPECT_NEAR(pk["sums"][0]["energy_mev"].get<double>(), 1.173228 + 1.332492, 1e-6);

    // --describe says where the source is.
    ASSERT_EQ(run(CYLDET + " --config run.toml --describe > describe.txt"), 0);
    const std::string d = read_file("describe.txt");
    EXPECT_NE(d.find("from the point source below"), std::string::npos) << d;
    EXPECT_NE(d.find("point source at (0, 0, -10) cm"), std::string::npos) << d;
    EXPECT_EQ(d.find("in region"), std::string::npos) << "no start region for a point source: " << d;

    EXPECT_EQ(run(VALIDATE + ". > validate.txt 2>&1"), 0) << read_file("validate.txt");
}

// A cascade of three lines: every partial sum peak (three pairs) besides the sum of all.
TEST(ResultsOfACascade, EverySumPeakOfThreeLines) {
    testsupport::Scratch scratch;
    write_file("run.toml", read_file(ROOT + "/examples/cyl-nai-co60/run.toml"));
    write_file("vaskjob.xse", read_file(DATA));
    // Close to the face, so that sums are frequent; a positional run with the options.
    ASSERT_EQ(run(CYLDET + " --config run.toml --histories 2000 --source-lines 0.05:1,0.08:1,0.12:1 --cascade "
                           "--point-source=0,0,-0.5 2> stderr.txt"),
              0)
        << read_file("stderr.txt");
    const std::string listing = read_file("vaskjob.out");
    const json pk = results()["peaks"];
    ASSERT_EQ(pk["sums"].size(), 4u);
    const double want[4] = {0.25, 0.13, 0.17, 0.2};
    const char* names[4] = {"", "1\\+2", "1\\+3", "2\\+3"};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(pk["sums"][k]["energy_mev"].get<double>(), want[k], 1e-6) << k;
        if (k == 0) continue;
        double m, e;
        ASSERT_TRUE(record(listing, std::string(" SUM OF LINES ") + names[k] + "\\s+\\S+ MEV =\\s*(\\S+)\\s*\\+-\\s*(\\S+)\\s+%",
                           m, e))
            << names[k];
        EXPECT_NEAR(pk["sums"][k]["fraction"].get<double>() * 100, m, 1e-4 * m + 1e-12) << k;
        EXPECT_GT(m, 3 * e) << "a sum peak seen, " << names[k];
    }
    EXPECT_EQ(run(VALIDATE + ". > validate.txt 2>&1"), 0) << read_file("validate.txt");
}

// --- An electron beam: backscatter and transmission -------------------------------------

// 1 MeV electrons (kinetic) along the axis of a silicon slab 0.1 cm thick: about half the
// range, so that both faces see electrons.
std::string electron_run(int histories) {
    return "[source]\nparticle = \"electron\"\nkinetic_energy = 1.0\nposition = [0.0, 0.0, 0.0]\ndirection = \"beam\"\n\n"
           "[detector]\nmedium = \"Si\"\nrows = [1.0, 1.0, 2.0, 1.0, 1.0]\ncolumns = [1.0, 1.0, 2.0, 1.0, 1.0]\n"
           "layers = [0.025, 0.025, 0.025, 0.025]\ncells = \"Si\"\n\n"
           "[scoring]\nbin_width = 0.01\nlist_up_to = 1.0\nresolution = 0.0\n\n[run]\nhistories = " +
           std::to_string(histories) + "\n";
}

TEST(ResultsOfAnElectronBeam, FaceCoefficientsAgreeWithTheEventCountsAndTheSpectra) {
    testsupport::Scratch scratch;
    const int N = 1000;
    write_file("run.toml", electron_run(N));
    write_file("vaskjob.xse", read_file(DATA));
    ASSERT_EQ(run(SLABDET + " --config run.toml 2> stderr.txt"), 0) << read_file("stderr.txt");
    const std::string listing = read_file("vaskjob.out");
    const json j = results();
    const json& F = j["faces"];
    EXPECT_EQ(F["entrance"]["region"], 1);
    EXPECT_EQ(F["back"]["region"], 102);
    EXPECT_NEAR(F["t0_mev"].get<double>(), 1.0, 1e-6);
    const double DE = j["inputs"]["bin_width_mev"].get<double>();
    const json& sp = F["spectra"];
    const char* kinds[3] = {"photons", "electrons", "positrons"};
    const int iq[3] = {0, -1, 1};
    for (const char* face : {"entrance", "back"}) {
        const int IR = F[face]["region"].get<int>();
        double all = 0;
        for (int k = 0; k < 3; ++k) {
            // The number that left, per incident particle, against the discards there.
            const long n = event_count(listing, iq[k], IR, 3);
            ASSERT_GE(n, 0) << face << " " << kinds[k];
            const double got = F[face][kinds[k]]["number"].get<double>();
            EXPECT_NEAR(got, double(n) / N, 1e-6) << face << " " << kinds[k];
            all += double(n) / N;
            // The face spectrum's integral is the same number.
            double integral = 0;
            for (const json& v : sp[face][kinds[k]]["values"]) integral += v.get<double>() * DE;
            EXPECT_NEAR(integral, got, 1e-5 + 1e-5 * got) << face << " " << kinds[k];
        }
        EXPECT_NEAR(F[face]["all"]["number"].get<double>(), all, 1e-6) << face;
        EXPECT_LE(F[face]["primaries"]["number"].get<double>(), F[face]["electrons"]["number"].get<double>()) << face;
        EXPECT_LE(F[face]["primaries"]["number"].get<double>(), 1.0) << face;
    }
    // Physics: backscatter and transmission both seen, with errors that are not zero.
    const json& back = F["entrance"]["electrons"];
    EXPECT_GT(back["number"].get<double>(), 3 * back["number_error"].get<double>());
    EXPECT_GT(F["back"]["electrons"]["number"].get<double>(), 3 * F["back"]["electrons"]["number_error"].get<double>());
    EXPECT_GT(F["entrance"]["primaries"]["number"].get<double>(), 0.5 * back["number"].get<double>())
        << "most backscattered electrons are primaries";
    // The energy that left through each face by electrons is the energy table's discards
    // there (its unit: the energy brought in, T0 for an electron).
    for (const char* face : {"entrance", "back"}) {
        const int IR = F[face]["region"].get<int>();
        const double table = j["energy_balance"]["regions"][IR - 1]["electrons"].get<double>();
        EXPECT_NEAR(F[face]["electrons"]["energy_fraction"].get<double>(), table, 1e-5 + 1e-5 * table) << face;
        EXPECT_LT(F[face]["electrons"]["energy_fraction"].get<double>(), F[face]["electrons"]["number"].get<double>())
            << "each electron leaves with less than T0";
    }
    // The listing's records after the tallies say the same.
    double m, e;
    ASSERT_TRUE(record(listing, "\n +ELECTRONS N\\s*(\\S+)\\s*\\+-\\s*(\\S+)", m, e)) << listing.substr(listing.size() - 2000);
    EXPECT_NEAR(m, back["number"].get<double>(), 1e-4 * m);
    EXPECT_NEAR(e, back["number_error"].get<double>(), 1e-3 * e);
    EXPECT_LT(listing.find("SUMMARY OF EVENT COUNT"), listing.find("PARTICLES LEAVING THE DETECTOR"))
        << "the new records come after the program's";

    // spectrum.csv: a comment line with the units, the columns, integer counts of the run.
    const auto csv = lines_of(read_file("spectrum.csv"));
    ASSERT_GT(csv.size(), 3u);
    EXPECT_EQ(csv[0].rfind("# slabdet: bins of 0.01 MeV; counts: counts of the 1000 histories run", 0), 0u) << csv[0];
    EXPECT_EQ(csv[1].rfind("e_low_mev,e_high_mev,counts,counts_error,entrance_photons_per_mev,", 0), 0u) << csv[1];
    long total = 0;
    for (size_t n = 2; n < csv.size(); ++n) {
        const std::string c = csv[n].substr(0, csv[n].find(',', csv[n].find(',', csv[n].find(',') + 1) + 1));
        const std::string counts = c.substr(c.rfind(',') + 1);
        ASSERT_EQ(counts.find_first_not_of("0123456789"), std::string::npos) << csv[n];
        total += std::stol(counts);
        EXPECT_EQ(j["pulse_height"]["run_counts"][n - 2].get<long>(), std::stol(counts));
    }
    EXPECT_LE(total, N);
    EXPECT_GT(total, N / 2);
    EXPECT_EQ(run(VALIDATE + ". > validate.txt 2>&1"), 0) << read_file("validate.txt");
    // The schema can fail: a file without the faces does not match it.
    json broken = j;
    broken.erase("faces");
    write_file("results.json", broken.dump());
    EXPECT_EQ(run(VALIDATE + ". > validate.txt 2>&1"), 1) << read_file("validate.txt");
    EXPECT_NE(read_file("validate.txt").find("'faces' is a required property"), std::string::npos)
        << read_file("validate.txt");
}

// The face sums go through the pieces of a parallel run: the same numbers for any workers.
TEST(ResultsOfAnElectronBeam, FacesAreTheSameForAnyNumberOfWorkers) {
    testsupport::Scratch scratch;
    write_file("run.toml", electron_run(500));
    write_file("vaskjob.xse", read_file(DATA));
    json faces[2];
    for (int k = 0; k < 2; ++k) {
        ASSERT_EQ(run(SLABDET + " --config run.toml --generator philox --jobs " + (k ? "3" : "1") + " 2> stderr.txt"), 0)
            << read_file("stderr.txt");
        faces[k] = results()["faces"];
    }
    EXPECT_EQ(faces[0], faces[1]);
    EXPECT_GT(faces[0]["entrance"]["all"]["number"].get<double>(), 0.0);
}

// A broad beam: the source block names it, with its centre on the front face, and matches the schema.
TEST(ResultsOfABeam, TheSourceBlockNamesTheBeam) {
    testsupport::Scratch scratch;
    write_file("run.toml", electron_run(100));
    write_file("vaskjob.xse", read_file(DATA));
    ASSERT_EQ(run(SLABDET + " --config run.toml --beam disc:0.5 2> stderr.txt"), 0) << read_file("stderr.txt");
    const json src = results()["inputs"]["source"];
    EXPECT_EQ(src["kind"], "beam");
    EXPECT_EQ(src["beam"]["shape"], "disc");
    EXPECT_EQ(src["beam"]["radius_cm"], 0.5);
    EXPECT_EQ(src["beam"]["centre_cm"], json::array({0.0, 0.0, 0.0}));
    EXPECT_FALSE(src.contains("region"));
    EXPECT_EQ(run(VALIDATE + ". > validate.txt 2>&1"), 0) << read_file("validate.txt");
}

// The progress line of a parallel run, on a terminal (a pseudo-terminal of script(1)): the
// histories done only grow, whatever order the pieces end in; into a file a run shorter than
// a minute writes none.
TEST(Progress, OnATerminalTheCountOnlyMovesForward) {
    if (run("command -v script > /dev/null") != 0) GTEST_SKIP() << "script(1) is not installed";
    testsupport::Scratch scratch;
    write_file("run.toml", electron_run(4000));
    write_file("vaskjob.xse", read_file(DATA));
    ASSERT_EQ(run("script -qec '" + SLABDET + " --config run.toml --generator philox --jobs 2 > /dev/null' /dev/null > tty.txt"),
              0)
        << read_file("tty.txt");
    const std::string tty = read_file("tty.txt");
    const std::regex line("(\\d+)/(\\d+) histories \\(\\s*\\d+ %\\)\\s+\\d+ histories/s\\s+\\d+:\\d\\d:\\d\\d left");
    long last = 0, shown = 0;
    for (auto it = std::sregex_iterator(tty.begin(), tty.end(), line); it != std::sregex_iterator(); ++it) {
        const long done = std::stol((*it)[1]);
        EXPECT_EQ(std::stol((*it)[2]), 4000);
        EXPECT_GE(done, last) << "the count stepped back: " << tty;
        EXPECT_LE(done, 4000);
        last = done;
        ++shown;
    }
    EXPECT_GE(shown, 2) << "a run of seconds shows its progress: " << tty;
    // Into a file: nothing (less than a minute).
    ASSERT_EQ(run(SLABDET + " --config run.toml --generator philox --jobs 4 > /dev/null 2> stderr.txt"), 0);
    EXPECT_EQ(read_file("stderr.txt"), "");
}

} // namespace
