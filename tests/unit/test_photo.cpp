// Photoelectric absorption: the photon at the binding energy, regions without fluorescence,
// the line frequencies and energy balance with fluorescence, an element of zero yield,
// products suppressed by the scorer, the order of draws, and the sampled photo-electron
// angle against Sauter's distribution.
#include "harness.h"
#include "kernel.h"
#include "particle.h"
#include "sampler_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Iodine: K edge 33.1694 keV (xraylib EdgeEnergy(53, K_SHELL)); K lines, fluorescence yield,
// K-shell fraction and relative line intensities of the fluorescence set-up's atomic table,
// row Z = 53: 28.612, 28.317, 32.3, 33.0 keV; omega 0.882; K fraction 0.835; 100, 53.8, 29.0, 6.1.
constexpr float kEdge = 0.0331694f;
constexpr double kLines[4] = {0.028612, 0.028317, 0.0323, 0.0330};
constexpr double kRel[4] = {100.0, 53.8, 29.0, 6.1};
constexpr double kYield = 0.882 * 0.835;

using samp::advanced;

class Photo : public ::testing::Test {
  protected:
    void SetUp() override {
        SINTAB();
        harness::reset();
        USEFUL.DRMASS = USEFUL.RMASS;
        USEFUL.MEDIUM = 1;
        PHOTIN.EBINDA[1] = kEdge;
        const double tflu = kRel[0] + kRel[1] + kRel[2] + kRel[3];
        EDGE.BKR1[1] = float(kYield);
        EDGE.BKR2[1] = float(kYield * kRel[0] / tflu);
        EDGE.BKR3[1] = float(kYield * (kRel[0] + kRel[1]) / tflu);
        EDGE.BKR4[1] = float(kYield * (kRel[0] + kRel[1] + kRel[2]) / tflu);
        EDGE.EALPHA1[1] = float(kLines[0]);
        EDGE.EALPHA2[1] = float(kLines[1]);
        EDGE.EBETA1[1] = float(kLines[2]);
        EDGE.EBETA2[1] = float(kLines[3]);
        EDGE.KEDGEZ[4] = 0;
        USERXT.IPEANG[4] = 0;
        BOUNDS.ECUT[4] = 0.521f;
        testsupport::seed(17847465);
        harness::record_events(events);
    }
    void TearDown() override {
        harness::reset();
        EDGE.KEDGEZ[4] = 0;
        USERXT.IPEANG[4] = 0;
    }
    static void photon(double k) {
        testsupport::start(testsupport::Particle(0, k)
                               .at(0.5f, -0.5f, 4.0f, 4)
                               .along(0.0f, 0.6f, 0.8f)
                               .weight(0.75f)
                               .near(0.01f)
                               .tag(3));
    }
    std::vector<harness::Event> events;
};

// At the binding energy (and below it) the photon is absorbed whole: code 4 with its full
// energy, no draw, no product, the photon left on top with energy 0. With and without
// fluorescence in the region.
TEST_F(Photo, AtOrBelowBindingEnergyAbsorbedWhole) {
    for (int32_t z : {0, 53}) {
        for (double k : {double(kEdge), 0.02}) {
            EDGE.KEDGEZ[4] = z;
            photon(k);
            const int32_t s = RANDOM.IXX;
            PHOTO();
            EXPECT_EQ(RANDOM.IXX, s);
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0].iarg, 4);
            EXPECT_EQ(events[0].depe, k);
            EXPECT_EQ(events[0].e, k);
            EXPECT_EQ(USEFUL.IPHKIL, 1);
            EXPECT_EQ(STACK.NSTK, 1);
            EXPECT_EQ(STACK.IQ[1], 0);
            EXPECT_EQ(STACK.E[1], 0.0);
            events.clear();
        }
    }
}

// No fluorescence in the region: the whole binding energy on the spot, no draw, the
// photo-electron in the photon's direction with the rest.
TEST_F(Photo, WithoutFluorescence) {
    photon(0.662);
    const int32_t s = RANDOM.IXX;
    PHOTO();
    EXPECT_EQ(RANDOM.IXX, s);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].depe, double(kEdge));
    EXPECT_EQ(events[0].e, double(kEdge)); // the photon slot holds the deposit at code 4
    EXPECT_EQ(USEFUL.IPHKIL, 0);
    ASSERT_EQ(STACK.NSTK, 1);
    EXPECT_EQ(STACK.IQ[1], -1);
    EXPECT_NEAR(STACK.E[1] - USEFUL.DRMASS + events[0].depe, 0.662, 1e-15);
    EXPECT_EQ(STACK.V[1], 0.6f);
    EXPECT_EQ(STACK.W[1], 0.8f);
}

// With fluorescence: the four lines and no line in the proportions of the atomic data
// (chi-square, 5 outcomes, 1E5 absorptions), the energy balance of every absorption, the
// X-ray on top of the photo-electron with the copied fields, isotropic.
TEST_F(Photo, FluorescenceLinesBalanceAndIsotropy) {
    EDGE.KEDGEZ[4] = 53;
    constexpr int N = 100000;
    double count[5] = {0, 0, 0, 0, 0};
    double sw = 0.0, sww = 0.0;
    for (int i = 0; i < N; ++i) {
        events.clear();
        photon(0.1);
        PHOTO();
        ASSERT_EQ(events.size(), 1u);
        const double depe = events[0].depe;
        if (STACK.NSTK == 1) {
            count[0] += 1;
            EXPECT_EQ(depe, double(kEdge));
            EXPECT_NEAR(depe + STACK.E[1] - USEFUL.DRMASS, 0.1, 1e-15);
            continue;
        }
        ASSERT_EQ(STACK.NSTK, 2);
        ASSERT_EQ(STACK.IQ[2], 0);
        ASSERT_EQ(STACK.IQ[1], -1);
        int line = -1;
        for (int l = 0; l < 4; ++l)
            if (STACK.E[2] == double(float(kLines[l]))) line = l;
        ASSERT_GE(line, 0);
        count[line + 1] += 1;
        EXPECT_EQ(depe, double(float(double(kEdge) - float(kLines[line]))));
        EXPECT_NEAR(depe + STACK.E[2] + STACK.E[1] - USEFUL.DRMASS, 0.1, 1e-9);
        EXPECT_EQ(STACK.X[2], 0.5f);
        EXPECT_EQ(STACK.Z[2], 4.0f);
        EXPECT_EQ(STACK.IR[2], 4);
        EXPECT_EQ(STACK.WT[2], 0.75f);
        EXPECT_EQ(STACK.DNEAR[2], 0.01f);
        EXPECT_EQ(STACK.ITAG[2], 3);
        EXPECT_EQ(STACK.W[1], 0.8f); // photo-electron keeps the photon direction
        sw += STACK.W[2];
        sww += double(STACK.W[2]) * STACK.W[2];
    }
    const double tflu = kRel[0] + kRel[1] + kRel[2] + kRel[3];
    const double p[5] = {1.0 - kYield, kYield * kRel[0] / tflu, kYield * kRel[1] / tflu,
                         kYield * kRel[2] / tflu, kYield * kRel[3] / tflu};
    double chi2 = 0.0;
    for (int j = 0; j < 5; ++j)
        chi2 += (count[j] - N * p[j]) * (count[j] - N * p[j]) / (N * p[j]);
    EXPECT_LT(chi2, 4.0 + 5.0 * std::sqrt(8.0)); // 4 degrees of freedom, 5 sigma
    // Isotropic: <w> = 0 with variance 1/3 per X-ray, <w^2> = 1/3 with variance 4/45.
    const double nx = N - count[0];
    EXPECT_NEAR(sw / nx, 0.0, 5.0 * std::sqrt(1.0 / 3.0 / nx));
    EXPECT_NEAR(sww / nx, 1.0 / 3.0, 5.0 * std::sqrt(4.0 / 45.0 / nx));
}

// An element of zero fluorescence yield (carbon: all thresholds 0): one draw for the line,
// never an X-ray, the whole binding energy on the spot.
TEST_F(Photo, ZeroYieldElementNeverEmits) {
    EDGE.KEDGEZ[4] = 6;
    EDGE.BKR1[1] = EDGE.BKR2[1] = EDGE.BKR3[1] = EDGE.BKR4[1] = 0.0f;
    for (int i = 0; i < 1000; ++i) {
        events.clear();
        photon(0.2);
        const int32_t s = RANDOM.IXX;
        PHOTO();
        EXPECT_EQ(RANDOM.IXX, advanced(s, 1));
        EXPECT_EQ(STACK.NSTK, 1);
        EXPECT_EQ(events[0].depe, double(kEdge));
    }
}

// The scorer may set IPHKIL at code 4: no product, the photon left with energy 0.
TEST_F(Photo, ScorerSuppressesProducts) {
    EDGE.KEDGEZ[4] = 53;
    harness::ausgab = [](int32_t iarg) {
        if (iarg == 4) USEFUL.IPHKIL = 1;
    };
    for (int i = 0; i < 50; ++i) {
        photon(0.3);
        PHOTO();
        EXPECT_EQ(STACK.NSTK, 1);
        EXPECT_EQ(STACK.IQ[1], 0);
        EXPECT_EQ(STACK.E[1], 0.0);
    }
}

// Order of draws with fluorescence: the line, then the X-ray's cosine, then its azimuth.
TEST_F(Photo, DrawOrderWithFluorescence) {
    EDGE.KEDGEZ[4] = 53;
    int emitted = 0;
    for (int i = 0; i < 200; ++i) {
        photon(0.5);
        const int32_t s = RANDOM.IXX;
        const float line = RNDM(), rniso = RNDM(), rphi = RNDM();
        RANDOM.IXX = s;
        PHOTO();
        if (line > EDGE.BKR1[1]) {
            EXPECT_EQ(STACK.NSTK, 1);
            EXPECT_EQ(RANDOM.IXX, advanced(s, 1));
            continue;
        }
        ++emitted;
        ASSERT_EQ(STACK.NSTK, 2);
        EXPECT_EQ(RANDOM.IXX, advanced(s, 3));
        EXPECT_FLOAT_EQ(STACK.W[2], float(2.0 * rniso - 1.0)); // turned from +z by this cosine
        const double phi = double(float(double(rphi) * UPHIOT.TWOPI));
        if (std::fabs(STACK.W[2]) < 0.99) {
            EXPECT_NEAR(std::remainder(std::atan2(STACK.V[2], STACK.U[2]) - phi, 2 * M_PI), 0.0, 1e-3);
        }
    }
    EXPECT_GT(emitted, 0);
}

// Sampled photo-electron direction (IPEANG = 1): the cosine to the photon direction follows
// Sauter's K-shell distribution (F. Sauter, Ann. Phys. 11 (1931) 454),
//     dN/dc ~ (1 - c^2)/(1 - b c)^4 [1 + g(g - 1)(g - 2)(1 - b c)/2],
// b and g the electron's speed and Lorentz factor. Chi-square over 40 bins, 1E5 samples.
TEST_F(Photo, SampledElectronAngleFollowsSauter) {
    USERXT.IPEANG[4] = 1;
    const double k = 0.1 + kEdge;
    const double g = double(float(k - kEdge + USEFUL.DRMASS)) / USEFUL.RMASS,
                 b = std::sqrt(1.0 - 1.0 / (g * g));
    auto f = [&](double c) {
        return (1.0 - c * c) / std::pow(1.0 - b * c, 4) *
               (1.0 + 0.5 * g * (g - 1.0) * (g - 2.0) * (1.0 - b * c));
    };
    constexpr int NB = 40, N = 100000;
    std::vector<double> expected(NB), count(NB, 0.0);
    double total = 0.0;
    for (int j = 0; j < NB; ++j) {
        double sum = 0.0;
        const int P = 64;
        const double w = 2.0 / NB;
        for (int q = 0; q <= P; ++q)
            sum += (q == 0 || q == P ? 1 : (q % 2 ? 4 : 2)) * f(-1.0 + w * (j + double(q) / P));
        expected[j] = sum * w / (3.0 * P);
        total += expected[j];
    }
    for (int i = 0; i < N; ++i) {
        photon(k);
        PHOTO();
        const double c = 0.6 * STACK.V[1] + 0.8 * STACK.W[1];
        count[std::min(NB - 1, std::max(0, int((c + 1.0) / (2.0 / NB))))] += 1.0;
    }
    double chi2 = 0.0;
    int dof = -1;
    for (int j = 0; j < NB; ++j) {
        const double mu = N * expected[j] / total;
        if (mu < 5.0) continue; // far backward bins hold almost nothing
        chi2 += (count[j] - mu) * (count[j] - mu) / mu;
        ++dof;
    }
    EXPECT_LT(chi2, dof + 5.0 * std::sqrt(2.0 * dof));
    std::vector<double> mu(NB);
    for (int j = 0; j < NB; ++j) mu[j] = N * expected[j] / total;
    testsupport::chi2_axis() = testsupport::Chi2Axis{-1.0, 1.0, NB, "cos(theta)"};
    testsupport::record_chi2(count, mu, chi2, dof, dof + 5.0 * std::sqrt(2.0 * dof));
}

} // namespace
