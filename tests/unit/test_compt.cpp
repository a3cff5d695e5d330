// Compton scattering: energy and momentum conservation, the stacking order, the scattered
// photon's energy distribution against the Klein-Nishina cross section, the order of draws,
// and the recoil electron left at rest.
#include "kernel.h"
#include "particle.h"
#include "sampler_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

class Compt : public ::testing::Test {
  protected:
    void SetUp() override {
        SINTAB();
        USEFUL.DRMASS = USEFUL.RMASS;
        testsupport::seed(17847465);
    }
    // One photon of energy k on the stack, moving along (u, v, w), in region 3.
    static void photon(double k, float u = 0.0f, float v = 0.0f, float w = 1.0f) {
        testsupport::start(
            testsupport::Particle(0, k).at(1.0f, 2.0f, 3.0f, 3).along(u, v, w).weight(0.5f).tag(9));
    }
};

// Energy to double precision, momentum to the sine-table accuracy, the lower energy on top,
// and the copied fields of the new entry, over a range of photon energies and directions.
TEST_F(Compt, ConservesEnergyAndMomentumLowerEnergyOnTop) {
    const double m = USEFUL.DRMASS;
    const double energies[] = {0.005, 0.1, 0.662, 1.0, 5.0, 100.0, 1.0e4};
    for (double k : energies) {
        int electrons_on_top = 0;
        for (int i = 0; i < 2000; ++i) {
            const float c = 0.6f, s = 0.8f;
            photon(k, s * 0.6f, s * 0.8f, c);
            COMPT();
            ASSERT_EQ(STACK.NSTK, 2);
            const int e = STACK.IQ[2] == -1 ? 2 : 1, g = 3 - e;
            ASSERT_EQ(STACK.IQ[e], -1);
            ASSERT_EQ(STACK.IQ[g], 0);
            electrons_on_top += e == 2;
            EXPECT_NEAR(STACK.E[1] + STACK.E[2], k + m, 4e-16 * (k + m));
            EXPECT_LE(float(STACK.E[2]), float(STACK.E[1])); // lower energy on top
            // k u0 = k' d_photon + p d_electron. The angles are single precision: below 0.1 MeV
            // the recoil momentum comes from an E^2 - m^2 of a few 1E-4 MeV^2, and at 10 GeV the
            // sines of angles of about 0.01 from 1 - cos^2; both carry their rounding. In between,
            // a sine from a single-precision 1 - cos^2 of a forward electron is good to a few 1E-4.
            const double kp = STACK.E[g], pe = std::sqrt(std::max(0.0, STACK.E[e] * STACK.E[e] - m * m));
            const double u0[3] = {s * 0.6f, s * 0.8f, c};
            const double dg[3] = {STACK.U[g], STACK.V[g], STACK.W[g]};
            const double de[3] = {STACK.U[e], STACK.V[e], STACK.W[e]};
            for (int j = 0; j < 3 && k >= 0.1 && k <= 100.0; ++j)
                EXPECT_NEAR(k * u0[j], kp * dg[j] + pe * de[j], 4e-4 * k) << k << " " << j;
            EXPECT_EQ(STACK.X[2], 1.0f);
            EXPECT_EQ(STACK.Z[2], 3.0f);
            EXPECT_EQ(STACK.IR[2], 3);
            EXPECT_EQ(STACK.WT[2], 0.5f);
            EXPECT_EQ(STACK.ITAG[2], 9);
        }
        // At low energy the electron (total energy > m) is always the higher; at 10 GeV the
        // electron takes most of the energy in most scatterings and the photon goes on top.
        if (k <= 0.1) {
            EXPECT_EQ(electrons_on_top, 0) << k;
        }
        if (k >= 100.0) {
            EXPECT_LT(electrons_on_top, 2000) << k;
        }
    }
}

// Klein-Nishina: dsigma/de ~ 1/e + e - sin^2(theta), e = k'/k in [1/(1 + 2k/m), 1],
// 1 - cos(theta) = (1 - e)/(e k/m) (Klein and Nishina, Z. Phys. 52 (1929) 853). Chi-square
// of the sampled e over 40 equal bins, 2E5 samples, fixed seed.
TEST_F(Compt, ScatteredPhotonEnergyFollowsKleinNishina) {
    const double m = USEFUL.RMASS;
    for (double k : {0.662, 10.0}) {
        const double kappa = double(float(k)) / m;
        const double emin = 1.0 / (1.0 + 2.0 * kappa);
        auto kn = [&](double e) {
            const double t = (1.0 - e) / (e * kappa);
            return 1.0 / e + e - t * (2.0 - t);
        };
        constexpr int NB = 40, N = 200000;
        std::vector<double> expected(NB), count(NB, 0.0);
        double total = 0.0;
        const double w = (1.0 - emin) / NB;
        for (int b = 0; b < NB; ++b) { // Simpson's rule, 64 panels per bin
            double sum = 0.0;
            const int P = 64;
            for (int p = 0; p <= P; ++p) {
                const double e = emin + w * (b + double(p) / P);
                sum += (p == 0 || p == P ? 1 : (p % 2 ? 4 : 2)) * kn(e);
            }
            expected[b] = sum * w / (3.0 * P);
            total += expected[b];
        }
        for (int i = 0; i < N; ++i) {
            photon(k);
            COMPT();
            const double kp = STACK.IQ[2] == 0 ? STACK.E[2] : STACK.E[1];
            const int b = std::min(NB - 1, int((kp / double(float(k)) - emin) / w));
            count[b] += 1.0;
        }
        double chi2 = 0.0;
        for (int b = 0; b < NB; ++b) {
            const double mu = N * expected[b] / total;
            chi2 += (count[b] - mu) * (count[b] - mu) / mu;
        }
        // 39 degrees of freedom: mean 39, standard deviation sqrt(78) = 8.8; 5 sigma.
        EXPECT_LT(chi2, 39.0 + 5.0 * std::sqrt(78.0)) << k;
        std::vector<double> mu(NB);
        for (int b = 0; b < NB; ++b) mu[b] = N * expected[b] / total;
        testsupport::chi2_axis() = testsupport::Chi2Axis{emin, 1.0, NB, "k'/k"};
        testsupport::record_chi2(count, mu, chi2, NB - 1, 39.0 + 5.0 * std::sqrt(78.0));
    }
}

// The draws, replayed by hand from the generator: the ratio attempts (two draws in the 1/e
// branch, three or four in the other, one for the rejection), then the azimuth inside the
// rotation; the second rotation reuses the azimuth.
TEST_F(Compt, DrawOrder) {
    for (int trial = 0; trial < 50; ++trial) {
        const double k = 0.05 * (trial + 1);
        const int32_t start = RANDOM.IXX;
        std::vector<float> d;
        for (int i = 0; i < 64; ++i)
            d.push_back(RNDM());
        RANDOM.IXX = start;

        const float EIG = float(k);
        size_t n = 0;
        samp::ComptAttempt a;
        do a = samp::compt_attempt(d, n, EIG);
        while (!a.kept);
        const float BR = a.BR;
        const float phi = float(double(d[n++]) * UPHIOT.TWOPI);

        for (size_t i = 0; i < n; ++i)
            RNDM();
        const int32_t expect = RANDOM.IXX;
        RANDOM.IXX = start;
        photon(k);
        COMPT();
        EXPECT_EQ(RANDOM.IXX, expect) << trial;
        const int g = STACK.IQ[2] == 0 ? 2 : 1;
        EXPECT_EQ(STACK.E[g], double(float(double(BR) * EIG))) << trial;
        // Photon along +z: its azimuth is the drawn one.
        const double measured = std::atan2(STACK.V[g], STACK.U[g]);
        EXPECT_NEAR(std::remainder(measured - phi, 2 * M_PI), 0.0, 1e-3) << trial;
    }
}

// A scattering with e = 1 exactly (the deviate 1.0 in the 1/e branch at a low energy, where
// exp(ln BR0I)/BR0I rounds to 1) leaves the electron with its rest energy only: E^2 - m^2 is
// not positive, and it leaves at a right angle to the incoming direction.
TEST_F(Compt, ElectronAtRestLeavesAtRightAngle) {
    // A state that makes the second draw of the call the deviate 1.0 (states near 2^31 - 1),
    // found by running the generator backwards with the inverse multiplier.
    uint32_t inv = 663608941u; // inverse modulo 2^32 by Newton's iteration
    for (int i = 0; i < 5; ++i)
        inv *= 2u - 663608941u * inv;
    ASSERT_EQ(inv * 663608941u, 1u);
    const double k = 1.0 / 256.0; // exact in single precision
    bool done = false;
    for (uint32_t s = 2147483647u; s > 2147483647u - 256u && !done; s -= 2u) {
        RANDOM.IXX = int32_t(s * inv * inv);
        const int32_t start = RANDOM.IXX;
        const float r1 = RNDM(), r2 = RNDM();
        RANDOM.IXX = start;
        const float EGP = float(k / USEFUL.RMASS), BR0I = float(2.0 * EGP + 1.0);
        const float ALPH1 = float(std::log(double(BR0I)));
        const float ALPH2 = float(double(EGP) * (double(BR0I) + 1.0) / (double(BR0I) * BR0I));
        if (r2 != 1.0f || double(float(double(ALPH1) + ALPH2)) * r1 > ALPH1) continue; // 1/e branch
        photon(k);
        COMPT();
        done = true;
        // The photon keeps all its energy and, being the lower, goes on top.
        ASSERT_EQ(STACK.IQ[2], 0);
        ASSERT_EQ(STACK.IQ[1], -1);
        EXPECT_EQ(STACK.E[2], k);
        EXPECT_EQ(STACK.E[1], USEFUL.DRMASS);
        EXPECT_EQ(STACK.W[1], 0.0f); // cos = 0 to the incoming +z
        EXPECT_NEAR(std::hypot(STACK.U[1], STACK.V[1]), 1.0, 2e-5);
    }
    EXPECT_TRUE(done);
}

} // namespace
