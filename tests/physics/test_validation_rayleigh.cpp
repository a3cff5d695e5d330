// Rayleigh scattering end to end: the bundled data file's Rayleigh tables, loaded by HATCH with
// the Rayleigh option requested and sampled by PHOTON in an unbounded medium, against the
// coherent-scattering cross section written out here from its published form, and the share
// of Rayleigh events among first interactions against the COHE table and against XCOM.
//
// The cross section (J. H. Hubbell et al., J. Phys. Chem. Ref. Data 4 (1975) 471, eq. for
// coherent scattering in the form-factor approximation):
//   dsigma/dOmega = r_e^2 (1 + cos^2 theta)/2 * sum_i n_i F(x, Z_i)^2,
//   x = sin(theta/2)/lambda (1/Angstrom), lambda = hc/E,
// so that with u = 1 - cos theta, x^2 = u E^2 / (2 (hc)^2), and the density in cos theta over
// [-1, 1] is proportional to (1 + cos^2)/2 * sum_i n_i F(x, Z_i)^2 (dOmega = 2 pi dcos). The
// atomic form factors F are those of the X-ray library (FF_Rayl), called here directly.
// PHOTON draws q = x^2 from the medium's table (the normalised distribution of sum n F^2 in
// q from 0 to (UP/hc)^2), rejects cos theta < -1, which cuts q off at the kinematic limit
// (E/hc)^2, and applies the Thomson factor by rejection: the density above, no more and no
// less, is what those steps realise.
#include "harness.h"
#include "io/fio.h"
#include "kernel.h"
#include "particle.h"
#include "physics_util.h"
#include "scratch.h"
#include "stats.h"

#include <xraylib/xraylib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// h c in MeV Angstrom (CODATA 2018: h c = 1.239841984E-6 eV m).
constexpr double HC = 1.239841984e-2;

// Regions of the test: region 1 holds NaI, region 2 lead, both with Rayleigh switched on.
constexpr int R_NAI = 1, R_PB = 2;

// Saved kernel switches, restored after the suite.
struct Saved {
    int32_t medreg[3], irayrg[3], kedgez[3], ipeang[3];
    float rhoreg[3], pcut[3], ecut[3];
    int32_t iauson[26];
    float xformc;
};

class RayleighValidation : public ::testing::Test {
  protected:
    static Saved saved;
    static bool loaded;

    // The twelve built-in media loaded by HATCH from a copy of the bundled data file, with
    // the Rayleigh option requested through the region switches of a NaI and a lead region.
    static void SetUpTestSuite() {
        loaded = false;
        if (!pv::have_data_file()) return;
        for (int r = 1; r <= 2; ++r) {
            saved.medreg[r] = MISC.MEDREG[r];
            saved.irayrg[r] = MISC.IRAYRG[r];
            saved.kedgez[r] = EDGE.KEDGEZ[r];
            saved.ipeang[r] = USERXT.IPEANG[r];
            saved.rhoreg[r] = MISC.RHOREG[r];
            saved.pcut[r] = BOUNDS.PCUT[r];
            saved.ecut[r] = BOUNDS.ECUT[r];
        }
        std::memcpy(saved.iauson, EPCONT.IAUSON, sizeof saved.iauson);
        saved.xformc = USERVR.XFORMC;

        pv::load_twelve([] {
            MISC.MEDREG[R_NAI] = pv::M_NAI;
            MISC.MEDREG[R_PB] = pv::M_PB;
            MISC.IRAYRG[R_NAI] = MISC.IRAYRG[R_PB] = 1;
        });
        loaded = true;
    }
    static void TearDownTestSuite() {
        if (!loaded) return;
        harness::reset();
        for (int r = 1; r <= 2; ++r) {
            MISC.MEDREG[r] = saved.medreg[r];
            MISC.IRAYRG[r] = saved.irayrg[r];
            EDGE.KEDGEZ[r] = saved.kedgez[r];
            USERXT.IPEANG[r] = saved.ipeang[r];
            MISC.RHOREG[r] = saved.rhoreg[r];
            BOUNDS.PCUT[r] = saved.pcut[r];
            BOUNDS.ECUT[r] = saved.ecut[r];
        }
        std::memcpy(EPCONT.IAUSON, saved.iauson, sizeof saved.iauson);
        USERVR.XFORMC = saved.xformc;
        for (int m = 1; m <= MEDIA.NMED; ++m)
            MEDIA.IRAYMD[m] = 0;
    }
    void SetUp() override {
        if (!pv::have_data_file()) GTEST_SKIP() << "no bundled data file";
        ASSERT_TRUE(loaded);
    }
};
Saved RayleighValidation::saved;
bool RayleighValidation::loaded = false;

// The medium's elements and atoms per formula unit, from the file's element lines as HATCH
// read them (PZ: atoms per formula unit, normalised; only the ratios matter).
struct Element {
    int Z;
    double atoms, A;
};
std::vector<Element> elements(int m) {
    std::vector<Element> el;
    for (int i = 1; i <= BREMPR.NE[m]; ++i)
        el.push_back({int(BREMPR.ZELEM[m][i]), double(BREMPR.PZ[m][i]), double(BREMPR.AELEM[m][i])});
    return el;
}

// The angular density of Rayleigh scattering in u = 1 - cos theta, unnormalised (see the top).
double density_u(const std::vector<Element> &el, double E, double u) {
    const double c = 1 - u;
    const double x = std::sqrt(std::max(0.0, 0.5 * u)) * E / HC;
    double s = 0;
    for (const auto &e : el) {
        const double f = FF_Rayl(e.Z, x, nullptr);
        s += e.atoms * f * f;
    }
    return 0.5 * (1 + c * c) * s;
}

// Integral of the density over u in [a, b], 0 <= a < b <= 2: Simpson's rule in ln u, where the
// form factors fall off over decades of u, and in u itself over the part next to u = 0.
double integral_u(const std::vector<Element> &el, double E, double a, double b) {
    const double split = 1e-9;
    double s = 0;
    if (a < split) {
        const double top = std::min(b, split);
        s += testsupport::simpson([&](double u) { return density_u(el, E, u); }, a, top, 8);
        a = top;
    }
    if (b > a)
        s += testsupport::simpson(
            [&](double t) {
                const double u = std::exp(t);
                return density_u(el, E, u) * u;
            },
            std::log(a), std::log(b), 256);
    return s;
}

// Bin edges in u of nb bins of about equal probability over [0, umax]: the cumulative distribution on a grid
// even in ln u, inverted by linear interpolation. (The bin probabilities themselves are then
// integrated bin by bin, so the edges need not be exact.)
std::vector<double> equal_bins(const std::vector<Element> &el, double E, int nb, double umax) {
    const int K = 4000;
    std::vector<double> u(K + 1), c(K + 1);
    u[0] = 0;
    c[0] = 0;
    const double ua = 1e-8;
    for (int k = 1; k <= K; ++k) {
        u[k] = ua * std::pow(umax / ua, double(k - 1) / (K - 1));
        c[k] = c[k - 1] + integral_u(el, E, u[k - 1], u[k]);
    }
    std::vector<double> edges = {0.0};
    for (int j = 1; j < nb; ++j) {
        const double t = c[K] * j / nb;
        const int k = int(std::lower_bound(c.begin(), c.end(), t) - c.begin());
        edges.push_back(u[k - 1] + (t - c[k - 1]) / (c[k] - c[k - 1]) * (u[k] - u[k - 1]));
    }
    edges.push_back(umax);
    return edges;
}

using pv::xcom_coh_total;

struct Case {
    const char *name;
    int m, r;
    double E; // MeV
};

// Photons of energy E start along +z in an unbounded medium; the first interaction is
// recorded. A Rayleigh event (codes 23, 24) gives the scattered direction, whose z cosine is
// cos theta; after the first interaction the photon is discarded at its next step.
struct FirstInteractions {
    long n = 0, rayleigh = 0;
    long unfinished = 0;   // histories that ended without an interaction (none in an unbounded medium)
    std::vector<double> u; // 1 - cos theta of every Rayleigh event
};

FirstInteractions run(const Case &k, long N) {
    for (int i = 0; i <= 25; ++i)
        EPCONT.IAUSON[i] = 0;
    // codes 15, 17, 19 (before pair, Compton, photoabsorption), 23, 24 (before, after Rayleigh)
    EPCONT.IAUSON[16] = EPCONT.IAUSON[18] = EPCONT.IAUSON[20] = 1;
    EPCONT.IAUSON[24] = EPCONT.IAUSON[25] = 1;
    USERVR.XFORMC = 0.0f;
    MISC.RHOREG[k.r] = MEDIA.RHO[k.m];
    BOUNDS.PCUT[k.r] = THRESH.AP[k.m];
    BOUNDS.ECUT[k.r] = THRESH.AE[k.m];
    EDGE.KEDGEZ[k.r] = 0;
    USERXT.IPEANG[k.r] = 0;

    FirstInteractions res;
    bool done = false, rayleigh = false;
    harness::howfar = [&] {
        if (done) EPCONT.IDROP = 1; // no boundary until the first interaction, then discard
    };
    harness::ausgab = [&](int32_t iarg) {
        if (done) return;
        if (iarg == 15 || iarg == 17 || iarg == 19) done = true;
        if (iarg == 23) rayleigh = true;
        if (iarg == 24) {
            done = true;
            res.u.push_back(1.0 - double(STACK.W[STACK.NSTK]));
        }
    };
    for (long i = 0; i < N; ++i) {
        done = rayleigh = false;
        testsupport::start(testsupport::Particle(0, k.E).in(k.r));
        int32_t ircode = 0;
        PHOTON(ircode);
        STACK.NSTK = 0; // products of the other interactions are not followed
        if (!done) ++res.unfinished;
        ++res.n;
        if (rayleigh) ++res.rayleigh;
    }
    harness::reset();
    return res;
}

// The polar angle of Rayleigh-scattered photons: chi-square over 50 bins of cos theta of
// about equal probability against the cross section, fixed seed, the 1E-4 limit. The share
// of Rayleigh events among first interactions: against 1 - COHE as the kernel looks it up
// (binomial, 3.89 standard errors, two-sided 1E-4), and the COHE lookup against XCOM's
// mu_coh/mu_total within 1%.
// With umax < 2 the angle is compared over u = 1 - cos theta in [0, umax] only, the events
// beyond left out of both sides.
void check(const Case &k, long N, double umax = 2.0) {
    constexpr int NB = 50;
    SCOPED_TRACE(k.name);
    const auto el = elements(k.m);
    ASSERT_GT(el.size(), 0u);
    const FirstInteractions fi = run(k, N);
    EXPECT_EQ(fi.unfinished, 0);

    // angle
    const std::vector<double> edges = equal_bins(el, k.E, NB, umax);
    std::vector<double> prob(NB);
    for (int j = 0; j < NB; ++j)
        prob[j] = integral_u(el, k.E, edges[j], edges[j + 1]);
    std::vector<long> obs(NB, 0);
    for (double u : fi.u) {
        ASSERT_GE(u, 0.0);
        ASSERT_LE(u, 2.0);
        if (u > umax) continue;
        const int j = int(std::upper_bound(edges.begin(), edges.end(), u) - edges.begin()) - 1;
        ++obs[std::min(j, NB - 1)];
    }
    const pv::Chi2 c2 = pv::chi_square(obs, prob);
    EXPECT_LT(c2.chi2, c2.limit()) << "chi2 " << c2.chi2 << " ndf " << c2.ndf << " over " << fi.u.size()
                                   << " Rayleigh events";

    // share of Rayleigh events, against the kernel's COHE lookup as PHOTON makes it
    const float eig = float(k.E);
    const float gle = float(std::log(double(eig)));
    const int L = LOCATE(PHOTIN.GE0[k.m], PHOTIN.GE1[k.m], gle);
    const double cohfac = LOOKUP(PHOTIN.COHE0[k.m], PHOTIN.COHE1[k.m], L, gle);
    const double p = 1.0 - cohfac;
    const double z = (double(fi.rayleigh) - double(fi.n) * p) / std::sqrt(double(fi.n) * p * (1 - p));
    EXPECT_LT(std::fabs(z), 3.89) << "Rayleigh share " << double(fi.rayleigh) / fi.n << " against 1 - COHE "
                                  << p;

    // the COHE lookup against XCOM, mixtures by mass fraction
    double coh = 0, tot = 0, wsum = 0;
    for (const auto &e : el)
        wsum += e.atoms * e.A;
    for (const auto &e : el) {
        double c = 0, t = 0;
        xcom_coh_total(e.Z, k.E, c, t);
        coh += e.atoms * e.A / wsum * c;
        tot += e.atoms * e.A / wsum * t;
    }
    EXPECT_NEAR(p / (coh / tot), 1.0, 0.01) << "1 - COHE " << p << " XCOM " << coh / tot;

    std::printf("  %-12s chi2 %8.2f ndf %3d (limit %6.2f), %7zu Rayleigh of %ld: share %.5f, "
                "1 - COHE %.5f (z %+.2f), XCOM %.5f\n",
                k.name, c2.chi2, c2.ndf, c2.limit(), fi.u.size(), fi.n, double(fi.rayleigh) / fi.n, p, z,
                coh / tot);
}

TEST_F(RayleighValidation, AngleAndShareAgainstCrossSection) {
    testsupport::seed(123456789);
    const Case cases[] = {
        {"NaI 30 keV", pv::M_NAI, R_NAI, 0.030},
        {"NaI 200 keV", pv::M_NAI, R_NAI, 0.200},
        {"Pb 30 keV", pv::M_PB, R_PB, 0.030},
        {"Pb 200 keV", pv::M_PB, R_PB, 0.200},
    };
    for (const Case &k : cases)
        check(k, 3000000);
}

// At 1 MeV the kinematic limit (E/hc)^2 = 6505 per square Angstrom lies inside the table's last
// interval. The table holds the distribution of q in NGR intervals of equal probability, linear
// in the random number within each, so the last interval (the 1/NGR of the events with the
// largest momentum transfers, from about 560 per square Angstrom in NaI and 2040 in lead up to
// (UP/hc)^2) is uniform in q: the form-factor tail beyond its start is not resolved, and above
// about 0.3 MeV (NaI) or 0.56 MeV (lead) that part of the distribution differs from the cross
// section. Below the start of the last interval the distribution is checked as everywhere
// else, and the events beyond it stay within a few times their 1/NGR share.
TEST_F(RayleighValidation, AngleAtOneMeVBelowTheLastInterval) {
    testsupport::seed(987654321);
    const Case cases[] = {
        {"NaI 1 MeV", pv::M_NAI, R_NAI, 1.0},
        {"Pb 1 MeV", pv::M_PB, R_PB, 1.0},
    };
    for (const Case &k : cases) {
        // q at the start of the last interval: its line at the random number that begins it.
        const int m = k.m, ngr = PHOTIN.NGR[m];
        const double r0 = (double(ngr) - PHOTIN.RCO0[m]) / PHOTIN.RCO1[m];
        const double q0 = double(PHOTIN.RSCT1[m][ngr]) * r0 + PHOTIN.RSCT0[m][ngr];
        const double umax = 2.0 * q0 * (HC / k.E) * (HC / k.E); // x^2 = u E^2 / (2 (hc)^2)
        ASSERT_GT(umax, 0.0);
        ASSERT_LT(umax, 2.0) << "the kinematic limit is inside the last interval at this energy";
        check(k, 2000000, umax);
        const FirstInteractions fi = run(k, 200000);
        long beyond = 0;
        for (double u : fi.u)
            beyond += u > umax;
        EXPECT_LT(double(beyond), 3.0 * double(fi.u.size()) / ngr) << k.name;
    }
}

} // namespace
