// Step-size independence of the default (mixed) electron step and of the random hinge: the
// default step limits against much shorter steps, for backscatter, transmission and deposit of electron pencil beams on
// slabs (tests/harness/eslab.h), with the classic step as the control that shows the test can
// see a step-size dependence. The large-statistics study is tools/electron_study.sh (README,
// "Electron steps"); these runs are short, so each bound is the study's 2% (deposit,
// backscatter) plus 3.5 standard errors of the difference of two independent runs (a
// two-sided probability of 5E-4 for a sound transport).
#include "eslab.h"
#include "transport/estep.h"
#include "physics_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

class ElectronSteps : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (pv::have_data_file()) pv::load_twelve();
    }
    void SetUp() override {
        if (!pv::have_data_file()) GTEST_SKIP() << "no data/vaskjob.xse";
    }
};

constexpr int M_AL = 7, M_CU = 9;

eslab::Steps steps(int32_t alg, float smax) {
    eslab::Steps s;
    s.alg = alg;
    s.smax = smax;
    return s;
}
eslab::Steps hinge(float smax = 0.0f) { return steps(ESALG_HINGE, smax); }
eslab::Steps mixed(float smax = 0.0f) { return steps(ESALG_MIXED, smax); }
// The programs' default step.
eslab::Steps dflt(float smax = 0.0f) { return mixed(smax); }

// |a - b| within the fraction REL of b plus K standard errors of the difference.
::testing::AssertionResult agree(const char* what, double a, double ea, double b, double eb, double rel, double K) {
    const double sd = std::sqrt(ea * ea + eb * eb), bound = rel * std::fabs(b) + K * sd;
    if (std::fabs(a - b) <= bound) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << what << ": " << a << " +- " << ea << " against " << b << " +- " << eb
                                         << " (bound " << bound << ")";
}

std::string show(const eslab::Tally& t, long n) { return std::to_string(t.mean(n)) + " +- " + std::to_string(t.err(n)); }

// Runs N histories of 1 MeV electrons on 0.2 cm of silicon with the steps D and with the
// steps S (streams SEED and SEED + 1) and expects their deposits and backscatter within 2%
// plus 3.5 standard errors of the difference; returns both results.
std::pair<eslab::Result, eslab::Result> silicon_pair(long N, uint64_t SEED, const eslab::Steps& D, const eslab::Steps& S) {
    const eslab::Result d = eslab::run(pv::M_SI, 0.2f, 1, 1.0, N, SEED, D);
    const eslab::Result s = eslab::run(pv::M_SI, 0.2f, 1, 1.0, N, SEED + 1, S);
    EXPECT_TRUE(agree("deposit", d.dep.mean(N), d.dep.err(N), s.dep.mean(N), s.dep.err(N), 0.02, 3.5));
    EXPECT_TRUE(agree("backscatter", d.back.mean(N), d.back.err(N), s.back.mean(N), s.back.err(N), 0.02, 3.5));
    return {d, s};
}

// 1 MeV electrons on 0.2 cm of silicon: the default (mixed) step against a largest step of
// 0.00125 cm (where every step is short and the collisions are taken nearly one by one; the
// longest default steps here are about 0.01 cm). The mean deposit (error about 0.15%) within
// 2%, backscatter within 2% plus the statistics (with 4000 histories the bound is about 0.026
// on 0.11: this short run sees a step-size fault of 25% in backscatter; the study resolves
// 1%); and the default takes far fewer steps. The classic step at its default gives about
// 20% less backscatter than the converged step (0.089 against 0.113, README), 3 standard
// errors of the difference here: the control asserts the order.
TEST_F(ElectronSteps, SiliconSlabDefaultAgreesWithShortSteps) {
    const long N = 4000;
    const auto [d, s] = silicon_pair(N, 11, dflt(), dflt(0.00125f));
    EXPECT_LT(d.steps, s.steps); // the short limit bites
    const eslab::Result c = eslab::run(pv::M_SI, 0.2f, 1, 1.0, N, 13, eslab::Steps{});
    EXPECT_LT(c.back.mean(N), s.back.mean(N));
    RecordProperty("default_back", show(d.back, N));
    RecordProperty("short_back", show(s.back, N));
    RecordProperty("classic_default_back", show(c.back, N));
    RecordProperty("default_dep", show(d.dep, N));
    RecordProperty("short_dep", show(s.dep, N));
}

// Backscatter from thick copper at 0.5 MeV (about a third of the electrons come back, so a
// short run resolves a few per cent): the default step and the random hinge, each at its
// default against a largest step of r0/32 (r0 = 0.2197 g/cm2 / 8.96 g/cm3, the silicon CSDA
// range scaled to copper), and the default against the hinge's default (a fault of the mixed
// step's deflections, their places along the path or its long steps would show here: the
// hard collisions all at the hinge gave 2% more backscatter from aluminium at 0.1 MeV).
TEST_F(ElectronSteps, ThickCopperBackscatterDoesNotDependOnTheStep) {
    const long N = 6000;
    const float R32 = 0.2197f / 8.96f / 32.0f;
    const eslab::Result d = eslab::run(M_CU, 1.0f, 1, 0.5, N, 21, dflt());
    const eslab::Result ds = eslab::run(M_CU, 1.0f, 1, 0.5, N, 22, dflt(R32));
    const eslab::Result h = eslab::run(M_CU, 1.0f, 1, 0.5, N, 23, hinge());
    const eslab::Result hs = eslab::run(M_CU, 1.0f, 1, 0.5, N, 24, hinge(R32));
    EXPECT_TRUE(agree("default against r0/32", d.back.mean(N), d.back.err(N), ds.back.mean(N), ds.back.err(N), 0.02, 3.5));
    EXPECT_TRUE(agree("hinge against r0/32", h.back.mean(N), h.back.err(N), hs.back.mean(N), hs.back.err(N), 0.02, 3.5));
    EXPECT_TRUE(agree("default against hinge", d.back.mean(N), d.back.err(N), h.back.mean(N), h.back.err(N), 0.02, 3.5));
    EXPECT_EQ(d.trans.s, 0.0); // 1 cm is beyond the range
    EXPECT_EQ(h.trans.s, 0.0);
    RecordProperty("default_back", show(d.back, N));
    RecordProperty("default_short_back", show(ds.back, N));
    RecordProperty("hinge_back", show(h.back, N));
    RecordProperty("hinge_short_back", show(hs.back, N));
}

// The slab cut into layers of the same medium (the internal boundaries of detector cells)
// gives the same results as the whole slab: a step ends at every boundary and starts anew
// beyond it, and near one the default step is as short as the hinge's. Aluminium, 1 MeV,
// 0.2 cm in one and in eight layers, default step.
TEST_F(ElectronSteps, InternalBoundariesChangeNothing) {
    const long N = 4000;
    const eslab::Result one = eslab::run(M_AL, 0.2f, 1, 1.0, N, 31, dflt());
    const eslab::Result eight = eslab::run(M_AL, 0.2f, 8, 1.0, N, 32, dflt());
    EXPECT_TRUE(agree("deposit", eight.dep.mean(N), eight.dep.err(N), one.dep.mean(N), one.dep.err(N), 0.0, 3.5));
    EXPECT_TRUE(agree("backscatter", eight.back.mean(N), eight.back.err(N), one.back.mean(N), one.back.err(N), 0.0, 3.5));
    EXPECT_TRUE(agree("transmission", eight.trans.mean(N), eight.trans.err(N), one.trans.mean(N), one.trans.err(N), 0.0, 3.5));
    RecordProperty("one_layer", show(one.dep, N) + " MeV, back " + show(one.back, N) + ", trans " + show(one.trans, N));
    RecordProperty("eight_layers", show(eight.dep, N) + " MeV, back " + show(eight.back, N) + ", trans " + show(eight.trans, N));
}

// Energy conservation of the hinge and of the mixed step: in a slab thicker than the range
// with no way out but backward, the energy deposited plus what leaves (backscattered
// electrons and every photon) is the incident kinetic energy, history by history, to
// single-precision rounding. The geometry sets DNEAR, so that the mixed step takes its long
// steps inside.
double worst_imbalance(int32_t alg) {
    const long N = 300;
    double worst = 0;
    double edep = 0, eout = 0;
    // Score every deposit inside and every discard outside (code 3 carries the energy that
    // leaves: kinetic for electrons, all of it for photons).
    for (int i = 1; i <= 3; ++i) {
        MISC.MEDREG[i] = i == 2 ? M_CU : 0;
        MISC.RHOREG[i] = i == 2 ? MEDIA.RHO[M_CU] : 0.0f;
        BOUNDS.ECUT[i] = i == 2 ? THRESH.AE[M_CU] : 0.0f;
        BOUNDS.PCUT[i] = i == 2 ? THRESH.AP[M_CU] : 0.0f;
        USERSC.TMXFAC[i] = 0.0f;
        USERSC.ERNGRJ[i] = 0.0f;
        EDGE.KEDGEZ[i] = 0;
        USERXT.IPEANG[i] = 0;
    }
    for (int k = 1; k <= 25; ++k) EPCONT.IAUSON[k] = k <= 5 ? 1 : 0;
    ESTOPT.IESALG = alg;
    harness::howfar = [] {
        const int n = STACK.NSTK;
        if (STACK.IR[n] != 2) {
            EPCONT.IDROP = 1;
            return;
        }
        const float w = STACK.W[n], z = STACK.Z[n];
        STACK.DNEAR[n] = float(std::min(double(z), 1.0 - z) - DNEAR_MARGIN);
        if (w > 0.0f && (1.0f - z) / w <= EPCONT.USTEP) EPCONT.USTEP = (1.0f - z) / w, EPCONT.IRNEW = 3;
        if (w < 0.0f && -z / w <= EPCONT.USTEP) EPCONT.USTEP = -z / w, EPCONT.IRNEW = 1;
    };
    harness::ausgab = [&](int32_t iarg) {
        if (STACK.IR[STACK.NSTK] == 2 && iarg != 3) edep += EPCONT.DEPE;
        if (iarg == 3) eout += EPCONT.DEPE;
    };
    RNGSET(RNG_PHILOX, 41);
    for (long i = 0; i < N; ++i) {
        RNGHIS(1, int32_t(i + 1));
        edep = eout = 0;
        SHOWER(-1, float(0.5 + pv::RM), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 2, 1.0f);
        worst = std::max(worst, std::fabs(edep + eout - 0.5));
    }
    harness::reset();
    ESTOPT = Estopt{ESALG_CLASSIC, 0.0f, 1000.0f, 1};
    return worst;
}

TEST_F(ElectronSteps, HingeAndMixedConserveEnergy) {
    EXPECT_LT(worst_imbalance(ESALG_HINGE), 1.0E-4) << "hinge: largest imbalance of a history, MeV";
    EXPECT_LT(worst_imbalance(ESALG_MIXED), 1.0E-4) << "mixed: largest imbalance of a history, MeV";
}


// The mixed deflection against the deflection it stands for, the hinge's collisions one by
// one (SSCAT) over the same step, in copper at 0.3 MeV, for steps of about 6 collisions
// (every one hard), 60, 175 and 580 (a step that leaves a mean cosine of 0.3): the mean
// cosine (the first Legendre coefficient, which the mixed step keeps) agrees with SSCAT's to
// 3.5 standard errors, and the distributions of cos(theta) agree by a two-sample chi-square
// test in 16 bins of SSCAT's quantiles (the 0.999 point of chi-square with 15 degrees of
// freedom is 37.7; H. Cramer, Mathematical Methods of Statistics, 1946, table), from less
// than half the random numbers. (The soft part from Fisher's distribution, ESTOPT.SOFTK =
// 0, fails the last case: chi-square 44, too many deflections at both ends.)
struct Deflections {
    std::vector<double> mu;
    int64_t draws = 0;
    double collisions = 0; // single scatterings sampled (the mixed step's: the hard ones)
};
// A mixed step of OMEGA0 in copper at 0.3 MeV, an electron on top of the stack.
void step_in_copper(double omega0, uint64_t seed) {
    const double T = 0.3, E = T + pv::RM;
    USEFUL.MEDIUM = M_CU;
    EPCONT.DENSF = 1.0f;
    EPCONT.ESTART = float(E);
    EPCONT.BETASQ = float(1.0 - pv::RM * pv::RM / (E * E));
    EPCONT.APSTEP = float(omega0 * double(EPCONT.BETASQ) / double(ELECIN.BLCC[M_CU]));
    ESTOPT = Estopt{ESALG_MIXED, 0.0f, 1000.0f, 1};
    STACK.NSTK = 1;
    STACK.IQ[1] = -1;
    RNGSET(RNG_PHILOX, seed);
}
Deflections deflect(bool use_mixed, double omega0, int n, uint64_t seed) {
    Deflections d;
    step_in_copper(omega0, seed);
    for (int i = 0; i < n; ++i) {
        STACK.U[1] = 0.0f, STACK.V[1] = 0.0f, STACK.W[1] = 1.0f;
        if (use_mixed) {
            MDEFL();
        } else {
            MSWORK.OMEGA0 = float(double(ELECIN.BLCC[M_CU]) * double(EPCONT.APSTEP) / double(EPCONT.BETASQ));
            SSCAT();
        }
        d.mu.push_back(STACK.W[1]);
        d.collisions += HSWORK.NSS;
    }
    d.draws = RNGCNT();
    ESTOPT = Estopt{ESALG_CLASSIC, 0.0f, 1000.0f, 1};
    return d;
}

TEST_F(ElectronSteps, MixedDeflectionAgreesWithCollisionByCollision) {
    for (const double omega0 : {5.0, 50.0, 150.0, 500.0}) {
        SCOPED_TRACE(omega0);
        const int n = 40000;
        const Deflections m = deflect(true, omega0, n, 62), s = deflect(false, omega0, n, 63);
        auto mean_err = [n](const std::vector<double>& v, double& err) {
            double a = 0, a2 = 0;
            for (double x : v) a += x, a2 += x * x;
            a /= n;
            err = std::sqrt((a2 / n - a * a) / (n - 1));
            return a;
        };
        double em, es;
        const double mm = mean_err(m.mu, em), ms = mean_err(s.mu, es);
        EXPECT_NEAR(mm, ms, 3.5 * std::hypot(em, es)) << "mean cosine";
        if (omega0 == 5.0) {
            // Every collision hard: as many as SSCAT's, in number (Poisson, sd sqrt(n lambda)).
            EXPECT_NEAR(m.collisions, s.collisions, 3.5 * std::sqrt(2.0 * s.collisions)) << "collisions";
        }
        std::vector<double> q = s.mu;
        std::sort(q.begin(), q.end());
        std::vector<double> edges;
        for (int k = 1; k < 16; ++k) edges.push_back(q[size_t(k) * q.size() / 16]);
        std::vector<double> cm(16, 0.0), cs(16, 0.0);
        for (double x : m.mu) cm[std::upper_bound(edges.begin(), edges.end(), x) - edges.begin()] += 1;
        for (double x : s.mu) cs[std::upper_bound(edges.begin(), edges.end(), x) - edges.begin()] += 1;
        double chi2 = 0;
        for (int k = 0; k < 16; ++k)
            if (cm[k] + cs[k] > 0) chi2 += (cm[k] - cs[k]) * (cm[k] - cs[k]) / (cm[k] + cs[k]);
        EXPECT_LT(chi2, 37.7) << "two-sample chi-square, 15 degrees of freedom";
        EXPECT_LT(m.draws, s.draws / 2) << "the mixed deflection draws fewer numbers";
        RecordProperty("chi2_omega0_" + std::to_string(int(omega0)), std::to_string(chi2));
    }
}

// Where the mixed step's deflections sit along its path: in a step with a soft part (OMEGA0 =
// 150, about 175 collisions) the soft deflection and each hard collision at a uniform point
// of its own (positions sorted along the path, within it, their mean and the fraction in the
// first quarter as for uniform points, to 3.5 standard errors; two deflections of a step at
// one point would be a fault), and in a step of every collision hard (OMEGA0 = 5) all at one
// uniform point, the hinge.
TEST_F(ElectronSteps, MixedDeflectionsSitAlongThePath) {
    for (const double omega0 : {5.0, 150.0}) {
        SCOPED_TRACE(omega0);
        step_in_copper(omega0, 71);
        const double S = EPCONT.APSTEP;
        const int n = 20000;
        double sum = 0, quarter = 0, points = 0, shared = 0;
        for (int i = 0; i < n; ++i) {
            const int32_t NK = MKICKS(true);
            const std::vector<Mkick>& K = MKICKV();
            for (int32_t k = 0; k < NK; ++k) {
                ASSERT_GE(K[k].T, 0.0);
                ASSERT_LE(K[k].T, S);
                if (k > 0) {
                    ASSERT_LE(K[k - 1].T, K[k].T) << "sorted along the path";
                    if (K[k - 1].T == K[k].T) ++shared;
                }
            }
            // one position per step when they share it, else every one
            for (int32_t k = 0; k < NK; ++k)
                if (k == 0 || K[k].T != K[k - 1].T) sum += K[k].T / S, quarter += K[k].T < 0.25 * S, ++points;
        }
        ASSERT_GT(points, n / 2.0);
        EXPECT_NEAR(sum / points, 0.5, 3.5 * std::sqrt(1.0 / 12.0 / points)) << "mean position";
        EXPECT_NEAR(quarter / points, 0.25, 3.5 * std::sqrt(0.25 * 0.75 / points)) << "first quarter";
        if (omega0 == 5.0)
            EXPECT_GT(shared, 0.0) << "the collisions of a short step at the hinge";
        else
            EXPECT_EQ(shared, 0.0) << "every deflection at a point of its own";
    }
    ESTOPT = Estopt{ESALG_CLASSIC, 0.0f, 1000.0f, 1};
}

} // namespace
