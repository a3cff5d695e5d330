// Compton scattering on bound electrons: the sampled angles against Klein-Nishina times the
// incoherent scattering function S(x)/Z of the X-ray interaction library, the order of the
// draws, the Doppler-broadened energy at a fixed angle against the impulse approximation, and
// energy and momentum transfer of a broadened scattering.
#include "data/compin.h"
#include "io/fio.h"
#include "kernel.h"
#include "sampler_check.h"
#include "scratch.h"

#include <gtest/gtest.h>
#include <xraylib/xraylib.h>
// The library's constants PI and TWOPI would shadow the fields of UPHIOT.
#undef PI
#undef TWOPI

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The four media of these tests (Z, atoms per formula unit): Cu, NaI, water, Pb.
struct El {
    int Z;
    double n;
};
const std::vector<std::vector<El>> MEDIA_OF_TEST = {
    {{29, 1}}, {{11, 1}, {53, 1}}, {{1, 2}, {8, 1}}, {{82, 1}}};
constexpr int CU = 1, NAI = 2, H2O = 3, PB = 4;

// S(x)/Z of a test medium straight from the library (x in 1/Angstrom); below the library's
// first point, x = 1E-3, S grows as x^2.
double s_over_z(int m, double x) {
    double S = 0, Z = 0;
    for (const El &e : MEDIA_OF_TEST[m - 1]) {
        S += e.n *
             (x >= 1e-3 ? SF_Compt(e.Z, x, nullptr) : SF_Compt(e.Z, 1e-3, nullptr) * (x / 1e-3) * (x / 1e-3));
        Z += e.n * e.Z;
    }
    return S / Z;
}

// x = sin(theta/2) k/(hc), k in MeV.
double x_of(double k, double c) {
    return std::sqrt(0.5 * (1.0 - c)) * k * 1e3 / KEV2ANGST;
}

class ComptBound : public ::testing::Test {
  protected:
    void SetUp() override {
        samp::kernel_setup();
        RANDOM.IXX = 17847465;
        MEDIA.NMED = int32_t(MEDIA_OF_TEST.size());
        for (int m = 1; m <= MEDIA.NMED; ++m) {
            std::memset(&MEDIAC.MEDNAM[m][1], ' ', 24);
            BREMPR.NE[m] = int32_t(MEDIA_OF_TEST[m - 1].size());
            for (int i = 1; i <= BREMPR.NE[m]; ++i) {
                BREMPR.ZELEM[m][i] = float(MEDIA_OF_TEST[m - 1][i - 1].Z);
                BREMPR.PZ[m][i] = float(MEDIA_OF_TEST[m - 1][i - 1].n);
            }
        }
        COMPIN.ICOMPT = ICOMPT_DOPPLER;
        COMSET();
        COMPIN.ICOMPT = ICOMPT_BOUND;
    }
    void TearDown() override { COMPIN.ICOMPT = ICOMPT_FREE; }

    // A photon of energy k along +z in medium m.
    static void photon(int m, double k) {
        USEFUL.MEDIUM = m;
        samp::put_particle(0, k);
    }
    static int photon_entry() { return STACK.IQ[2] == 0 ? 2 : 1; }
};

// The lookup against the library between and at the table's nodes, and its limits: S/Z of
// 0 for no momentum transfer, 1 far above the binding momenta.
TEST_F(ComptBound, TableFollowsTheLibrary) {
    for (int m = 1; m <= 4; ++m) {
        for (double x = 1.2e-3; x < 5e3; x *= 1.37) {
            const double k = 5.0, c = 1.0 - 2.0 * std::pow(x * KEV2ANGST / (k * 1e3), 2);
            if (c < -1) break;
            const double ref = s_over_z(m, x);
            EXPECT_NEAR(SZLOOK(m, float(k), float(1.0 - c)), ref, 1e-3 * ref + 1e-6) << m << " x=" << x;
        }
        EXPECT_EQ(SZLOOK(m, 0.662f, 0.0f), 0.0f);
        EXPECT_NEAR(SZLOOK(m, 5.0f, 2.0f), 1.0, 1e-5);
    }
}

// The angles: Klein-Nishina times S(x)/Z, dsigma/dcos ~ e^2 (e + 1/e - sin^2) S(x)/Z with
// e = 1/(1 + (k/m)(1 - cos)), in the variable ln(1 - cos) so that the small angles where
// binding matters are resolved; 3E5 samples per case, media and energies from where binding
// removes a third of the scatterings (Pb at 20 keV) to where it only trims the forward peak.
TEST_F(ComptBound, AnglesFollowKleinNishinaTimesSoverZ) {
    struct Case {
        int m;
        double k;
    };
    for (Case cs : {Case{CU, 0.02}, Case{PB, 0.02}, Case{NAI, 0.06}, Case{H2O, 0.1}, Case{PB, 0.662},
                    Case{CU, 1.332}}) {
        const double kappa = double(float(cs.k)) / USEFUL.RMASS;
        auto density = [&](double u) { // u = ln(1 - cos)
            const double t = std::exp(u), c = 1.0 - t, e = 1.0 / (1.0 + kappa * t);
            return t * e * e * (e + 1.0 / e - (1.0 - c * c)) * s_over_z(cs.m, x_of(cs.k, c));
        };
        auto draw = [&]() {
            photon(cs.m, cs.k);
            COMPT();
            const double kp = STACK.E[photon_entry()];
            // 1 - cos from the kinematics of the sampled ratio (the single-precision BR).
            return std::log(USEFUL.RMASS * (1.0 / kp - 1.0 / double(float(cs.k))));
        };
        const auto r = samp::binned_chi2(std::log(1e-7), std::log(2.0), 60, 300000, density, draw);
        EXPECT_LT(r.chi2, r.limit()) << "medium " << cs.m << " k=" << cs.k << " ndf=" << r.ndf;
    }
}

// The draws, replayed by hand: each attempt is the free-electron sample (two draws in the 1/e
// branch, three or four in the other, one for its rejection), then, if that passed, one draw
// against S(x)/Z; a rejected angle starts a fresh attempt; then the azimuth.
TEST_F(ComptBound, DrawOrder) {
    int rejected_by_binding = 0;
    for (int trial = 0; trial < 200; ++trial) {
        const double k = 0.005 + 0.002 * trial;
        const int32_t start = RANDOM.IXX;
        const std::vector<float> d = samp::draws(start, 400);

        const float EIG = float(k);
        size_t n = 0;
        float BR;
        for (;;) {
            const samp::ComptAttempt a = samp::compt_attempt(d, n, EIG);
            if (!a.kept) continue;
            BR = a.BR;
            if (d[n++] <= SZLOOK(PB, EIG, a.TEMP)) break;
            ++rejected_by_binding;
        }
        ASSERT_LT(n, d.size());
        const float phi = float(double(d[n++]) * UPHIOT.TWOPI);

        RANDOM.IXX = samp::advanced(start, int(n));
        const int32_t expect = RANDOM.IXX;
        RANDOM.IXX = start;
        photon(PB, k);
        COMPT();
        EXPECT_EQ(RANDOM.IXX, expect) << trial;
        const int g = photon_entry();
        EXPECT_EQ(STACK.E[g], double(float(double(BR) * EIG))) << trial;
        EXPECT_NEAR(std::remainder(std::atan2(STACK.V[g], STACK.U[g]) - phi, 2 * M_PI), 0.0, 1e-3) << trial;
    }
    EXPECT_GT(rejected_by_binding, 20); // the binding test did reject (lead, 5 to 400 keV)
}

// The impulse approximation at a fixed angle: the scattered energy k' has the density
//     sum_i n_i J_i(p_z(k')) dp_z/dk' Theta(k - k' - U_i),
//     p_z = (k k'(1 - cos) - m (k - k')) / |k - k'|  (units of m c, energies MeV),
// with the library's shell profiles J_i (per electron; the spin-orbit partner's where a
// shell has none of its own), electrons n_i and edge energies U_i. Each case has shells
// opening or closing across the line (NaI at 60 keV: the iodine K shell closed; Pb at
// 150 keV: the K shell open only in the high-energy wing).
TEST_F(ComptBound, DopplerEnergyAtFixedAngleFollowsImpulseApproximation) {
    const double RM = USEFUL.RMASS;
    struct Case {
        int m;
        double k, c;
    };
    for (Case cs : {Case{NAI, 0.06, -0.5}, Case{CU, 0.2, 0.0}, Case{PB, 0.15, -0.9}, Case{H2O, 0.662, 0.5}}) {
        const double k = double(float(cs.k)), c = double(float(cs.c));
        auto pz = [&](double kp) {
            return (k * kp * (1.0 - c) - RM * (k - kp)) /
                   (RM * std::sqrt(k * k + kp * kp - 2.0 * k * kp * c));
        };
        auto density = [&](double kp) {
            const double h = 1e-7 * k, dp = (pz(kp + h) - pz(kp - h)) / (2 * h),
                         p = std::fabs(pz(kp)) * 137.035999084;
            if (p >= 100.0) return 0.0;
            double sum = 0;
            for (const El &e : MEDIA_OF_TEST[cs.m - 1]) {
                for (int s = K_SHELL; s <= Q3_SHELL; ++s) {
                    const double n = ElectronConfig(e.Z, s, nullptr);
                    if (n <= 0) continue;
                    double U = EdgeEnergy(e.Z, s, nullptr) * 1e-3;
                    if (k - kp < U) continue;
                    double J = ComptonProfile_Partial(e.Z, s, 0.0, nullptr) > 0
                                   ? ComptonProfile_Partial(e.Z, s, p, nullptr)
                                   : ComptonProfile_Partial(e.Z, s - 1, p, nullptr);
                    // The sampler normalises each shell's profile over |p_z| <= 100 a.u.
                    static std::vector<double> norm(3000, 0.0);
                    const int key = e.Z * 31 + s;
                    if (norm[key] == 0.0) {
                        const int s2 = ComptonProfile_Partial(e.Z, s, 0.0, nullptr) > 0 ? s : s - 1;
                        norm[key] =
                            2.0 * samp::simpson(
                                      [&](double q) {
                                          return ComptonProfile_Partial(e.Z, s2, q * q, nullptr) * 2 * q;
                                      },
                                      0.0, 10.0, 4000);
                    }
                    sum += e.n * n * J / norm[key];
                }
            }
            return sum * dp;
        };
        // The support: |p_z| <= 100 a.u. and k' < k.
        double lo = 1e-6 * k, hi = k * (1 - 1e-9);
        for (int i = 0; i < 200; ++i) {
            const double mid = 0.5 * (lo + hi);
            (pz(mid) * 137.035999084 < -100.0 ? lo : hi) = mid;
        }
        const double t0 = lo;
        const double ec = k / (1.0 + k / RM * (1.0 - c));
        auto draw = [&]() { return double(COMDOP(cs.m, float(k), float(c), float(ec))); };
        const auto r = samp::binned_chi2(t0, k, 200, 300000, density, draw, 32);
        EXPECT_LT(r.chi2, r.limit()) << "medium " << cs.m << " k=" << k << " cos=" << c << " ndf=" << r.ndf;
    }
}

// A broadened scattering: the stack energies still sum to the photon's plus the rest energy,
// the lower on top, the electron leaves along the momentum transfer k u0 - k' u', and the
// photon energy is no longer the free-electron one of its angle.
TEST_F(ComptBound, DopplerConservesEnergyAndSendsTheElectronAlongTheMomentumTransfer) {
    COMPIN.ICOMPT = ICOMPT_DOPPLER;
    const double m = USEFUL.DRMASS;
    int broadened = 0;
    for (double k : {0.03, 0.1, 0.662, 2.0}) {
        for (int i = 0; i < 2000; ++i) {
            photon(NAI, k);
            COMPT();
            ASSERT_EQ(STACK.NSTK, 2);
            const int g = photon_entry(), e = 3 - g;
            ASSERT_EQ(STACK.IQ[e], -1);
            EXPECT_NEAR(STACK.E[1] + STACK.E[2], k + m, 4e-16 * (k + m));
            EXPECT_LE(float(STACK.E[2]), float(STACK.E[1]));
            const double kp = STACK.E[g], c = STACK.W[g];
            const double free_kp = double(float(k)) / (1.0 + double(float(k)) / m * (1.0 - c));
            broadened += std::fabs(kp - free_kp) > 1e-4 * k;
            const double q[3] = {-kp * STACK.U[g], -kp * STACK.V[g], k - kp * STACK.W[g]};
            const double qn = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
            const double dot = (q[0] * STACK.U[e] + q[1] * STACK.V[e] + q[2] * STACK.W[e]) / qn;
            EXPECT_NEAR(dot, 1.0, 2e-4) << k;
        }
    }
    EXPECT_GT(broadened, 4000);
}

// An element the library has no incoherent scattering function for (einsteinium, Z = 99)
// stops the set-up with a message naming the element and the medium, before any history.
TEST_F(ComptBound, ElementWithoutLibraryDataStopsTheSetUp) {
    BREMPR.ZELEM[H2O][2] = 99.0f;
    std::memcpy(&MEDIAC.MEDNAM[H2O][1], "H2O", 3);
    testsupport::Scratch scratch;
    std::fflush(nullptr);
    EXPECT_EXIT(
        {
            fio::open(6, "vaskjob.out", fio::Status::Replace);
            COMSET();
            fio::stop(0);
        },
        ::testing::ExitedWithCode(1),
        "STOPPED IN COMSET: NO INCOHERENT SCATTERING FUNCTION FOR Z= 99 OF MEDIUM  3 \\(H2O");
}

} // namespace
