// Tests of ANNIH: energies, stacking, directions and draws of a two-photon annihilation in
// flight, and the sampled photon energies against Heitler's cross section.
#include "harness.h"
#include "kernel.h"
#include "particle.h"
#include "sampler_check.h"
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Heitler's two-photon annihilation cross section in flight (W. Heitler, The Quantum Theory
// of Radiation, 3rd ed. (1954)), in units of pi r_e^2, gamma the positron's total energy / m.
double heitler_total(double g) {
    const double p = std::sqrt(g * g - 1);
    return ((g * g + 4 * g + 1) / (g * g - 1) * std::log(g + p) - (g + 3) / p) / (g + 1);
}
// Its differential form per unit share x of the available energy carried by one photon,
// S(x) + S(1 - x) with S(x) = -(gamma + 1)^2 + (gamma^2 + 4 gamma + 1)/x - 1/x^2, in units
// of pi r_e^2 / ((gamma + 1)(gamma^2 - 1)).
double heitler_s(double x, double g) {
    return -(g + 1) * (g + 1) + (g * g + 4 * g + 1) / x - 1 / (x * x);
}
// Smallest share: 1/(A + sqrt(A(A - 2))), A = gamma + 1.
double share_min(double g) {
    return 1 / (g + 1 + std::sqrt((g + 1) * (g - 1)));
}

// The differential form used below integrates to Heitler's total.
TEST(Annih, DifferentialFormIntegratesToHeitlersTotal) {
    for (double g : {1.02, 2.0, 10.0, 1000.0}) {
        const double e0 = share_min(g);
        // Substitution x = e0 exp(t) smooths the 1/x^2 of the integrand.
        const double I =
            samp::simpson([&](double t) { return heitler_s(e0 * std::exp(t), g) * e0 * std::exp(t); }, 0.0,
                          std::log((1 - e0) / e0), 20000);
        EXPECT_NEAR(I / ((g + 1) * (g * g - 1)), heitler_total(g), 1e-9 * heitler_total(g))
            << "gamma = " << g;
    }
}

TEST(Annih, ConservesEnergyAndMomentumWithTheSofterPhotonOnTop) {
    samp::kernel_setup();
    testsupport::seed(24680);
    const double m = USEFUL.DRMASS;
    const float u = 0.0f, v = -0.6f, w = -0.8f;
    for (double T : {1e-4, 0.01, 0.1, 1.0, 10.0, 1000.0}) {
        for (int k = 0; k < 300; ++k) {
            const double E = T + m;
            samp::put_particle(1, E, u, v, w);
            ANNIH();
            ASSERT_EQ(STACK.NSTK, 2);
            EXPECT_EQ(STACK.IQ[1], 0);
            EXPECT_EQ(STACK.IQ[2], 0);
            EXPECT_NEAR(STACK.E[1] + STACK.E[2], E + m, 4e-16 * (E + m));
            EXPECT_LE(STACK.E[2], STACK.E[1]);
            // Both shares within [EP0, 1 - EP0] (single-precision rounding allowed).
            const double e0 = share_min(E / m);
            EXPECT_GE(STACK.E[2] / (E + m), e0 * (1 - 1e-5));
            // Momentum: k1 d1 + k2 d2 = p+ d0, to the accuracy of the sine table (1e-5) and of
            // the single-precision cosine, whose sine sqrt(1 - cos^2) is uncertain by up to
            // sqrt(2 * 2^-24) = 3.5e-4 at small angles.
            const double p0 = std::sqrt(E * E - m * m), tol = (1e-4 + 2 * 3.5e-4) * (E + m);
            const samp::Dir d1 = samp::dir(1), d2 = samp::dir(2);
            ASSERT_TRUE(std::isfinite(d1.u + d1.v + d1.w + d2.u + d2.v + d2.w));
            EXPECT_NEAR(STACK.E[1] * d1.u + STACK.E[2] * d2.u, p0 * u, tol);
            EXPECT_NEAR(STACK.E[1] * d1.v + STACK.E[2] * d2.v, p0 * v, tol);
            EXPECT_NEAR(STACK.E[1] * d1.w + STACK.E[2] * d2.w, p0 * w, tol);
            EXPECT_EQ(STACK.ITAG[2], 42);
            EXPECT_EQ(STACK.WT[2], 0.25f);
        }
    }
}

// Draws: pairs (r1, r2) until accepted, then the azimuth. ln EP is uniform between ln EP0 and
// ln(1 - EP0), and EP is either photon's share; the azimuth r gives the first photon
// phi = 2 pi r about the z axis and the second phi + pi.
TEST(Annih, DrawsPairsUntilAcceptedThenTheAzimuth) {
    samp::kernel_setup();
    const double m = USEFUL.DRMASS, T = 2.0;
    int rejected = 0;
    for (int32_t seed : {1, 987654321, 17847465, 55555, 2024, 31337, 777, 4242}) {
        testsupport::seed(seed);
        samp::put_particle(1, T + m);
        ANNIH();
        const int n = samp::draws_between(seed, RANDOM.IXX);
        ASSERT_GE(n, 3);
        ASSERT_EQ(n % 2, 1);
        rejected += (n - 3) / 2;
        const std::vector<float> r = samp::draws(seed, n);
        const double e0 = share_min((T + m) / m), span = std::log((1 - e0) / e0);
        const double x = STACK.E[1] / (T + 2 * m);
        const double ra = std::log(x / e0) / span, rb = std::log((1 - x) / e0) / span;
        EXPECT_LT(std::min(std::fabs(ra - r[n - 3]), std::fabs(rb - r[n - 3])), 1e-5);
        const double pi = 3.14159265358979;
        const double phi1 = std::atan2(STACK.V[1], STACK.U[1]), phi2 = std::atan2(STACK.V[2], STACK.U[2]);
        EXPECT_NEAR(std::remainder(phi1 - 2 * pi * r[n - 1], 2 * pi), 0.0, 1e-4);
        EXPECT_NEAR(std::remainder(phi2 - 2 * pi * r[n - 1] - pi, 2 * pi), 0.0, 1e-4);
    }
    EXPECT_GT(rejected, 0);
}

// The larger share against Heitler's cross section: 30 bins equal in ln(x/(1 - x)) on
// [1/2, 1 - EP0], 2E5 samples per energy, chi-square at the 1E-4 level.
TEST(Annih, PhotonEnergiesFollowHeitlersCrossSection) {
    samp::kernel_setup();
    const double m = USEFUL.DRMASS;
    for (double T : {0.1, 1.0, 10.0, 200.0}) {
        testsupport::seed(17847465);
        const double g = (T + m) / m, e0 = share_min(g);
        const samp::Chi2 c = samp::binned_chi2(
            0.0, std::log((1 - e0) / e0), 30, 200000,
            [&](double l) {
                const double x = 1 / (1 + std::exp(-l)); // l = ln(x/(1 - x))
                return (heitler_s(x, g) + heitler_s(1 - x, g)) * x * (1 - x);
            },
            [&] {
                samp::put_particle(1, T + m);
                ANNIH();
                const double x = STACK.E[1] / (STACK.E[1] + STACK.E[2]);
                return std::log(x / (1 - x));
            });
        EXPECT_LT(c.chi2, c.limit()) << "T = " << T << " MeV, ndf = " << c.ndf;
    }
}

} // namespace
