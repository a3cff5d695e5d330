// Multiple scattering: no deflection for short steps, Moliere's B from its fit against the
// root of B - ln B = ln OMEGA0 (with the switch at 1.30685 and the clamp beyond the fit), and
// the sampled angles against Moliere's distribution and its mean square deflection.
#include "io/fio.h"
#include "kernel.h"
#include "particle.h"
#include "scratch.h"
#include "transport/estep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// One step of path APSTEP at nominal density with beta = 1 and total energy ESTART: then
// OMEGA0 = BLCC APSTEP and chi_c = XCC sqrt(APSTEP)/ESTART.
void set_step(float blcc, float xcc, float apstep, float estart) {
    SINTAB();
    USEFUL.MEDIUM = 1;
    ELECIN.BLCC[1] = blcc;
    ELECIN.XCC[1] = xcc;
    EPCONT.APSTEP = apstep;
    EPCONT.DENSF = 1.0f;
    EPCONT.BETASQ = 1.0f;
    EPCONT.ESTART = estart;
}

// Moliere's B: the root of B - ln B = BLC (Newton's method from above).
double moliere_b(double blc) {
    double b = std::max(blc, 2.0) + 2.0;
    for (int k = 0; k < 100; ++k)
        b -= (b - std::log(b) - blc) / (1.0 - 1.0 / b);
    return b;
}

TEST(Mscat, NoDeflectionWhenAtMostOneScatteringIsExpected) {
    set_step(1000.0f, 1.0f, 1.0E-3f, 1.0f); // OMEGA0 = 1 exactly
    const int32_t n0 = MISC.NNOSCT;
    const int32_t ixx = testsupport::seed(12345);
    UPHIOT.THETA = 0.5f;
    MSCAT();
    EXPECT_EQ(UPHIOT.THETA, 0.0f);
    EXPECT_EQ(UPHIOT.SINTH, 0.0f);
    EXPECT_EQ(UPHIOT.COSTH, 1.0f);
    EXPECT_EQ(MISC.NNOSCT, n0 + 1);
    EXPECT_EQ(RANDOM.IXX, ixx) << "no random number drawn";

    EPCONT.APSTEP = 1.01E-3f; // just more than one scattering: a deflection is sampled
    MSCAT();
    EXPECT_EQ(MISC.NNOSCT, n0 + 1);
    EXPECT_NE(RANDOM.IXX, ixx);
    EXPECT_GT(UPHIOT.THETA, 0.0f);
}

// Below BLC = 1.30685 (where B = 2, 2 - ln 2 = 1.306853) B is linear in BLC; above it comes
// from the quadratic pieces, which follow the root within 0.5 %.
TEST(Mscat, MoliereBFitAndItsSwitch) {
    for (double blc : {1.3068, 1.3069, 1.5, 2.0, 3.0, 4.0, 6.0, 8.0, 12.0, 20.0, 25.0, 30.0, 34.0}) {
        SCOPED_TRACE(blc);
        set_step(float(std::exp(blc)), 1.0f, 1.0f, 10.0f);
        testsupport::seed(987654321);
        MSCAT();
        const double b = MSWORK.B;
        if (double(MSWORK.BLC) <= 1.30685) {
            EXPECT_LT(blc, 1.30685);
            EXPECT_NEAR(b, 1.530394 * double(MSWORK.BLC), 1e-6);
        } else {
            EXPECT_GE(MSWORK.IB, 1);
            EXPECT_LE(MSWORK.IB, 8);
            if (blc < 1.4) {
                EXPECT_EQ(MSWORK.IB, 1);
            }
        }
        EXPECT_NEAR(b / moliere_b(MSWORK.BLC), 1.0, 0.005);
    }
    // Both sides of the switch give B = 2 within the fit accuracy.
    set_step(float(std::exp(1.30684)), 1.0f, 1.0f, 10.0f);
    MSCAT();
    const double below = MSWORK.B;
    set_step(float(std::exp(1.30686)), 1.0f, 1.0f, 10.0f);
    MSCAT();
    EXPECT_NEAR(MSWORK.B, below, 0.005);
    EXPECT_NEAR(below, 2.0, 1e-4);
}

// A step so long that the fit index passes its 8 pieces: the warning line, then the last
// piece (the clamp), which still follows the root within 0.1 % at BLC = 40.
TEST(Mscat, FitIndexBeyondTheTableIsReportedAndClamped) {
    testsupport::Scratch scratch;
    fio::open(6, "vaskjob.out", fio::Status::Replace);
    set_step(float(std::exp(40.0)), 1.0f, 1.0f, 1.0E6f);
    testsupport::seed(987654321);
    MSCAT();
    fio::close(6);
    EXPECT_EQ(testsupport::read_file("vaskjob.out"), " NBGB<IB=   10\n");
    EXPECT_EQ(MSWORK.IB, 8);
    EXPECT_NEAR(MSWORK.B / moliere_b(MSWORK.BLC), 1.0, 0.001);
}

// ---- Moliere's distribution ----------------------------------------------------------------
// In the reduced angle x = theta/(chi_c sqrt(B)), f(x) = f0 + f1/B + f2/B^2 with (Bethe 1953)
//   f_n(x) = (1/n!) Int_0^inf u J0(xu) exp(-u^2/4) [(u^2/4) ln(u^2/4)]^n du,
// normalised as Int f x dx = 1. The cumulative distribution and the truncated second moment
// follow with Int_0^a x J0(xu) dx = a J1(au)/u and Int_0^a x^3 J0(xu) dx = a^3 J1(au)/u
// - 2 a^2 J2(au)/u^2.
double moliere_integral(int n, double a, bool moment, double B) {
    const int K = 6000;
    const double umax = 14.0, h = umax / K;
    double sum = 0.0;
    for (int k = 1; k <= K; ++k) { // the integrand vanishes at u = 0
        const double u = k * h;
        const double q = u * u / 4.0;
        const double w = std::exp(-q) * std::pow(q * std::log(q), n);
        const double g = moment ? u * (a * a * a * std::cyl_bessel_j(1.0, a * u) / u -
                                       2.0 * a * a * std::cyl_bessel_j(2.0, a * u) / (u * u))
                                : a * std::cyl_bessel_j(1.0, a * u);
        sum += (k == K ? 1.0 : (k % 2 ? 4.0 : 2.0)) * w * g;
    }
    const double fact = n == 2 ? 2.0 : 1.0;
    return sum * h / 3.0 / fact / std::pow(B, n);
}
double moliere_cdf(double a, double B) {
    return moliere_integral(0, a, false, B) + moliere_integral(1, a, false, B) +
           moliere_integral(2, a, false, B);
}
double moliere_m2(double a, double B) {
    return moliere_integral(0, a, true, B) + moliere_integral(1, a, true, B) +
           moliere_integral(2, a, true, B);
}

// Sampled reduced angles against Moliere's distribution (chi-square over 13 bins), and the
// mean square deflection inside 3 chi_c sqrt(B) against Moliere's chi_c^2 B times its
// truncated moment, for B near 5 and near 12. Small angles (chi_c sqrt(B) = 0.01 rad), so
// that the solid-angle factor plays no part.
TEST(Mscat, SampledAnglesFollowMoliereDistribution) {
    const std::vector<double> edges = {0.0, 0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0, 4.0, 6.0};
    for (double blc : {3.4, 9.5}) {
        SCOPED_TRACE(blc);
        set_step(float(std::exp(blc) / 0.01), 1.0f, 0.01f, 1.0f);
        testsupport::seed(17847465);
        MSCAT();
        const double B = MSWORK.B;
        ELECIN.XCC[1] = float(0.01 / std::sqrt(0.01 * B)); // XR = 0.01 rad
        const int N = 200000;
        std::vector<double> counts(edges.size(), 0.0);
        double s2 = 0.0, s4 = 0.0;
        double xr = 0.0;
        for (int i = 0; i < N; ++i) {
            MSCAT();
            xr = MSWORK.XR;
            const double x = UPHIOT.THETA / xr;
            size_t b = edges.size() - 1;
            for (size_t k = 1; k < edges.size(); ++k)
                if (x < edges[k]) {
                    b = k - 1;
                    break;
                }
            counts[b] += 1.0;
            if (x < 3.0) {
                s2 += x * x;
                s4 += x * x * x * x;
            }
        }
        ASSERT_NEAR(xr, 0.01, 1e-6);
        double chi2 = 0.0, prev = 0.0;
        for (size_t k = 0; k < edges.size(); ++k) {
            const double F = k + 1 < edges.size() ? moliere_cdf(edges[k + 1], B) : 1.0;
            const double expect = N * (F - prev);
            prev = F;
            chi2 += (counts[k] - expect) * (counts[k] - expect) / expect;
        }
        // 13 bins, 12 degrees of freedom: chi-square above 32.9 has probability 0.001.
        EXPECT_LT(chi2, 32.9) << "B = " << B;
        // Mean square deflection inside x < 3 (theta < 3 chi_c sqrt(B)), in units of
        // chi_c^2 B, with its statistical error.
        const double m2 = s2 / N, err = std::sqrt((s4 / N - m2 * m2) / N);
        EXPECT_NEAR(m2, moliere_m2(3.0, B), 4.0 * err) << "B = " << B;
    }
}

// Angles of pi or more are never returned, even for a step whose angle unit is large.
TEST(Mscat, NoAngleOfPiOrMore) {
    set_step(1.0E5f, 0.3f, 1.0f, 1.0f); // chi_c sqrt(B) about 1.1 rad
    testsupport::seed(17847465);
    float largest = 0.0f;
    for (int i = 0; i < 20000; ++i) {
        MSCAT();
        largest = std::max(largest, UPHIOT.THETA);
        ASSERT_LT(UPHIOT.THETA, UPHIOT.PI);
        ASSERT_GE(UPHIOT.COSTH, -1.0001f);
    }
    EXPECT_GT(largest, 2.5f) << "large angles were sampled";
}

} // namespace
