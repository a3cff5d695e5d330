// Tests of MOLLER: energies, stacking, directions and draws of one Moller scattering, and the
// sampled knock-on spectrum against the Moller cross section.
#include "harness.h"
#include "kernel.h"
#include "particle.h"
#include "sampler_check.h"
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Medium 1 with a knock-on threshold AE of 0.521 MeV total (10 keV kinetic).
void set_medium(float AE = 0.521f) {
    samp::kernel_setup();
    THRESH.AE[1] = AE;
    THRESH.AEKIN[1] = float(double(AE) - double(USEFUL.RMASS));
    THRESH.THKNOC[1] = float(2.0 * double(THRESH.AEKIN[1]) + double(USEFUL.RMASS));
}

double momentum(double e) {
    return std::sqrt(e * e - USEFUL.DRMASS * USEFUL.DRMASS);
}

// Moller cross section per unit knock-on fraction x of the kinetic energy, tau = T/m
// (C. Moller, Ann. Phys. 14 (1932) 531), up to a constant factor.
double moller(double x, double tau) {
    const double g = tau + 1;
    return 1 / (x * x) + 1 / ((1 - x) * (1 - x)) + (tau / g) * (tau / g) -
           (2 * tau + 1) / (g * g) / (x * (1 - x));
}

TEST(Moller, ConservesEnergyAndMomentumAndPutsTheKnockOnOnTop) {
    set_medium();
    testsupport::seed(123457);
    const double m = USEFUL.DRMASS;
    const float u = 0.6f, v = -0.48f, w = 0.64f; // a direction off the z axis
    // Kinetic energies from just above twice AEKIN (THKNOC) to 100 MeV.
    for (double T : {2.0 * THRESH.AEKIN[1] + 1e-4, 0.03, 0.5, 5.0, 100.0}) {
        for (int k = 0; k < 200; ++k) {
            const double E = T + m;
            samp::put_particle(-1, E, u, v, w);
            MOLLER();
            ASSERT_EQ(STACK.NSTK, 2);
            EXPECT_EQ(STACK.IQ[1], -1);
            EXPECT_EQ(STACK.IQ[2], -1);
            // Energy: the target's rest energy joins, nothing else is gained or lost.
            EXPECT_NEAR(STACK.E[1] + STACK.E[2], E + m, 4e-16 * (E + m));
            // The knock-on (top) has from AEKIN to half the kinetic energy.
            const double t2 = STACK.E[2] - m;
            EXPECT_GE(t2, THRESH.AEKIN[1] * (1 - 1e-6));
            EXPECT_LE(t2, 0.5 * T * (1 + 1e-6));
            // Two-body kinematics: momentum conserved to the accuracy of the sine table.
            const double p0 = momentum(E), p1 = momentum(STACK.E[1]), p2 = momentum(STACK.E[2]);
            const samp::Dir d1 = samp::dir(1), d2 = samp::dir(2);
            EXPECT_NEAR(p1 * d1.u + p2 * d2.u, p0 * u, 1e-4 * p0);
            EXPECT_NEAR(p1 * d1.v + p2 * d2.v, p0 * v, 1e-4 * p0);
            EXPECT_NEAR(p1 * d1.w + p2 * d2.w, p0 * w, 1e-4 * p0);
            EXPECT_NEAR(d1.u * d1.u + d1.v * d1.v + d1.w * d1.w, 1.0, 1e-4);
            // The knock-on starts where the electron was and inherits its fields.
            EXPECT_EQ(STACK.X[2], STACK.X[1]);
            EXPECT_EQ(STACK.IR[2], 7);
            EXPECT_EQ(STACK.WT[2], 0.25f);
            EXPECT_EQ(STACK.DNEAR[2], 0.125f);
            EXPECT_EQ(STACK.ITAG[2], 42);
        }
    }
    // Just above THKNOC the two electrons leave with nearly equal energies.
    samp::put_particle(-1, 2.0 * THRESH.AEKIN[1] + 1e-6 + m);
    MOLLER();
    EXPECT_NEAR(STACK.E[1], STACK.E[2], 2e-6);
}

// Draws: pairs (r1, r2) until one is accepted, then the azimuth. 1/BR is uniform on
// [2, 1/EP0], so the accepted r1 is (1/EP0 - 1/BR)/(1/EP0 - 2); the azimuth r gives the
// scattered electron phi = 2 pi r about the z axis and the knock-on phi + pi.
TEST(Moller, DrawsPairsUntilAcceptedThenTheAzimuth) {
    set_medium();
    const double m = USEFUL.DRMASS, T = 0.05;
    int rejected = 0;
    for (int32_t seed : {1, 987654321, 17847465, 55555, 2024, 31337, 777, 4242}) {
        testsupport::seed(seed);
        samp::put_particle(-1, T + m);
        MOLLER();
        const int n = samp::draws_between(seed, RANDOM.IXX);
        ASSERT_GE(n, 3);
        ASSERT_EQ(n % 2, 1);
        rejected += (n - 3) / 2;
        const std::vector<float> r = samp::draws(seed, n);
        const double ekin = float(T), ep0 = THRESH.AEKIN[1] / ekin;
        const double br = (STACK.E[2] - m) / ekin;
        EXPECT_NEAR((1 / ep0 - 1 / br) / (1 / ep0 - 2), r[n - 3], 1e-5);
        const double pi = 3.14159265358979;
        const double phi1 = std::atan2(STACK.V[1], STACK.U[1]), phi2 = std::atan2(STACK.V[2], STACK.U[2]);
        EXPECT_NEAR(std::remainder(phi1 - 2 * pi * r[n - 1], 2 * pi), 0.0, 1e-4);
        EXPECT_NEAR(std::remainder(phi2 - 2 * pi * r[n - 1] - pi, 2 * pi), 0.0, 1e-4);
    }
    EXPECT_GT(rejected, 0); // the seeds exercise the rejection loop
}

// An energy above THKNOC in double precision that leaves G1 <= 0 in single precision: the
// interaction is void, the stack unchanged and no number drawn.
TEST(Moller, VoidWhenSinglePrecisionLeavesNoRoomForAKnockOn) {
    samp::kernel_setup();
    bool found = false;
    for (float AE : {0.521f, 0.5115f, 0.5611f, 0.611f, 0.7f, 1.011f, 0.53f, 0.55f}) {
        set_medium(AE);
        const double PEIE = std::nextafter(double(THRESH.THKNOC[1]), 1e9);
        const float EKIN = float(PEIE - USEFUL.DRMASS);
        const float EP0 = float(double(THRESH.AEKIN[1]) / double(EKIN));
        if (!(1.0 - 2.0 * double(EP0) <= 0.0)) continue;
        found = true;
        samp::put_particle(-1, PEIE);
        testsupport::seed(987654321);
        MOLLER();
        EXPECT_EQ(STACK.NSTK, 1);
        EXPECT_EQ(STACK.E[1], PEIE);
        EXPECT_EQ(STACK.W[1], 1.0f);
        EXPECT_EQ(RANDOM.IXX, 987654321);
    }
    EXPECT_TRUE(found) << "no threshold gave the single-precision case";
}

// The knock-on fraction against the Moller cross section: 30 bins equal in ln x on
// [EP0, 1/2], 2E5 samples per energy, chi-square at the 1E-4 level.
TEST(Moller, KnockOnSpectrumFollowsTheMollerCrossSection) {
    set_medium();
    const double m = USEFUL.DRMASS;
    for (double T : {0.05, 1.0, 20.0}) {
        testsupport::seed(17847465);
        const float ekin = float(T);
        const double ep0 = THRESH.AEKIN[1] / double(ekin), tau = T / m;
        const samp::Chi2 c = samp::binned_chi2(
            std::log(ep0), std::log(0.5), 30, 200000,
            [&](double l) { return moller(std::exp(l), tau) * std::exp(l); },
            [&] {
                samp::put_particle(-1, T + m);
                MOLLER();
                return std::log((STACK.E[2] - m) / ekin);
            });
        EXPECT_LT(c.chi2, c.limit()) << "T = " << T << " MeV, ndf = " << c.ndf;
    }
}

} // namespace
