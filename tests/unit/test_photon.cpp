// Photon transport through layers along z: unscattered transmission against exp(-t/mfp)
// across regions, media, a vacuum gap and a thinner density; cut-off rules; vacuum steps;
// no pair production at or below twice the rest energy; the exponential transform's weights;
// the order of draws; discard on request; Rayleigh scattering at a fixed angle.
#include "harness.h"
#include "kernel.h"
#include "particle.h"
#include "sampler_check.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <vector>

namespace {

// Layers along z: region r (1..n) spans [zb[r-1], zb[r]); leaving the first or last region
// discards the particle. Region media and densities are set by the test.
struct Layers {
    std::vector<double> zb; // zb[0] < zb[1] < ... < zb[n]
    void install() {
        harness::howfar = [this]() {
            const int32_t N = STACK.NSTK, r = STACK.IR[N];
            const double w = STACK.W[N], z = STACK.Z[N];
            const int32_t n = int32_t(zb.size()) - 1;
            double d;
            int32_t next;
            if (w > 0.0) {
                d = std::max(0.0, (zb[r] - z) / w);
                next = r + 1;
            } else if (w < 0.0) {
                d = std::max(0.0, (zb[r - 1] - z) / w);
                next = r - 1;
            } else {
                return;
            }
            if (d < EPCONT.USTEP) {
                if (next < 1 || next > n) {
                    EPCONT.IDROP = 1; // the flight would leave the world
                    return;
                }
                EPCONT.USTEP = float(d);
                EPCONT.IRNEW = next;
            }
        };
    }
};

// Medium m: a constant mean free path mfp (cm, at density 1) and fixed branching ratios
// (pair, pair + Compton) at every energy.
void medium(int32_t m, float mfp, float gbr1, float gbr2) {
    PHOTIN.GE0[m] = 1.5f; // every energy in interval 1
    PHOTIN.GE1[m] = 0.0f;
    PHOTIN.GMFP0[m][1] = mfp;
    PHOTIN.GMFP1[m][1] = 0.0f;
    PHOTIN.GBR10[m][1] = gbr1;
    PHOTIN.GBR11[m][1] = 0.0f;
    PHOTIN.GBR20[m][1] = gbr2;
    PHOTIN.GBR21[m][1] = 0.0f;
    PHOTIN.COHE0[m][1] = 1.0f;
    PHOTIN.COHE1[m][1] = 0.0f;
    PHOTIN.EBINDA[m] = 0.001f;
    MEDIA.RHO[m] = 1.0f;
    THRESH.AP[m] = 0.01f;
}

using samp::advanced;

class Photon : public ::testing::Test {
  protected:
    void SetUp() override {
        SINTAB();
        harness::reset();
        USEFUL.DRMASS = USEFUL.RMASS;
        USERVR.XFORMC = 0.0f;
        medium(1, 2.0f, 0.0f, 0.0f); // photoabsorption only
        medium(2, 0.5f, 0.0f, 0.0f);
        for (int r = 1; r <= 8; ++r) {
            MISC.MEDREG[r] = 1;
            MISC.RHOREG[r] = 1.0f;
            MISC.IRAYRG[r] = 0;
            BOUNDS.PCUT[r] = 0.01f;
            BOUNDS.ECUT[r] = 0.0f;
            EDGE.KEDGEZ[r] = 0;
        }
        testsupport::seed(17847465);
    }
    void TearDown() override {
        harness::reset();
        USERVR.XFORMC = 0.0f;
        for (int k = 16; k <= 25; ++k)
            EPCONT.IAUSON[k] = 0;
    }
    static void photon(double e, int32_t ir, float z, float w) {
        testsupport::start(testsupport::Particle(0, e)
                               .at(0.0f, 0.0f, z, ir)
                               .along(0.0f, std::sqrt(std::max(0.0f, 1.0f - w * w)), w));
    }
    Layers layers;
};

// Fraction of photons through the layers without interacting = exp(-sum t_i/mfp_i), within
// five binomial standard errors of 4E4 photons. The remaining mean free paths carry across a
// region boundary, a change of medium, a vacuum gap, and a region of half density.
TEST_F(Photon, UnscatteredTransmissionAcrossRegionsAndMedia) {
    struct Case {
        const char *what;
        std::vector<double> zb;   // region 1 is vacuum in front, the last vacuum behind
        std::vector<int32_t> med; // media of regions 2..n-1
        std::vector<float> rho;   // densities
        double mfps;              // sum of t/mfp
    };
    const Case cases[] = {
        {"one slab", {-1, 0, 4, 5}, {1}, {1.0f}, 2.0},
        {"two regions, same medium", {-1, 0, 1.5, 4, 5}, {1, 1}, {1.0f, 1.0f}, 2.0},
        {"two media", {-1, 0, 2, 2.5, 5}, {1, 2}, {1.0f, 1.0f}, 1.0 + 1.0},
        {"two media, vacuum gap", {-1, 0, 2, 7, 7.5, 9}, {1, 0, 2}, {1.0f, 0.0f, 1.0f}, 2.0},
        {"half density", {-1, 0, 4, 5}, {1}, {0.5f}, 1.0},
    };
    for (const Case &k : cases) {
        layers.zb = k.zb;
        layers.install();
        const int32_t n = int32_t(k.zb.size()) - 1;
        MISC.MEDREG[1] = 0;
        MISC.MEDREG[n] = 0;
        for (size_t i = 0; i < k.med.size(); ++i) {
            MISC.MEDREG[i + 2] = k.med[i];
            MISC.RHOREG[i + 2] = k.rho[i];
        }
        constexpr int N = 40000;
        int through = 0;
        for (int i = 0; i < N; ++i) {
            photon(1.0, 2, 0.0f, 1.0f);
            int32_t ircode = 0;
            PHOTON(ircode);
            if (ircode == 2) {
                ++through; // discarded on leaving the back: no interaction on the way
                EXPECT_EQ(STACK.NSTK, 0);
            } else {
                ASSERT_EQ(STACK.IQ[STACK.NSTK], -1); // photo-electron
            }
        }
        const double p = std::exp(-k.mfps);
        EXPECT_NEAR(double(through) / N, p, 5.0 * std::sqrt(p * (1 - p) / N)) << k.what;
    }
}

// A photon at PCUT on entry is dropped at once (code 1 above the medium's AP, 2 at or below
// it, 1 in vacuum) with its energy deposited and no draw. After a Compton scattering a photon
// exactly at PCUT is transported, one strictly below is dropped.
TEST_F(Photon, CutOffRules) {
    std::vector<harness::Event> ev;
    harness::record_events(ev);
    struct Case {
        int32_t medreg;
        float pcut, ap;
        int32_t code;
    };
    const Case cases[] = {
        {1, 0.05f, 0.01f, 1}, {1, 0.05f, 0.05f, 2}, {1, 0.05f, 0.08f, 2}, {0, 0.05f, 0.08f, 1}};
    for (const Case &k : cases) {
        MISC.MEDREG[3] = k.medreg;
        BOUNDS.PCUT[3] = k.pcut;
        THRESH.AP[1] = k.ap;
        photon(double(k.pcut), 3, 0.0f, 1.0f);
        const int32_t s = RANDOM.IXX;
        int32_t ircode = 0;
        PHOTON(ircode);
        EXPECT_EQ(ircode, 2);
        EXPECT_EQ(STACK.NSTK, 0);
        EXPECT_EQ(RANDOM.IXX, s);
        ASSERT_EQ(ev.size(), 1u);
        EXPECT_EQ(ev[0].iarg, k.code);
        EXPECT_EQ(ev[0].depe, double(k.pcut));
        ev.clear();
    }
    THRESH.AP[1] = 0.01f;

    // Compton only; the scorer sets the scattered photon's energy at code 18.
    medium(1, 2.0f, 0.0f, 1.0f);
    MISC.MEDREG[3] = 1;
    EPCONT.IAUSON[19] = 1;
    for (double after : {0.05, double(std::nextafter(0.05f, 0.0f))}) {
        std::vector<int32_t> codes;
        harness::ausgab = [&](int32_t iarg) {
            codes.push_back(iarg);
            if (iarg == 18) {
                ASSERT_EQ(STACK.IQ[STACK.NSTK], 0);
                STACK.E[STACK.NSTK] = after;
            }
        };
        harness::howfar = [&]() {
            if (codes.size() > 1) EPCONT.IDROP = 1; // stop the second flight before it moves
        };
        photon(0.1, 3, 0.0f, 1.0f);
        int32_t ircode = 0;
        PHOTON(ircode);
        EXPECT_EQ(ircode, 2);
        EXPECT_EQ(STACK.NSTK, 1); // the electron beneath is left
        ASSERT_GE(codes.size(), 3u);
        EXPECT_EQ(codes[1], 18);
        EXPECT_EQ(codes[2], after == 0.05 ? 3 : 1) << after; // transported (then discarded) or cut off
    }
}

// Below its cut-off the Compton electron goes on top (the two entries exchanged), so that
// PHOTON returns with the electron to be dropped first.
TEST_F(Photon, ComptonElectronBelowCutOffOnTop) {
    medium(1, 2.0f, 0.0f, 1.0f);
    BOUNDS.ECUT[3] = 5.0f;
    photon(0.1, 3, 0.0f, 1.0f);
    int32_t ircode = 0;
    PHOTON(ircode);
    EXPECT_EQ(ircode, 1);
    ASSERT_EQ(STACK.NSTK, 2);
    EXPECT_EQ(STACK.IQ[2], -1);
    EXPECT_EQ(STACK.IQ[1], 0);
    EXPECT_LT(STACK.E[1], 0.1);
    EXPECT_GT(STACK.E[2], USEFUL.DRMASS);
    EXPECT_NEAR(STACK.E[1] + STACK.E[2], 0.1 + USEFUL.DRMASS, 1e-12);
}

// Vacuum: one step of VACSTP or to the boundary, no mean free paths spent (only the one draw
// of the flight), no interaction; the mean free paths drawn in front are then spent in the
// medium behind: the photon interacts at depth mfp * (-ln r).
TEST_F(Photon, VacuumStepsSpendNoMeanFreePaths) {
    std::vector<harness::Event> ev;
    harness::record_events(ev);
    EPCONT.IAUSON[6] = 1; // code 5 too
    const float vacstp = BOUNDS.VACSTP;
    BOUNDS.VACSTP = 10.0f;
    layers.zb = {-1, 0, 25, 1025, 1026};
    layers.install();
    MISC.MEDREG[2] = 0; // 25 cm of vacuum: steps of 10, 10 and 5 cm
    MISC.MEDREG[3] = 1;
    MISC.MEDREG[4] = 0;
    for (int i = 0; i < 20; ++i) {
        ev.clear();
        photon(1.0, 2, 0.0f, 1.0f);
        const int32_t s = RANDOM.IXX;
        const float r = RNDM();
        RANDOM.IXX = s;
        int32_t ircode = 0;
        PHOTON(ircode);
        EXPECT_EQ(ircode, 1);
        ASSERT_GE(ev.size(), 8u);
        for (int j = 0; j < 6; j += 2) {
            EXPECT_EQ(ev[j].iarg, 0);
            EXPECT_EQ(ev[j].depe, 0.0);
            EXPECT_EQ(ev[j + 1].iarg, 5);
        }
        EXPECT_EQ(ev[1].ir, 2);
        EXPECT_EQ(ev[3].ir, 2);
        EXPECT_EQ(ev[5].ir, 3); // the third vacuum step ends on the boundary
        EXPECT_EQ(RANDOM.IXX, advanced(s, 2));
        EXPECT_NEAR(STACK.Z[STACK.NSTK] - 25.0, 2.0 * -std::log(double(r)), 1e-4);
    }
    BOUNDS.VACSTP = vacstp;
    EPCONT.IAUSON[6] = 0;
}

// At or below twice the rest energy a photon never pair-produces, even with the pair
// probability 1: it Compton-scatters. Just above, it pair-produces.
TEST_F(Photon, NoPairAtOrBelowTwiceRestEnergy) {
    medium(1, 2.0f, 1.0f, 1.0f);
    BREMPR.IPRFLG = 0;
    std::vector<int32_t> codes;
    harness::ausgab = [&](int32_t iarg) { codes.push_back(iarg); };
    harness::howfar = []() {};
    EPCONT.IAUSON[16] = EPCONT.IAUSON[18] = 1;
    for (double e : {double(THRESH.RMASS2), 1.0}) {
        for (int i = 0; i < 200; ++i) {
            codes.clear();
            photon(e, 3, 0.0f, 1.0f);
            int32_t ircode = 0;
            PHOTON(ircode);
            bool compton = false;
            for (int32_t c : codes) {
                EXPECT_NE(c, 15) << e;
                compton = compton || c == 17;
            }
            EXPECT_TRUE(compton);
        }
    }
    codes.clear();
    photon(double(THRESH.RMASS2) * (1.0 + 1e-6), 3, 0.0f, 1.0f);
    int32_t ircode = 0;
    PHOTON(ircode);
    EXPECT_EQ(ircode, 1);
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes[codes.size() - 1], 15);
    EXPECT_EQ(std::abs(STACK.IQ[STACK.NSTK]), 1);
}

// Exponential transform toward +z: the weighted fraction of photons through a slab of 3 mean
// free paths estimates exp(-3) without bias (five standard errors of the weighted mean);
// photons moving with W <= 0 keep their weight and path.
TEST_F(Photon, ExponentialTransformWeights) {
    layers.zb = {-1, 0, 6, 7};
    layers.install();
    MISC.MEDREG[1] = 0;
    MISC.MEDREG[3] = 0;
    USERVR.XFORMC = 0.6f;
    constexpr int N = 40000;
    double sw = 0.0, sww = 0.0;
    int through = 0;
    for (int i = 0; i < N; ++i) {
        photon(1.0, 2, 0.0f, 1.0f);
        int32_t ircode = 0;
        PHOTON(ircode);
        if (ircode == 2) {
            const double w = STACK.WT[1];
            sw += w;
            sww += w * w;
            ++through;
        }
    }
    const double mean = sw / N, var = sww / N - mean * mean;
    EXPECT_NEAR(mean, std::exp(-3.0), 5.0 * std::sqrt(var / N));
    EXPECT_GT(through, 5 * N * std::exp(-3.0)); // the transform sends many more photons through

    // W <= 0: the same flight with and without the transform (entry 1 holds the photon's
    // last position, or the photo-electron's).
    for (float w : {0.0f, -0.5f}) {
        for (int i = 0; i < 20; ++i) {
            float y[2], z[2];
            for (int t = 0; t < 2; ++t) {
                USERVR.XFORMC = t ? 0.6f : 0.0f;
                testsupport::seed(12345 + 2 * i);
                photon(1.0, 2, 3.0f, w);
                int32_t ircode = 0;
                PHOTON(ircode);
                y[t] = STACK.Y[1];
                z[t] = STACK.Z[1];
                EXPECT_EQ(STACK.WT[1], 1.0f) << w;
            }
            EXPECT_EQ(y[0], y[1]) << w;
            EXPECT_EQ(z[0], z[1]) << w;
        }
    }
}

// Order of draws of a flight ending in a photoabsorption: the mean free paths, then the one
// number of the interaction test; the interaction depth is mfp * (-ln r1).
TEST_F(Photon, DrawOrder) {
    harness::howfar = []() {};
    for (int i = 0; i < 100; ++i) {
        photon(0.5, 3, 0.0f, 1.0f);
        const int32_t s = RANDOM.IXX;
        const float r1 = RNDM();
        RANDOM.IXX = s;
        int32_t ircode = 0;
        PHOTON(ircode);
        EXPECT_EQ(ircode, 1);
        EXPECT_EQ(RANDOM.IXX, advanced(s, 2));
        EXPECT_FLOAT_EQ(STACK.Z[1], float(2.0 * float(-std::log(double(r1)))));
    }
}

// A discard requested by the geometry removes the photon before it moves: code 3 with its
// whole energy.
TEST_F(Photon, DiscardBeforeMoving) {
    std::vector<harness::Event> ev;
    harness::record_events(ev);
    harness::howfar = []() { EPCONT.IDROP = 1; };
    photon(0.7, 3, 1.25f, 1.0f);
    int32_t ircode = 0;
    PHOTON(ircode);
    EXPECT_EQ(ircode, 2);
    EXPECT_EQ(STACK.NSTK, 0);
    EXPECT_EQ(STACK.Z[1], 1.25f);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].iarg, 3);
    EXPECT_EQ(ev[0].depe, 0.7);
}

// Rayleigh scattering in a region with the switch on: with COHFAC = 1/2 half of the
// interactions are Rayleigh; a constant form-factor table gives cos = 1/2 exactly; the
// photon keeps its energy, and codes 23 and 24 frame the scattering.
TEST_F(Photon, RayleighAtFixedAngle) {
    MISC.IRAYRG[3] = 1;
    PHOTIN.COHE0[1][1] = 0.5f;
    PHOTIN.RCO0[1] = 1.0f;
    PHOTIN.RCO1[1] = 0.0f;
    const double e = 0.2;
    // q * RMASSQ / 424.66663 / (2 e^2) = 1/2
    PHOTIN.RSCT0[1][1] = float(0.5 * 2.0 * e * e * 424.66663f / THRESH.RMASSQ);
    PHOTIN.RSCT1[1][1] = 0.0f;
    EPCONT.IAUSON[24] = EPCONT.IAUSON[25] = 1;
    int rayleigh = 0;
    constexpr int N = 4000;
    for (int i = 0; i < N; ++i) {
        std::vector<int32_t> codes;
        float w_after = 2.0f;
        harness::ausgab = [&](int32_t iarg) {
            codes.push_back(iarg);
            if (iarg == 24) {
                w_after = STACK.W[STACK.NSTK];
                EXPECT_EQ(STACK.E[STACK.NSTK], e);
                STACK.W[STACK.NSTK] = 1.0f; // keep the test flight along z
                STACK.U[STACK.NSTK] = STACK.V[STACK.NSTK] = 0.0f;
            }
        };
        harness::howfar = []() {};
        photon(e, 3, 0.0f, 1.0f);
        int32_t ircode = 0;
        PHOTON(ircode);
        if (codes.size() > 2 && codes[1] == 23) {
            ++rayleigh;
            EXPECT_EQ(codes[2], 24);
            EXPECT_NEAR(w_after, 0.5, 2e-5);
        }
    }
    EXPECT_NEAR(rayleigh, N / 2, 5.0 * std::sqrt(N / 4.0));
    MISC.IRAYRG[3] = 0;
}

// A photon that reaches a region with Rayleigh scattering at the very end of its flight (the
// boundary at the interaction point, from a region of the same medium without it) interacts
// there with the Rayleigh share of that region's medium at its energy, not with a share left
// from an earlier call (here one with no Rayleigh scattering at all).
TEST_F(Photon, RayleighShareOfTheRegionOfTheInteraction) {
    MISC.IRAYRG[2] = 1;
    PHOTIN.RCO0[1] = 1.0f;
    PHOTIN.RCO1[1] = 0.0f;
    PHOTIN.RSCT0[1][1] = 1.0f;
    PHOTIN.RSCT1[1][1] = 0.0f;
    EPCONT.IAUSON[24] = 1;
    constexpr int N = 400;
    int first_rayleigh = 0;
    for (int i = 0; i < N; ++i) {
        // An earlier photon in region 2 while the medium has no Rayleigh share.
        PHOTIN.COHE0[1][1] = 1.0f;
        harness::ausgab = [](int32_t) {};
        harness::howfar = []() {};
        photon(0.2, 2, 0.0f, 1.0f);
        int32_t ircode = 0;
        PHOTON(ircode);
        // Half of the interactions Rayleigh; the photon starts in region 1 and crosses into
        // region 2 where its flight ends.
        PHOTIN.COHE0[1][1] = 0.5f;
        std::vector<int32_t> codes;
        harness::ausgab = [&](int32_t iarg) { codes.push_back(iarg); };
        harness::howfar = []() {
            if (STACK.IR[STACK.NSTK] == 1) EPCONT.IRNEW = 2;
        };
        photon(0.2, 1, 0.0f, 1.0f);
        PHOTON(ircode);
        // Photoabsorption ends the photon: a Rayleigh event at all means the first interaction was one.
        if (std::find(codes.begin(), codes.end(), 23) != codes.end()) ++first_rayleigh;
    }
    EXPECT_NEAR(first_rayleigh, N / 2, 5.0 * std::sqrt(N / 4.0));
    MISC.IRAYRG[2] = 0;
    PHOTIN.COHE0[1][1] = 1.0f;
}

} // namespace
