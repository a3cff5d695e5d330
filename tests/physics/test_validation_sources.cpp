// The sources of the run options against analytic cases, through whole runs of slabdet and
// cyldet on the bundled data file: the total efficiency of an external point source (weighted
// histories in the enclosing cone) against the integral of 1 - exp(-mu path) over the solid
// angle; a broad beam's total efficiency against the pencil beam's and 1 - exp(-mu t) times
// the share of the beam that meets the detector; and the coincidence summing of a cascade
// against the two lines run alone.
#include "listing.h"
#include "physics_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

namespace {

using pv::kNaI;
using pv::mu_nocoh;
using pv::params_text;
using testsupport::read_file;

constexpr double PI = 3.14159265358979323846;

// The geometry of a run: a box (slabdet: 5 rows and columns of width W, four layers of
// thickness L/4) or a cylinder (cyldet: radius R in five rings, eight slabs of L/8), all NaI,
// starting at z = 0.
struct Body {
    bool slab;
    double W, R, L;
};

std::vector<double> params(const Body& b, double E, int N, double XI = 0, double YI = 0) {
    std::vector<double> p(b.slab ? 127 : 66, 0.0);
    p[1] = E;
    p[2] = N;
    p[3] = 0.001;
    p[4] = -1; // no bins listed
    p[5] = 1;
    p[6] = pv::M_NAI;
    p[7] = 0;
    p[8] = 0;
    if (b.slab) {
        for (int k = 9; k <= 18; ++k) p[k] = b.W;
        for (int k : {19, 20, 21, 66}) p[k] = b.L / 4;
        for (int r = 2; r <= 101; ++r) p[r <= 41 ? r + 20 : r + 25] = pv::M_NAI;
        p[65] = 14;
    } else {
        p[9] = b.R - 4 * (b.R / 10); // ring 1, then four rings of R/10
        for (int k = 10; k <= 13; ++k) p[k] = b.R / 10;
        for (int k = 14; k <= 21; ++k) p[k] = b.L / 8;
        for (int k = 22; k <= 61; ++k) p[k] = pv::M_NAI;
        p[65] = 2;
    }
    p[62] = XI;
    p[63] = YI;
    return p;
}

// Runs the program of `b` on `p` with `options` (philox, four workers) in the current folder
// and returns its listing.
std::string run(const Body& b, const std::vector<double>& p, const std::string& options) {
    testsupport::write_file(b.slab ? "vaskslab.dat" : "vaskcylind.dat", params_text(p));
    const std::string bin = std::string(BINARY_DIR) + (b.slab ? "/slab/slabdet" : "/cylinder/cyldet");
    const int rc = testsupport::run(bin + " --generator philox --jobs 4 " + options + " 2> stderr.txt");
    EXPECT_EQ(rc, 0) << options << ": " << read_file("stderr.txt");
    return read_file("vaskjob.out");
}

// An efficiency record of the listing as a fraction, with its error.
struct Val {
    double m, e;
};
Val eff(const std::string& listing, const std::string& label) {
    Val v{0, 0};
    EXPECT_TRUE(testsupport::efficiency(listing, label, v.m, v.e)) << label;
    return {v.m / 100, v.e / 100};
}

double rho_nai(const std::string& listing) {
    std::smatch mt;
    EXPECT_TRUE(std::regex_search(listing, mt, std::regex("\n NAI +\n +RHO=\\s*(\\S+)\\s+G/CM")));
    return mt.size() > 1 ? std::strtod(mt[1].str().c_str(), nullptr) : 0.0;
}

// The chord of the ray from S along D through the body, cm (0 when it misses): the overlap of
// the ray's ranges inside each pair of planes and, for the cylinder, inside the radius.
double chord(const Body& b, const double* S, const double* D) {
    double lo = 0, hi = HUGE_VAL;
    auto range = [&](double s, double d, double a, double c) {
        if (d == 0) {
            if (s < a || s > c) hi = -1;
            return;
        }
        double t1 = (a - s) / d, t2 = (c - s) / d;
        if (t1 > t2) std::swap(t1, t2);
        lo = std::max(lo, t1);
        hi = std::min(hi, t2);
    };
    range(S[2], D[2], 0, b.L);
    if (b.slab) {
        range(S[0], D[0], -2.5 * b.W, 2.5 * b.W);
        range(S[1], D[1], -2.5 * b.W, 2.5 * b.W);
    } else {
        const double a = D[0] * D[0] + D[1] * D[1], h = S[0] * D[0] + S[1] * D[1];
        const double c = S[0] * S[0] + S[1] * S[1] - b.R * b.R, q = h * h - a * c;
        if (a == 0 || q <= 0) return 0;
        lo = std::max(lo, (-h - std::sqrt(q)) / a);
        hi = std::min(hi, (-h + std::sqrt(q)) / a);
    }
    return hi > lo ? hi - lo : 0;
}

// The share of all directions from S in which a photon interacts in the body: the integral of
// 1 - exp(-MU chord) over the sphere / 4 pi, by the midpoint rule in cos(theta) and phi about
// the z axis (the integrand is continuous: the chord goes to 0 at the body's silhouette).
double interaction_share(const Body& b, const double* S, double MU) {
    const int NC = 4000, NP = 1000;
    double sum = 0;
    std::vector<double> cphi(NP), sphi(NP);
    for (int j = 0; j < NP; ++j) {
        cphi[j] = std::cos(2 * PI * (j + 0.5) / NP);
        sphi[j] = std::sin(2 * PI * (j + 0.5) / NP);
    }
    for (int i = 0; i < NC; ++i) {
        const double c = -1 + 2 * (i + 0.5) / NC, s = std::sqrt(1 - c * c);
        for (int j = 0; j < NP; ++j) {
            const double D[3] = {s * cphi[j], s * sphi[j], c};
            const double t = chord(b, S, D);
            if (t > 0) sum += 1 - std::exp(-MU * t);
        }
    }
    return sum / (double(NC) * NP);
}

// ---- External point source -----------------------------------------------------------------

struct PointCase {
    const char* name;
    Body body;
    double S[3];
    double E;
    int N;
};
class PointSource : public ::testing::TestWithParam<PointCase> {};

// Every photon that interacts in the detector leaves energy there (see the pencil-beam test),
// so the total efficiency per emitted photon is the interaction share of the directions. The
// run draws directions only in the cone that holds the detector and weights each history by
// the cone's solid-angle fraction; rays of the cone that miss count as histories without
// deposit. Cases: on the axis of a cylinder in front of it (every ray of the cone enters by the
// front face); beside a box (entry by three faces, the cone about an oblique axis); beside and
// behind a cylinder, off its axis (entry by the side and the back face, the cone from the rims).
// Tolerance: 4 standard errors of the run plus the change of the share for a 0.5 % change of
// mu, the file's photon tables against XCOM. The energy balance closes on the energy of the
// particles that entered.
TEST_P(PointSource, TotalEfficiencyIsTheIntegralOverTheSolidAngle) {
    const PointCase& c = GetParam();
    if (!pv::have_data_file()) GTEST_SKIP() << "no data/vaskjob.xse";
    testsupport::Scratch scratch;
    ASSERT_EQ(testsupport::run("cp '" + pv::data_file() + "' vaskjob.xse"), 0);
    char opt[120];
    std::snprintf(opt, sizeof opt, "--point-source=%g,%g,%g", c.S[0], c.S[1], c.S[2]);
    const std::string listing = run(c.body, params(c.body, c.E, c.N), opt);
    ASSERT_NE(listing.find(" THE RESULTS ARE PER HISTORY EMITTED INTO 4 PI"), std::string::npos);
    const Val t = eff(listing, " Total efficiency");
    const double MU = mu_nocoh(kNaI, c.E) * rho_nai(listing);
    const double ref = interaction_share(c.body, c.S, MU);
    const double sys = std::fabs(interaction_share(c.body, c.S, 1.005 * MU) - ref);
    EXPECT_NEAR(t.m, ref, 4 * t.e + sys) << c.name;
    EXPECT_GT(t.e, 0.0);
    EXPECT_NEAR(testsupport::total_fraction(listing), 1.0, 1e-4);
    RecordProperty("efficiency", std::to_string(t.m) + " +- " + std::to_string(t.e) + " against " +
                                     std::to_string(ref) + " (mu 0.5 %: " + std::to_string(sys) + ")");
}

INSTANTIATE_TEST_SUITE_P(Sources, PointSource,
                         ::testing::Values(PointCase{"cylinder_on_axis", {false, 0, 2.5, 5.0}, {0, 0, -3}, 0.662, 20000},
                                           PointCase{"box_beside", {true, 1.0, 0, 5.0}, {4, 1.5, 1}, 0.662, 20000},
                                           PointCase{"cylinder_beside_behind", {false, 0, 2.5, 5.0}, {4, 0.5, 6},
                                                     0.3, 20000}),
                         [](const ::testing::TestParamInfo<PointCase>& i) { return std::string(i.param.name); });

// ---- Broad parallel beam -------------------------------------------------------------------

// A beam along +z on a NaI disc of radius 20 cm and thickness 2 cm: wherever it enters the
// front face (away from the rim), a photon interacts with probability 1 - exp(-mu t), so a
// disc or a rectangle of beam well inside the face has the pencil beam's total efficiency, and
// a disc of twice the detector's radius a quarter of it (the rest misses). The pencil beam and
// the rectangle start off the axis, at (5, -3). Tolerance: 4 combined standard errors against
// the pencil run, and 4 standard errors plus 0.5 % of mu against the formula.
TEST(BroadBeam, TotalEfficiencyIsThePencilBeamsTimesTheShareThatMeetsTheDetector) {
    if (!pv::have_data_file()) GTEST_SKIP() << "no data/vaskjob.xse";
    testsupport::Scratch scratch;
    ASSERT_EQ(testsupport::run("cp '" + pv::data_file() + "' vaskjob.xse"), 0);
    const Body b{false, 0, 20.0, 2.0};
    const double E = 0.662;
    const int N = 4000;
    const std::string pencil = run(b, params(b, E, N, 5, -3), "");
    const Val p = eff(pencil, " Total efficiency");
    const double mut = mu_nocoh(kNaI, E) * rho_nai(pencil) * b.L;
    const double ref = 1 - std::exp(-mut), sys = 0.005 * mut * (1 - ref);
    EXPECT_NEAR(p.m, ref, 4 * p.e + sys) << "pencil beam";
    struct Beam {
        const char* option;
        double XI, YI, share;
    };
    for (const Beam& k : {Beam{"--beam disc:3", 0, 0, 1.0}, Beam{"--beam rect:4,2.5", 5, -3, 1.0},
                          Beam{"--beam disc:40", 0, 0, 0.25}}) {
        const std::string listing = run(b, params(b, E, N, k.XI, k.YI), k.option);
        ASSERT_NE(listing.find(" BROAD PARALLEL BEAM ALONG +Z"), std::string::npos) << k.option;
        const Val t = eff(listing, " Total efficiency");
        EXPECT_NEAR(t.m / k.share, p.m, 4 * std::hypot(t.e / k.share, p.e)) << k.option;
        EXPECT_NEAR(t.m, k.share * ref, 4 * t.e + k.share * sys) << k.option;
        EXPECT_NEAR(testsupport::total_fraction(listing), 1.0, 1e-4) << k.option;
    }
}

// ---- Cascade: coincidence summing ----------------------------------------------------------

// Two lines emitted together, isotropic and uncorrelated, from the centre of the front face of
// a 3" x 3" NaI crystal (the cone is the half-space in front of the source, fraction 1/2).
// Their showers are independent, so with e1, e2 the full-energy peaks of the lines run alone
// and T1, T2 their total efficiencies: the sum peak (both absorbed) is e1 e2, and the peak of
// line 1 in the cascade is e1 (1 - T2) (line 2 must leave nothing), and likewise for line 2.
// Tolerance: 4 combined standard errors.
TEST(Cascade, SumPeakIsTheProductOfThePeakEfficiencies) {
    if (!pv::have_data_file()) GTEST_SKIP() << "no data/vaskjob.xse";
    testsupport::Scratch scratch;
    ASSERT_EQ(testsupport::run("cp '" + pv::data_file() + "' vaskjob.xse"), 0);
    const Body b{false, 0, 3.81, 7.62};
    const int N = 6000;
    const std::string src = " --point-source=0,0,0";
    const std::string l1 = run(b, params(b, 0.3, N), "--source-lines 0.3" + src);
    const std::string l2 = run(b, params(b, 0.3, N), "--source-lines 0.6" + src);
    const std::string lc = run(b, params(b, 0.3, N), "--source-lines 0.3,0.6 --cascade" + src);
    ASSERT_NE(lc.find(" SOURCE LINES:  2, ALL IN EVERY HISTORY (CASCADE), ISOTROPIC AND UNCORRELATED"),
              std::string::npos);
    const Val e1 = eff(l1, " LINE  1     .300000 MEV"), e2 = eff(l2, " LINE  1     .600000 MEV");
    const Val T1 = eff(l1, " Total efficiency"), T2 = eff(l2, " Total efficiency");
    const Val s = eff(lc, " SUM         .900000 MEV");
    const Val c1 = eff(lc, " LINE  1     .300000 MEV"), c2 = eff(lc, " LINE  2     .600000 MEV");
    ASSERT_GT(s.m, 0.02);
    EXPECT_NEAR(s.m, e1.m * e2.m, 4 * std::sqrt(s.e * s.e + std::pow(e1.e * e2.m, 2) + std::pow(e1.m * e2.e, 2)));
    EXPECT_NEAR(c1.m, e1.m * (1 - T2.m),
                4 * std::sqrt(c1.e * c1.e + std::pow(e1.e * (1 - T2.m), 2) + std::pow(e1.m * T2.e, 2)));
    EXPECT_NEAR(c2.m, e2.m * (1 - T1.m),
                4 * std::sqrt(c2.e * c2.e + std::pow(e2.e * (1 - T1.m), 2) + std::pow(e2.m * T1.e, 2)));
    // The cascade's peak record is its sum peak (the full energy of the history is 0.9 MeV).
    EXPECT_NEAR(eff(lc, " Peak efficiency").m, s.m, 1e-6);
    RecordProperty("sum_peak", std::to_string(s.m) + " +- " + std::to_string(s.e) + " against " +
                                   std::to_string(e1.m * e2.m));
}

} // namespace
