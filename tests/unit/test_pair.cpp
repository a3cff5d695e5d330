// Pair production: the energy sharing against the screened Bethe-Heitler distribution that
// the sampler's parameters describe (iodine, both energy ranges), the rest-energy rule at and
// below 2.1 MeV, the range switch at 50 MeV, energy conservation, the fixed angle, the
// random charges and the order of draws.
#include "kernel.h"
#include "particle.h"
#include "sampler_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Screened Bethe-Heitler pair cross section of one element (H. W. Koch, J. W. Motz, Rev.
// Mod. Phys. 31 (1959) 920; Butcher and Messel, Nucl. Phys. 20 (1960) 15), u = the smaller
// lepton's share of the photon energy k, delta = 136 m Z^-1/3 / (k u (1 - u)):
//     dsigma/du ~ (2/3) C(delta) + (4/3) (1/2 - u)^2 A(delta),
// A = (21.196 - L) - 3.898 d + 0.9805 d^2, C = (20.7025 - L) - 2.914 d + 0.44725 d^2 for
// d <= 1, A = C = 21.12 - 4.184 ln(d + 0.952) - L above; L = (4/3) ln Z below 50 MeV and
// (4/3) ln Z + 4 f_c(Z) from 50 MeV, f_c the Coulomb correction of Davies, Bethe and
// Maximon (Phys. Rev. 93 (1954) 788). Z = 53, m = 0.5110034 MeV.
struct Iodine {
    double L[3];
    double A0[3], C0[3];
    double delcm;
    Iodine() {
        const double Z = 53.0, a = Z / 137.035999, a2 = a * a; // alpha = 1/137.035999 (CODATA)
        const double fc =
            a2 * (1.0 / (1.0 + a2) + 0.20206 - 0.0369 * a2 + 0.0083 * a2 * a2 - 0.002 * a2 * a2 * a2);
        L[1] = 4.0 / 3.0 * std::log(Z);
        L[2] = L[1] + 4.0 * fc;
        for (int j = 1; j <= 2; ++j) {
            A0[j] = 21.196 - L[j];
            C0[j] = 20.7025 - L[j];
        }
        delcm = 136.0 * double(0.5110034f) * std::pow(Z, -1.0 / 3.0);
    }
    double A(int j, double d) const {
        return d <= 1.0 ? A0[j] - 3.898 * d + 0.9805 * d * d : 21.12 - 4.184 * std::log(d + 0.952) - L[j];
    }
    double C(int j, double d) const {
        return d <= 1.0 ? C0[j] - 2.914 * d + 0.44725 * d * d : 21.12 - 4.184 * std::log(d + 0.952) - L[j];
    }
    // dsigma/du, zero where the lepton would have less than its rest energy or the screening
    // functions are negative.
    double dsdu(double k, double u) const {
        const int j = k < 50.0 ? 1 : 2;
        if (u * k < 0.5110034) return 0.0;
        const double d = delcm / (k * u * (1.0 - u));
        const double f = 2.0 / 3.0 * C(j, d) + 4.0 / 3.0 * (0.5 - u) * (0.5 - u) * A(j, d);
        return A(j, d) > 0.0 && C(j, d) > 0.0 ? f : 0.0;
    }
};

// The sampler's parameters of medium 1 (iodine) from the same formulas: rejection functions
// of case 1 (A) and 3 (C), 4 and 6 with the Coulomb correction, branch thresholds, the
// largest reduced screening variable.
void fill_iodine(const Iodine &I) {
    for (int j = 1; j <= 2; ++j) {
        const int cA = j == 1 ? 1 : 4, cC = j == 1 ? 3 : 6;
        BREMPR.DL1[1][cA] = 1.0f;
        BREMPR.DL2[1][cA] = float(-3.898 / I.A0[j]);
        BREMPR.DL3[1][cA] = float(0.9805 / I.A0[j]);
        BREMPR.DL4[1][cA] = float((21.12 - I.L[j]) / I.A0[j]);
        BREMPR.DL5[1][cA] = float(-4.184 / I.A0[j]);
        BREMPR.DL6[1][cA] = 0.952f;
        BREMPR.DL1[1][cC] = 1.0f;
        BREMPR.DL2[1][cC] = float(-2.914 / I.C0[j]);
        BREMPR.DL3[1][cC] = float(0.44725 / I.C0[j]);
        BREMPR.DL4[1][cC] = float((21.12 - I.L[j]) / I.C0[j]);
        BREMPR.DL5[1][cC] = float(-4.184 / I.C0[j]);
        BREMPR.DL6[1][cC] = 0.952f;
        BREMPR.BPAR[1][j] = float(6.0 * I.C0[j] / (6.0 * I.C0[j] + I.A0[j]));
        BREMPR.DELPOS[1][j] = float((std::exp((21.12 - I.L[j]) / 4.184) - 0.952) / I.delcm);
    }
    BREMPR.DELCM[1] = float(I.delcm);
}

using samp::advanced;

class Pair : public ::testing::Test {
  protected:
    void SetUp() override {
        SINTAB();
        USEFUL.DRMASS = USEFUL.RMASS;
        USEFUL.MEDIUM = 1;
        BREMPR.IPRFLG = 0;
        fill_iodine(iodine);
        testsupport::seed(17847465);
    }
    void TearDown() override { BREMPR.IPRFLG = 0; }
    static void photon(double k) {
        testsupport::start(testsupport::Particle(0, k).in(2).along(0.36f, 0.48f, 0.8f));
    }
    static double cos_to_photon(int n) { return 0.36 * STACK.U[n] + 0.48 * STACK.V[n] + 0.8 * STACK.W[n]; }
    Iodine iodine;
};

TEST_F(Pair, ParametersReproducePublishedIodineValues) {
    // Values for Z = 53 worked out with the data-preparation notes: a check on the formulas
    // the distribution test below relies on.
    EXPECT_NEAR(iodine.L[1], 5.29372, 1e-5);
    EXPECT_NEAR(iodine.L[2], 5.93190, 1e-5);
    EXPECT_NEAR(BREMPR.BPAR[1][1], 0.85324, 1e-5);
    EXPECT_NEAR(BREMPR.BPAR[1][2], 0.85307, 1e-5);
    // 18.5012 comes with m = 0.51099895 MeV; the kernel's rest energy 0.5110034 gives 1E-5 more.
    EXPECT_NEAR(BREMPR.DELCM[1], 18.5012 * 0.5110034 / 0.51099895, 1e-4);
    EXPECT_NEAR(BREMPR.DELPOS[1][1], 2.3229, 1e-4);
    EXPECT_NEAR(BREMPR.DELPOS[1][2], 1.9870, 1e-4);
}

// The share u of the top lepton over 40 bins of (0, 1/2], 2E5 pairs each at 10 MeV (cases 1
// and 3) and 200 MeV (cases 4 and 6): chi-square against the integral of dsigma/du per bin.
TEST_F(Pair, EnergySharingFollowsScreenedBetheHeitler) {
    for (double k : {10.0, 200.0}) {
        constexpr int NB = 40, N = 200000;
        const double w = 0.5 / NB;
        std::vector<double> expected(NB), count(NB, 0.0);
        double total = 0.0;
        for (int b = 0; b < NB; ++b) { // midpoint rule on 400 points per bin (the density has a step at m/k)
            double sum = 0.0;
            for (int q = 0; q < 400; ++q)
                sum += iodine.dsdu(k, w * (b + (q + 0.5) / 400.0));
            expected[b] = sum * w / 400.0;
            total += expected[b];
        }
        for (int i = 0; i < N; ++i) {
            photon(k);
            PAIR();
            ASSERT_EQ(STACK.NSTK, 2);
            EXPECT_DOUBLE_EQ(STACK.E[1] + STACK.E[2], k); // energy to double precision
            EXPECT_LE(STACK.E[2], STACK.E[1]);            // the smaller on top
            const double u = STACK.E[2] / double(float(k));
            count[std::min(NB - 1, int(u / w))] += 1.0;
        }
        double chi2 = 0.0;
        int dof = -1;
        for (int b = 0; b < NB; ++b) {
            const double mu = N * expected[b] / total;
            if (mu == 0.0) {
                EXPECT_EQ(count[b], 0.0) << k << " bin " << b;
                continue;
            }
            chi2 += (count[b] - mu) * (count[b] - mu) / mu;
            ++dof;
        }
        EXPECT_LT(chi2, dof + 5.0 * std::sqrt(2.0 * dof)) << k;
        std::vector<double> mu(NB);
        for (int b = 0; b < NB; ++b) mu[b] = N * expected[b] / total;
        testsupport::chi2_axis() = testsupport::Chi2Axis{0.0, 0.5, NB, "u = E(top lepton)/k"};
        testsupport::record_chi2(count, mu, chi2, dof, dof + 5.0 * std::sqrt(2.0 * dof));
    }
}

// At and below 2.1 MeV the top lepton gets exactly its rest energy and no energy draw is made:
// the azimuth and the charge are the only draws, and the charge follows the second one.
// Just above 2.1 MeV the sharing is sampled.
TEST_F(Pair, AtAndBelowTwoPointOneMeVTopLeptonAtRest) {
    int positrons_on_top = 0;
    constexpr int N = 4000;
    for (int i = 0; i < N; ++i) {
        const double k = i % 2 ? double(2.1f) : 1.5;
        photon(k);
        const int32_t s = RANDOM.IXX;
        RNDM();
        const float charge = RNDM();
        RANDOM.IXX = s;
        PAIR();
        EXPECT_EQ(RANDOM.IXX, advanced(s, 2));
        EXPECT_EQ(STACK.E[2], USEFUL.DRMASS);
        EXPECT_EQ(STACK.E[1], k - USEFUL.DRMASS);
        EXPECT_EQ(STACK.IQ[2], charge <= 0.5f ? 1 : -1);
        EXPECT_EQ(STACK.IQ[1], -STACK.IQ[2]);
        positrons_on_top += STACK.IQ[2] == 1;
    }
    EXPECT_NEAR(positrons_on_top, N / 2, 5.0 * std::sqrt(N / 4.0));
    bool sampled = false;
    for (int i = 0; i < 20 && !sampled; ++i) {
        photon(2.2);
        PAIR();
        sampled = STACK.E[2] != USEFUL.DRMASS;
    }
    EXPECT_TRUE(sampled);
}

// From exactly 50 MeV the high-energy range is used. With the branch thresholds set so that
// range 1 always takes the (1/2 - u)^2 branch and range 2 always the flat one, the mean
// share tells the ranges apart (about 0.13 against 0.25).
TEST_F(Pair, RangeSwitchAtFiftyMeV) {
    BREMPR.BPAR[1][1] = 0.0f;
    BREMPR.BPAR[1][2] = 2.0f;
    for (double k : {double(std::nextafter(50.0f, 0.0f)), 50.0}) {
        double su = 0.0;
        constexpr int N = 4000;
        for (int i = 0; i < N; ++i) {
            photon(k);
            PAIR();
            su += STACK.E[2] / k;
        }
        if (k < 50.0) {
            EXPECT_LT(su / N, 0.19) << k;
        } else {
            EXPECT_GT(su / N, 0.21) << k;
        }
    }
}

// Fixed angle: both leptons at the polar angle m/k to the photon, on opposite sides of it in
// one plane; unit directions.
TEST_F(Pair, FixedAngleBothLeptonsAtRestEnergyOverK) {
    for (double k : {1.5, 10.0, 100.0}) {
        photon(k);
        PAIR();
        const double c = std::cos(double(USEFUL.RMASS) / double(float(k)));
        EXPECT_NEAR(cos_to_photon(1), c, 2e-5) << k;
        EXPECT_NEAR(cos_to_photon(2), c, 2e-5) << k;
        // Transverse parts anti-parallel.
        double t1[3] = {STACK.U[1] - c * 0.36, STACK.V[1] - c * 0.48, STACK.W[1] - c * 0.8};
        double t2[3] = {STACK.U[2] - c * 0.36, STACK.V[2] - c * 0.48, STACK.W[2] - c * 0.8};
        const double n1 = std::sqrt(t1[0] * t1[0] + t1[1] * t1[1] + t1[2] * t1[2]);
        const double n2 = std::sqrt(t2[0] * t2[0] + t2[1] * t2[1] + t2[2] * t2[2]);
        EXPECT_NEAR((t1[0] * t2[0] + t1[1] * t2[1] + t1[2] * t2[2]) / (n1 * n2), -1.0, 1e-3) << k;
        EXPECT_EQ(STACK.IR[2], 2);
    }
}

// Sampled angle modes: unit directions, energy conserved, and in mode 2 above 4.14 MeV polar
// angles below pi, small (of order m/E) for most leptons.
TEST_F(Pair, SampledAngleModes) {
    BREMPR.ZPARM[1] = float(8.116224e-05 * std::pow(53.0 * 54.0, double(1.0f / 3.0f)));
    for (int32_t mode : {1, 2}) {
        BREMPR.IPRFLG = mode;
        for (double k : {3.0, 20.0}) {
            int forward = 0;
            for (int i = 0; i < 500; ++i) {
                photon(k);
                PAIR();
                ASSERT_EQ(STACK.NSTK, 2);
                EXPECT_DOUBLE_EQ(STACK.E[1] + STACK.E[2], k);
                for (int n = 1; n <= 2; ++n) {
                    const double l2 = double(STACK.U[n]) * STACK.U[n] + double(STACK.V[n]) * STACK.V[n] +
                                      double(STACK.W[n]) * STACK.W[n];
                    EXPECT_NEAR(l2, 1.0, 1e-4);
                    forward += cos_to_photon(n) > std::cos(10.0 * USEFUL.RMASS / std::min(STACK.E[n], k / 2));
                }
            }
            EXPECT_GT(forward, 800) << mode << " " << k;
        }
    }
}

} // namespace
