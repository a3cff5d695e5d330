// Tests of BHABHA: energies, charges, stacking, directions and draws of one Bhabha scattering,
// and the sampled energy transfer against the Bhabha cross section.
#include "harness.h"
#include "kernel.h"
#include "particle.h"
#include "sampler_check.h"
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Medium 1 with a knock-on threshold of 10 keV kinetic energy.
void set_medium(float AE = 0.521f) {
    samp::kernel_setup();
    THRESH.AE[1] = AE;
    THRESH.AEKIN[1] = float(double(AE) - double(USEFUL.RMASS));
}

double momentum(double e) {
    return std::sqrt(e * e - USEFUL.DRMASS * USEFUL.DRMASS);
}

// Bhabha cross section per unit fraction x of the kinetic energy given to the electron
// (H. J. Bhabha, Proc. R. Soc. A 154 (1936) 195), gamma the positron's total energy over m,
// up to a constant factor: 1/(beta^2 x^2) - B1/x + B2 - B3 x + B4 x^2, y = 1/(gamma + 1).
double bhabha(double x, double gamma) {
    const double y = 1 / (gamma + 1), b2 = 1 - 1 / (gamma * gamma), yp = 1 - 2 * y;
    const double B1 = 2 - y * y, B2 = yp * (3 + y * y), B4 = yp * yp * yp, B3 = B4 + yp * yp;
    return 1 / (b2 * x * x) - B1 / x + B2 - B3 * x + B4 * x * x;
}

// Index of the electron among stack entries 1 and 2.
int electron_slot() {
    return STACK.IQ[1] == -1 ? 1 : 2;
}

TEST(Bhabha, ConservesEnergyAndMomentumWithTheSmallerShareOnTop) {
    set_medium();
    testsupport::seed(98765);
    const double m = USEFUL.DRMASS, aekin = THRESH.AEKIN[1];
    const float u = -0.36f, v = 0.48f, w = 0.8f;
    // From between AEKIN and 2 AEKIN (the positron always ends on top) to 100 MeV.
    for (double T : {1.5 * aekin, 0.05, 0.5, 5.0, 100.0}) {
        int positron_on_top = 0;
        const int n = 300;
        for (int k = 0; k < n; ++k) {
            const double E = T + m;
            samp::put_particle(1, E, u, v, w);
            BHABHA();
            ASSERT_EQ(STACK.NSTK, 2);
            ASSERT_EQ(STACK.IQ[1] + STACK.IQ[2], 0);
            ASSERT_EQ(STACK.IQ[1] * STACK.IQ[2], -1);
            EXPECT_NEAR(STACK.E[1] + STACK.E[2], E + m, 4e-16 * (E + m));
            // The top has at most half the kinetic energy; an electron on top at least AEKIN.
            const double t2 = STACK.E[2] - m;
            EXPECT_LE(t2, 0.5 * T * (1 + 1e-6));
            if (STACK.IQ[2] == -1) {
                EXPECT_GE(t2, aekin * (1 - 1e-6));
            }
            // The electron always takes at least AEKIN.
            EXPECT_GE(STACK.E[electron_slot()] - m, aekin * (1 - 1e-6));
            positron_on_top += STACK.IQ[2] == 1;
            const double p0 = momentum(E), p1 = momentum(STACK.E[1]), p2 = momentum(STACK.E[2]);
            const samp::Dir d1 = samp::dir(1), d2 = samp::dir(2);
            EXPECT_NEAR(p1 * d1.u + p2 * d2.u, p0 * u, 1e-4 * p0);
            EXPECT_NEAR(p1 * d1.v + p2 * d2.v, p0 * v, 1e-4 * p0);
            EXPECT_NEAR(p1 * d1.w + p2 * d2.w, p0 * w, 1e-4 * p0);
            EXPECT_EQ(STACK.ITAG[2], 42);
            EXPECT_EQ(STACK.IR[2], 7);
        }
        if (T < 2 * aekin)
            EXPECT_EQ(positron_on_top, n);
        else
            EXPECT_LT(positron_on_top, n);
    }
}

// A sampled share of exactly 1/2 puts the positron on top with exactly half the kinetic
// energy. The fixture: a first deviate of exactly 0.5 (a generator state just above 0 after
// the draw) and a threshold for which the share formula rounds to 0.5.
TEST(Bhabha, ShareOfOneHalfPutsThePositronOnTop) {
    set_medium();
    const float T = 0.03f;
    uint32_t inv = 663608941u; // inverse of the multiplier modulo 2^32 (Newton iteration)
    for (int i = 0; i < 5; ++i)
        inv *= 2u - 663608941u * inv;
    bool done = false;
    for (float aekin = 0.0098f; aekin < 0.0102f && !done; aekin = std::nextafter(aekin, 1.0f)) {
        const float ep0 = float(double(aekin) / double(T));
        const float br = float(double(ep0) / (1.0 - double(float(1.0 - ep0)) * 0.5));
        if (br != 0.5f) continue;
        THRESH.AEKIN[1] = aekin;
        for (uint32_t k = 1; k < 100 && !done; ++k) {
            const int32_t seed = int32_t(k * inv);
            ASSERT_EQ(samp::draws(seed, 1)[0], 0.5f);
            testsupport::seed(seed);
            samp::put_particle(1, double(T) + USEFUL.DRMASS);
            BHABHA();
            if (samp::draws_between(seed, RANDOM.IXX) != 3) continue; // first pair rejected
            done = true;
            EXPECT_EQ(STACK.IQ[2], 1);
            EXPECT_EQ(STACK.IQ[1], -1);
            EXPECT_EQ(STACK.E[2] - USEFUL.DRMASS, 0.5 * double(T));
        }
    }
    EXPECT_TRUE(done) << "no fixture found";
}

// Draws: pairs (r1, r2) until accepted, then the azimuth. 1/BR is uniform on [1, 1/EP0] for
// the electron's share BR; the azimuth r gives slot 1 phi = 2 pi r and the top phi + pi.
TEST(Bhabha, DrawsPairsUntilAcceptedThenTheAzimuth) {
    set_medium();
    const double m = USEFUL.DRMASS, T = 0.3;
    int rejected = 0;
    for (int32_t seed : {1, 987654321, 17847465, 55555, 2024, 31337, 777, 4242}) {
        testsupport::seed(seed);
        samp::put_particle(1, T + m);
        BHABHA();
        const int n = samp::draws_between(seed, RANDOM.IXX);
        ASSERT_GE(n, 3);
        ASSERT_EQ(n % 2, 1);
        rejected += (n - 3) / 2;
        const std::vector<float> r = samp::draws(seed, n);
        const double ekin = float(T), ep0 = THRESH.AEKIN[1] / ekin;
        const double br = (STACK.E[electron_slot()] - m) / ekin;
        EXPECT_NEAR((1 / ep0 - 1 / br) / (1 / ep0 - 1), r[n - 3], 1e-5);
        const double pi = 3.14159265358979;
        const double phi1 = std::atan2(STACK.V[1], STACK.U[1]), phi2 = std::atan2(STACK.V[2], STACK.U[2]);
        EXPECT_NEAR(std::remainder(phi1 - 2 * pi * r[n - 1], 2 * pi), 0.0, 1e-4);
        EXPECT_NEAR(std::remainder(phi2 - 2 * pi * r[n - 1] - pi, 2 * pi), 0.0, 1e-4);
    }
    EXPECT_GT(rejected, 0);
}

// A positron above AEKIN in double precision but not in single precision: no share can be
// sampled, the interaction is void and no number is drawn.
TEST(Bhabha, VoidWhenSinglePrecisionLeavesNoRangeAboveTheThreshold) {
    set_medium();
    double PEIP = double(THRESH.AEKIN[1]) + USEFUL.DRMASS;
    while (!(PEIP - USEFUL.DRMASS > double(THRESH.AEKIN[1])))
        PEIP = std::nextafter(PEIP, 2.0);
    ASSERT_GT(PEIP - USEFUL.DRMASS, double(THRESH.AEKIN[1]));
    ASSERT_EQ(float(PEIP - USEFUL.DRMASS), THRESH.AEKIN[1]);
    samp::put_particle(1, PEIP);
    testsupport::seed(987654321);
    BHABHA();
    EXPECT_EQ(STACK.NSTK, 1);
    EXPECT_EQ(STACK.E[1], PEIP);
    EXPECT_EQ(STACK.IQ[1], 1);
    EXPECT_EQ(RANDOM.IXX, 987654321);
}

// The electron's share against the Bhabha cross section: 30 bins equal in ln x on [EP0, 1],
// 2E5 samples per energy, chi-square at the 1E-4 level.
TEST(Bhabha, EnergyTransferFollowsTheBhabhaCrossSection) {
    set_medium();
    const double m = USEFUL.DRMASS;
    for (double T : {0.05, 1.0, 20.0}) {
        testsupport::seed(17847465);
        const float ekin = float(T);
        const double ep0 = THRESH.AEKIN[1] / double(ekin), gamma = T / m + 1;
        const samp::Chi2 c = samp::binned_chi2(
            std::log(ep0), 0.0, 30, 200000,
            [&](double l) { return bhabha(std::exp(l), gamma) * std::exp(l); },
            [&] {
                samp::put_particle(1, T + m);
                BHABHA();
                return std::log((STACK.E[electron_slot()] - m) / ekin);
            });
        EXPECT_LT(c.chi2, c.limit()) << "T = " << T << " MeV, ndf = " << c.ndf;
    }
}

} // namespace
