// Tests of BREMS: energies, stacking, directions and draws of one bremsstrahlung emission,
// the photon spectrum against the screened Bethe-Heitler spectrum, and both photon-angle modes.
#include "bh_params.h"
#include "harness.h"
#include "kernel.h"
#include "particle.h"
#include "sampler_check.h"
#include <cmath>
#include <gtest/gtest.h>

namespace {

const float AP = 0.01f; // photon threshold of the test medium, MeV

// Medium 1: iodine (Z = 53), photon threshold 10 keV.
bh::Params iodine() {
    samp::kernel_setup();
    const bh::Params p = bh::compute({{53.0, 1.0}}, USEFUL.RMASS);
    bh::store(1, p);
    THRESH.AP[1] = AP;
    BREMPR.IBRFLG = 0;
    return p;
}

// The parameters of the screened Bethe-Heitler decomposition for Z = 53 against the values
// worked out for it (range 1 without, range 2 with the Coulomb correction).
TEST(Brems, IodineParametersMatchTheirReferenceValues) {
    const bh::Params p = bh::compute({{53.0, 1.0}}, 0.5110034);
    const struct {
        const char *what;
        double got, want;
    } cases[] = {{"L1", p.L[1], 5.29372},          {"L2", p.L[2], 5.93190},
                 {"A0 1", p.A0[1], 15.9023},       {"A0 2", p.A0[2], 15.2641},
                 {"B0 1", p.B0[1], 15.5733},       {"B0 2", p.B0[2], 14.9351},
                 {"C0 1", p.C0[1], 15.4088},       {"C0 2", p.C0[2], 14.7706},
                 {"ALPHI 1", p.ALPHI[1], 0.94372}, {"ALPHI 2", p.ALPHI[2], 0.94456},
                 {"BPAR 1", p.BPAR[1], 0.85324},   {"BPAR 2", p.BPAR[2], 0.85307},
                 {"DELCM", p.DELCM, 18.5012},      {"DELPOS 1", p.DELPOS[1], 2.3229},
                 {"DELPOS 2", p.DELPOS[2], 1.9870}};
    for (const auto &c : cases)
        EXPECT_NEAR(c.got, c.want, 6e-5 * c.want) << c.what;
}

TEST(Brems, ConservesEnergyAndPutsTheLowerEnergyOnTop) {
    iodine();
    testsupport::seed(13579);
    const float u = 0.48f, v = 0.6f, w = -0.64f;
    int photon_top = 0, lepton_top = 0;
    for (int iq : {-1, 1}) {
        for (double E : {0.6, 5.0, 60.0, 1000.0}) {
            for (int k = 0; k < 300; ++k) {
                samp::put_particle(iq, E, u, v, w);
                BREMS();
                ASSERT_EQ(STACK.NSTK, 2);
                const int g = STACK.IQ[2] == 0 ? 2 : 1, l = 3 - g; // photon and lepton slots
                ASSERT_EQ(STACK.IQ[g], 0);
                ASSERT_EQ(STACK.IQ[l], iq);
                (g == 2 ? photon_top : lepton_top) += 1;
                EXPECT_LE(STACK.E[2], STACK.E[1]);
                EXPECT_NEAR(STACK.E[1] + STACK.E[2], E, 2.5e-16 * E);
                EXPECT_GE(STACK.E[g], AP);
                EXPECT_GE(STACK.E[l], USEFUL.RMASS);
                // The lepton keeps its direction; the photon leaves at THETA = m/E0 from it.
                EXPECT_EQ(STACK.U[l], u);
                EXPECT_EQ(STACK.V[l], v);
                EXPECT_EQ(STACK.W[l], w);
                EXPECT_EQ(UPHIOT.THETA, float(double(USEFUL.RMASS) / double(float(E))));
                const double c = STACK.U[g] * u + STACK.V[g] * v + STACK.W[g] * w;
                EXPECT_NEAR(c, std::cos(double(UPHIOT.THETA)), 2e-5);
                // The new entry starts where the lepton was and inherits its fields.
                EXPECT_EQ(STACK.X[2], 1.5f);
                EXPECT_EQ(STACK.Z[2], 3.0f);
                EXPECT_EQ(STACK.IR[2], 7);
                EXPECT_EQ(STACK.WT[2], 0.25f);
                EXPECT_EQ(STACK.DNEAR[2], 0.125f);
                EXPECT_EQ(STACK.ITAG[2], 42);
            }
        }
    }
    EXPECT_GT(photon_top, 0);
    EXPECT_GT(lepton_top, 0);
}

// The order of draws, with screening switched off (every REJF = 1, DELPOS out of reach) so
// that each attempt is decided by the energy limits alone: per attempt r1; then r2, r3 or
// r4, r5 and r6 or triples (r7, r8, r9); RNSCRN once the photon and lepton energies are
// allowed; the azimuth last. The walk below follows that order on the generator's sequence.
struct DrawCase {
    double E;       // lepton total energy, MeV
    float ap;       // photon threshold, MeV
    float alphi[2]; // branch weights of ranges 1 and 2
    int lvx;        // energy range the lepton's energy belongs to
};
class BremsDraws : public ::testing::TestWithParam<DrawCase> {};

TEST_P(BremsDraws, FollowTheOrderOfTheSamplingSteps) {
    const DrawCase dc = GetParam();
    samp::kernel_setup();
    for (int i = 1; i <= 6; ++i) {
        BREMPR.DL1[1][i] = 1.0f;
        BREMPR.DL2[1][i] = BREMPR.DL3[1][i] = 0.0f;
        BREMPR.DL4[1][i] = 1.0f;
        BREMPR.DL5[1][i] = 0.0f;
        BREMPR.DL6[1][i] = 1.0f;
    }
    for (int j = 1; j <= 2; ++j) {
        BREMPR.ALPHI[1][j] = dc.alphi[j - 1];
        BREMPR.DELPOS[1][j] = 1e30f;
    }
    BREMPR.DELCM[1] = 1.0f;
    BREMPR.IBRFLG = 0;
    THRESH.AP[1] = dc.ap;
    const float EIE = float(dc.E);
    const double abrems = std::floor(std::log2(double(EIE) / dc.ap));
    int octave_branch = 0;
    for (int32_t seed : {1, 987654321, 17847465, 55555, 2024, 31337, 777, 4242, 99, 123}) {
        const std::vector<float> t = samp::draws(seed, 10000);
        size_t i = 0;
        float esg;
        for (;;) {
            const float r1 = t[i++];
            float br;
            if ((abrems * dc.alphi[dc.lvx - 1] + 0.5) * r1 <= 0.5) {
                br = std::max(t[i], t[i + 1]);
                i += 2;
            } else {
                ++octave_branch;
                const int idistr = int(abrems * t[i++]);
                if (t[i++] < 0.7213475f) {
                    br = 0.5f * t[i++];
                } else {
                    float r7;
                    do {
                        r7 = t[i];
                        br = float(1.0 - 0.5 * std::max(t[i + 1], t[i + 2]));
                        i += 3;
                    } while (!(r7 <= 0.5 / br));
                }
                br = float(std::ldexp(double(br), -idistr));
            }
            esg = float(double(EIE) * br);
            if (esg < dc.ap) continue;
            if (float(dc.E - esg) < USEFUL.RMASS) continue;
            ++i; // RNSCRN
            break;
        }
        ++i; // the azimuth
        testsupport::seed(seed);
        samp::put_particle(-1, dc.E);
        BREMS();
        EXPECT_EQ(samp::draws_between(seed, RANDOM.IXX), int(i)) << "seed " << seed;
        const int g = STACK.IQ[2] == 0 ? 2 : 1;
        EXPECT_EQ(STACK.E[g], double(esg)) << "seed " << seed;
    }
    if (abrems == 0 || dc.alphi[dc.lvx - 1] == 0)
        EXPECT_EQ(octave_branch, 0);
    else
        EXPECT_GT(octave_branch, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BremsDraws,
    ::testing::Values(DrawCase{1.9, 1.0f, {0.94f, 0.94f}, 1},  // below 2 AP: no whole octave, max branch only
                      DrawCase{20.0, 2.0f, {0.94f, 0.94f}, 1}, // three octaves, both branches
                      DrawCase{50.0, 5.0f, {0.0f, 50.0f}, 2},  // exactly 50 MeV: range 2 (octaves)
                      DrawCase{49.99, 5.0f, {0.0f, 50.0f}, 1})); // just below: range 1 (max branch)

// Expected photon spectrum per unit y = k/E0: (4/3) h(y) A(delta) + y B(delta) with
// delta = DELCM y/(E0 (1 - y)), zero where the screened functions are not positive (delta at
// or beyond DELPOS DELCM), below AP and where the lepton would fall below its rest energy.
// h(y) = 1/y - 1 from y = 2^-ABREMS up; below, in the partial octave above AP, the sampler
// realises the constant 2^ABREMS - 1 (its octave branch is flat there by construction), and
// that known flat part is part of the expected shape.
double brems_shape(double y, double E0, const bh::Params &p, int j, double abrems) {
    const double m = USEFUL.RMASS;
    if (y * E0 < AP || E0 * (1 - y) < m) return 0;
    const double del = y / (E0 * (1 - y));
    if (del >= BREMPR.DELPOS[1][j]) return 0;
    const double d = BREMPR.DELCM[1] * del;
    const double h = y >= std::ldexp(1.0, -int(abrems)) ? 1 / y - 1 : std::ldexp(1.0, int(abrems)) - 1;
    return 4.0 / 3.0 * h * p.A(d, j) + y * p.B(d, j);
}

// The photon spectrum for iodine below and above 50 MeV: 40 bins equal in ln y from AP/E0 to
// 1, 2E5 samples per energy, chi-square at the 1E-4 level.
TEST(Brems, PhotonSpectrumFollowsTheScreenedBetheHeitlerSpectrum) {
    const bh::Params p = iodine();
    for (double E : {5.0, 20.0, 50.0, 200.0, 1000.0}) {
        testsupport::seed(17847465);
        const float EIE = float(E);
        const int j = EIE < 50.0f ? 1 : 2;
        const double abrems = std::floor(1.44269 * std::log(double(EIE) / AP));
        const samp::Chi2 c = samp::binned_chi2(
            std::log(AP / double(EIE)), 0.0, 40, 200000,
            [&](double l) { return brems_shape(std::exp(l), EIE, p, j, abrems) * std::exp(l); },
            [&] {
                samp::put_particle(-1, E);
                BREMS();
                return std::log(STACK.E[STACK.IQ[2] == 0 ? 2 : 1] / double(EIE));
            },
            400);
        EXPECT_LT(c.chi2, c.limit()) << "E0 = " << E << " MeV, ndf = " << c.ndf;
    }
}

// Angle mode 1: the photon angle in y = E0 theta/m, with eps = E/E0 and
// REJ(y2) = (4 eps y2/(1 + y2)^2 - (1 + eps^2)) (ln(((1 - eps)/(2 (E0/m) eps))^2 + Z'/(1 + y2)^2) + 4)
//           + 3 (1 + eps^2) - 2 eps
// (Koch and Motz 1959, formula 2BS, with the screening factor ZPARM = Z' of the medium): y2 has
// the density REJ(y2)/(1 + y2)^2 on [0, (pi E0/m)^2], that is REJ in r = y2 (1 + c)/(1 + y2),
// c = (m/(pi E0))^2, uniformly on [0, 1]. Each sampled angle is mapped through the cumulative
// distribution of its own eps; the results must be uniform (20 bins, chi-square at 1E-4).
TEST(Brems, SampledPhotonAnglesFollowTheirDistribution) {
    iodine();
    BREMPR.IBRFLG = 1;
    // ZPARM = 8.116224E-05 (Z (Z + 1))^(1/3) for one element.
    BREMPR.ZPARM[1] = float(8.116224E-05 * std::pow(53.0 * 54.0, double(1.0f / 3.0f)));
    const double m = USEFUL.RMASS;
    const int nb = 20, N = 40000;
    for (double E : {3.0, 30.0}) {
        testsupport::seed(17847465);
        std::vector<long> obs(nb, 0);
        const double tt = double(float(E)) / m, y2max = (M_PI * tt) * (M_PI * tt), c = 1 / y2max;
        for (int k = 0; k < N; ++k) {
            samp::put_particle(-1, E);
            BREMS();
            const int l = STACK.IQ[2] == 0 ? 1 : 2;
            const double eps = STACK.E[l] / double(float(E));
            const double a3 = std::pow((1 - eps) / (2 * tt * eps), 2);
            auto rej = [&](double r) {
                const double y2 = r / (1 - r + c), s = (1 + y2) * (1 + y2);
                return (4 * eps * y2 / s - (1 + eps * eps)) * (std::log(a3 + BREMPR.ZPARM[1] / s) + 4) +
                       3 * (1 + eps * eps) - 2 * eps;
            };
            const double y2 = std::pow(double(UPHIOT.THETA) * tt, 2);
            const double r = y2 * (1 + c) / (1 + y2);
            const double F = samp::simpson(rej, 0, r, 100) / samp::simpson(rej, 0, 1, 200);
            int b = int(F * nb);
            b = b < 0 ? 0 : (b >= nb ? nb - 1 : b);
            ++obs[b];
        }
        const samp::Chi2 ch = samp::chi_square(obs, std::vector<double>(nb, 1.0));
        EXPECT_LT(ch.chi2, ch.limit()) << "E0 = " << E << " MeV";
    }
    BREMPR.IBRFLG = 0;
}

} // namespace
