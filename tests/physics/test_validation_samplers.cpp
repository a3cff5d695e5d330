// Bremsstrahlung and pair energy spectra drawn by BREMS and PAIR with the sampling parameters
// the data-preparation program computes for NaI, Pb and water, against the screened
// Bethe-Heitler cross sections written out from their published form (physics_util.h):
// closes the loop from the program's parameters through the kernel's samplers to the physics.
#include "kiro/electron.h"
#include "kiro/electron_detail.h"
#include "particle.h"
#include "physics_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The samplers are driven on a medium slot that no test loads from the data file.
constexpr int MED = MXMED;
constexpr float AP = 0.001f; // photon threshold of the built-in media, MeV

struct MediumCase {
    const char *name;
    kiro::Medium (*make)();
};
const MediumCase kMedia[] = {{"NaI", pv::nai}, {"Pb", pv::lead}, {"water", pv::water}};

// Fills BREMPR of medium MED from the data-preparation program's parameters of m.
void store(const kiro::Medium &m) {
    const kiro::BremsParams p = kiro::brems_params(m);
    for (int c = 1; c <= 6; ++c) {
        BREMPR.DL1[MED][c] = float(p.DL[1][c]);
        BREMPR.DL2[MED][c] = float(p.DL[2][c]);
        BREMPR.DL3[MED][c] = float(p.DL[3][c]);
        BREMPR.DL4[MED][c] = float(p.DL[4][c]);
        BREMPR.DL5[MED][c] = float(p.DL[5][c]);
        BREMPR.DL6[MED][c] = float(p.DL[6][c]);
    }
    for (int j = 1; j <= 2; ++j) {
        BREMPR.ALPHI[MED][j] = float(p.ALPHI[j]);
        BREMPR.BPAR[MED][j] = float(p.BPAR[j]);
        BREMPR.DELPOS[MED][j] = float(p.DELPOS[j]);
    }
    BREMPR.DELCM[MED] = float(p.DELCM);
    BREMPR.IBRFLG = 0;
    BREMPR.IPRFLG = 0;
    THRESH.AP[MED] = AP;
    USEFUL.MEDIUM = MED;
    USEFUL.DRMASS = double(USEFUL.RMASS);
    USEFUL.DRMAS2 = 2.0 * double(USEFUL.RMASS);
    SINTAB();
}

void put(int32_t iq, double e) {
    testsupport::start(testsupport::Particle(iq, e).in(2));
}

// The screening functions of the data-preparation program (the fitted forms of Butcher and
// Messel) against the Thomas-Fermi values computed from the form factor (physics_util.h):
// A = (3 phi1 - phi2)/2 and B = phi1 with L = 0. The fit follows the Thomas-Fermi curves to
// 0.5% up to delta = 20 (phi about 8.4: beyond, phi - L is small or negative for Z >= 8, and
// the fit's slope 4.184 against the 4 of the unscreened limit makes it fall away); a
// coefficient off in its third digit shows here. Also the two limits of the reference itself.
TEST(Screening, KiroFitAgainstThomasFermi) {
    double p1, p2;
    pv::phis(0, p1, p2);
    EXPECT_NEAR(p1, 4 * std::log(184.15), 0.05); // complete screening, Tsai's Lrad constant
    EXPECT_NEAR(p1 - p2, 2.0 / 3.0, 0.01);
    pv::phis(1000, p1, p2); // no screening: 4 ln(1/qmin) - 2, qmin = delta / 272 (units of m c)
    EXPECT_NEAR(p1, 4 * std::log(272.0 / 1000) - 2, 1e-3);
    EXPECT_NEAR(p2, p1, 1e-3);
    for (double d :
         {0.0, 0.02, 0.05, 0.1, 0.2, 0.3, 0.5, 0.7, 0.9, 1.0, 1.2, 1.5, 2.0, 3.0, 5.0, 8.0, 12.0, 20.0}) {
        pv::phis(d, p1, p2);
        EXPECT_NEAR(kiro::detail::screen_B(d, 0) / p1, 1, 5e-3) << "delta = " << d;
        EXPECT_NEAR(kiro::detail::screen_A(d, 0) / ((3 * p1 - p2) / 2), 1, 5e-3) << "delta = " << d;
    }
}

class Validation : public ::testing::TestWithParam<MediumCase> {};

// Photon spectrum of BREMS, 40 bins equal in ln y (y = k/E0), 2E5 photons at 5 and 20 MeV
// (range without Coulomb correction) and at 100 and 1000 MeV (with it). The octave branch of
// the sampler is flat below the lowest whole octave, y < 2^-ABREMS (ABREMS = whole halvings
// from E0 down to AP): by construction it does not follow 1/y there, so the comparison is
// made above that point only (photons below it are left out of both sides). Chi-square at
// the 1E-4 level.
TEST_P(Validation, BremsstrahlungSpectrumWithKiroParameters) {
    const kiro::Medium m = GetParam().make();
    const pv::BetheHeitler bh(m);
    store(m);
    for (double E : {5.0, 20.0, 100.0, 1000.0}) {
        testsupport::seed(17847465);
        const float EIE = float(E);
        const double abrems = std::floor(1.44269 * std::log(double(EIE) / double(AP)));
        const double l0 = -abrems * std::log(2.0); // ln of the lowest whole octave's bottom
        const int nb = 40;
        std::vector<double> prob(nb);
        for (int b = 0; b < nb; ++b)
            prob[b] = pv::simpson([&](double l) { return bh.brems(EIE, std::exp(l)) * std::exp(l); },
                                  l0 * (1 - double(b) / nb), l0 * (1 - double(b + 1) / nb), 400);
        std::vector<long> obs(nb, 0);
        const int N = 200000;
        for (int k = 0; k < N; ++k) {
            put(-1, E);
            BREMS();
            ASSERT_EQ(STACK.NSTK, 2);
            const double y = STACK.E[STACK.IQ[2] == 0 ? 2 : 1] / double(EIE);
            const double l = std::log(y);
            if (l < l0) continue;
            ++obs[std::min(nb - 1, int((1 - l / l0) * nb))];
        }
        const pv::Chi2 c = pv::chi_square(obs, prob);
        EXPECT_LT(c.chi2, c.limit()) << GetParam().name << " E0 = " << E << " MeV, ndf = " << c.ndf;
        EXPECT_GT(c.ndf, 30);
    }
}

// Energy sharing of PAIR, u = the smaller lepton's share in 40 bins on (0, 1/2), 2E5 pairs
// at 20 MeV and at 100 and 1000 MeV. Chi-square at the 1E-4 level. Not at 5 MeV: there every
// pair has a screening parameter delta >= 13 (Pb) to 29 (water), where the fitted screening
// functions that the data-preparation program hands the sampler fall below the Thomas-Fermi
// values on their way to the unscreened limit (slope 4.184 against 4; in the lowest bins of
// u, near threshold, the fitted density is 10-27% below): a comparison there measures the
// fit, whose range of accuracy Screening.KiroFitAgainstThomasFermi checks, not the sampler.
TEST_P(Validation, PairSharingWithKiroParameters) {
    const kiro::Medium m = GetParam().make();
    const pv::BetheHeitler bh(m);
    store(m);
    for (double k : {20.0, 100.0, 1000.0}) {
        testsupport::seed(17847465);
        const float EIG = float(k);
        const int nb = 40;
        const double w = 0.5 / nb;
        std::vector<double> prob(nb);
        // midpoint rule: the density steps from 0 where k u reaches m
        for (int b = 0; b < nb; ++b) {
            double s = 0;
            for (int q = 0; q < 400; ++q)
                s += bh.pair(EIG, w * (b + (q + 0.5) / 400.0));
            prob[b] = s * w / 400.0;
        }
        std::vector<long> obs(nb, 0);
        const int N = 200000;
        for (int i = 0; i < N; ++i) {
            put(0, k);
            PAIR();
            ASSERT_EQ(STACK.NSTK, 2);
            const double u = STACK.E[2] / double(EIG);
            ++obs[std::min(nb - 1, int(u / w))];
        }
        const pv::Chi2 c = pv::chi_square(obs, prob);
        EXPECT_LT(c.chi2, c.limit()) << GetParam().name << " k = " << k << " MeV, ndf = " << c.ndf;
        EXPECT_GT(c.ndf, 30);
    }
}

INSTANTIATE_TEST_SUITE_P(Samplers, Validation, ::testing::ValuesIn(kMedia),
                         [](const ::testing::TestParamInfo<MediumCase> &i) {
                             return std::string(i.param.name);
                         });

} // namespace
