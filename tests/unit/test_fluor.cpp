// Photoabsorption by shells (--fluorescence shells): the K X-rays of both elements of CdTe in
// the ratio of their K-shell partial photoabsorption times their K fluorescence yields, lead's
// L X-rays below its K edge in the number the L subshells' partial cross sections, yields and
// Coster-Kronig transfers give, lead's K X-rays above the end of the library's tables, and
// energy conservation in every absorption.
#include "harness.h"
#include "kernel.h"
#include "particle.h"
#include "samplers/fluor.h"

#include <xraylib/xraylib.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct Tally {
    long absorptions = 0;
    std::vector<double> xrays; // MeV
};

// N photons of E MeV absorbed in medium 1 made of the elements Z[i] with atom counts n[i];
// every X-ray pushed is recorded, and the energy of each absorption is checked to balance:
// local deposit + photo-electron kinetic energy + X-rays = E.
Tally absorb(const std::vector<int>& Z, const std::vector<double>& n, double E, int N) {
    SINTAB();
    harness::reset();
    std::vector<harness::Event> events;
    harness::record_events(events);
    USEFUL.DRMASS = USEFUL.RMASS;
    USEFUL.MEDIUM = 1;
    MEDIA.NMED = 1;
    BREMPR.NE[1] = int32_t(Z.size());
    for (size_t i = 0; i < Z.size(); ++i) {
        BREMPR.ZELEM[1][i + 1] = float(Z[i]);
        BREMPR.PZ[1][i + 1] = float(n[i]);
        BREMPR.AELEM[1][i + 1] = float(AtomicWeight(Z[i], nullptr));
    }
    BOUNDS.PCUT[4] = 0.001f;
    BOUNDS.ECUT[4] = 0.521f;
    THRESH.AP[1] = 0.001f;
    USERXT.IPEANG[4] = 0;
    FLUOR.IFLUOR = IFLUOR_SHELLS;
    FLUSET();
    testsupport::seed(17847465);
    Tally t;
    for (int h = 0; h < N; ++h) {
        events.clear();
        testsupport::start(testsupport::Particle(0, E).at(0.0f, 0.0f, 1.0f, 4).along(0.0f, 0.0f, 1.0f));
        PHOTO();
        double sum = 0;
        if (USEFUL.IPHKIL == 1) {
            sum = events.at(0).depe;
        } else {
            ++t.absorptions;
            sum = events.at(0).depe + (STACK.E[1] - USEFUL.DRMASS);
            EXPECT_EQ(STACK.IQ[1], -1);
            for (int k = 2; k <= STACK.NSTK; ++k) {
                EXPECT_EQ(STACK.IQ[k], 0);
                t.xrays.push_back(STACK.E[k]);
                sum += STACK.E[k];
            }
        }
        EXPECT_NEAR(sum, E, 1e-6 * E) << "energy of absorption " << h;
    }
    FLUOR.IFLUOR = IFLUOR_CLASSIC;
    harness::reset();
    return t;
}

double count_in(const std::vector<double>& x, double lo, double hi) {
    double c = 0;
    for (double e : x) c += e > lo && e < hi;
    return c;
}

double mass_fraction(int Z, const std::vector<int>& all) {
    double s = 0;
    for (int z : all) s += AtomicWeight(z, nullptr);
    return AtomicWeight(Z, nullptr) / s;
}

// CdTe at 40 keV, above both K edges (Cd 26.71, Te 31.81 keV): the Cd K X-rays (22.9-26.7 keV)
// and Te K X-rays (27.2-31.8 keV) in the ratio w tau_K omega_K of Cd over Te, and each
// element's share of all absorptions as w tau_K omega_K / sum w tau.
TEST(FluorShells, CdTeKXraysOfBothElementsInTheRatioOfTheirPartialCrossSections) {
    const std::vector<int> Z = {48, 52};
    const int N = 200000;
    const double E = 0.040;
    const Tally t = absorb(Z, {1, 1}, E, N);
    const double cd = count_in(t.xrays, 0.0225, 0.0269), te = count_in(t.xrays, 0.0270, 0.0320);
    double k[2], tau = 0;
    for (int i = 0; i < 2; ++i) {
        const double w = mass_fraction(Z[i], Z);
        k[i] = w * CS_Photo_Partial(Z[i], K_SHELL, 40.0, nullptr) * FluorYield(Z[i], K_SHELL, nullptr);
        tau += w * CS_Photo(Z[i], 40.0, nullptr);
    }
    EXPECT_EQ(t.absorptions, N);
    ASSERT_GT(cd, 1000);
    ASSERT_GT(te, 1000);
    const double r = cd / te, sr = r * std::sqrt(1 / cd + 1 / te);
    EXPECT_NEAR(r, k[0] / k[1], 4 * sr) << "Cd/Te K X-rays, predicted " << k[0] / k[1];
    EXPECT_NEAR(cd / N, k[0] / tau, 4 * std::sqrt(cd) / N);
    EXPECT_NEAR(te / N, k[1] / tau, 4 * std::sqrt(te) / N);
    // K-alpha-1 of Cd at its line energy (xraylib: 23.174 keV), the strongest Cd line
    EXPECT_GT(count_in(t.xrays, 0.02317, 0.02318), 0.4 * cd);
}

// Lead at 60 keV, below its K edge (88.0 keV): L X-rays (9.2-15.9 keV) per absorption
//   sum_i nu_i omega_i,  nu_L1 = t1, nu_L2 = t2 + t1 f12, nu_L3 = t3 + t2 f23 + t1 (f13 + f12 f23),
// with t_i the L subshells' share of the photoabsorption; Pb L-alpha-1 at 10.551 keV.
TEST(FluorShells, LeadLXraysBelowTheKEdge) {
    const int N = 200000;
    const Tally t = absorb({82}, {1}, 0.060, N);
    const double tot = CS_Photo(82, 60.0, nullptr);
    double tl[4];
    for (int s = 1; s <= 3; ++s) tl[s] = CS_Photo_Partial(82, s, 60.0, nullptr) / tot;
    const double f12 = CosKronTransProb(82, FL12_TRANS, nullptr), f13 = CosKronTransProb(82, FL13_TRANS, nullptr),
                 f23 = CosKronTransProb(82, FL23_TRANS, nullptr);
    const double nu1 = tl[1], nu2 = tl[2] + tl[1] * f12, nu3 = tl[3] + tl[2] * f23 + tl[1] * (f13 + f12 * f23);
    const double expect = nu1 * FluorYield(82, L1_SHELL, nullptr) + nu2 * FluorYield(82, L2_SHELL, nullptr) +
                          nu3 * FluorYield(82, L3_SHELL, nullptr);
    const double l = count_in(t.xrays, 0.0090, 0.0160);
    EXPECT_EQ(count_in(t.xrays, 0.016, 0.1), 0) << "no K X-ray below the K edge";
    EXPECT_NEAR(l / N, expect, 4 * std::sqrt(l) / N);
    EXPECT_GT(count_in(t.xrays, 0.01055, 0.01056), 0.3 * l) << "L-alpha-1";
}

// Above the end of the X-ray library's tables (partial cross sections to 300 keV, totals to
// about 1 MeV) the shells keep their shares at the end: lead at 1 and 5 MeV still gives K X-rays
// (68.8-87.4 keV) in the share w tau_K/tau at 300 keV times omega_K of its absorptions
// (0.81 x 0.96), and every absorption balances.
TEST(FluorShells, LeadAboveTheEndOfTheTables) {
    const double share = CS_Photo_Partial(82, K_SHELL, 300.0, nullptr) / CS_Photo(82, 300.0, nullptr);
    const double expect = share * FluorYield(82, K_SHELL, nullptr);
    for (double E : {1.0, 5.0}) {
        const int N = 50000;
        const Tally t = absorb({82}, {1}, E, N);
        const double k = count_in(t.xrays, 0.0680, 0.0880);
        EXPECT_NEAR(k / N, expect, 4 * std::sqrt(k) / N + 0.01) << E << " MeV";
    }
}

} // namespace
