// The Compton sampler against the Compton tables it is paired with: the incoherent attenuation
// coefficient of the bundled data file (XCOM's, which holds electron binding) read through the
// kernel's lookup, against the integral of the shape the bound-electron sampler draws from,
// Klein-Nishina times the kernel's S(x)/Z table, over the electrons of the medium.
#include "data/compin.h"
#include "physics_util.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double RE = 2.8179403262e-13; // classical electron radius, cm (CODATA 2018)
constexpr double NA = 6.02214076e23;    // Avogadro constant, 1/mol

// Incoherent attenuation coefficient (1/cm) of medium m at k (MeV) from the photon tables:
// (GBR2 - GBR1) / GMFP, GMFP the mean free path without coherent scattering (cm).
double mu_tables(int m, double k) {
    const float x = float(std::log(k));
    const int L = LOCATE(PHOTIN.GE0[m], PHOTIN.GE1[m], x);
    const double gmfp = LOOKUP(PHOTIN.GMFP0[m], PHOTIN.GMFP1[m], L, x);
    const double g1 = LOOKUP(PHOTIN.GBR10[m], PHOTIN.GBR11[m], L, x);
    const double g2 = LOOKUP(PHOTIN.GBR20[m], PHOTIN.GBR21[m], L, x);
    return (g2 - g1) / gmfp;
}

// n_e pi re^2 times the integral over cos(theta) of e^2 (e + 1/e - sin^2) times `binding`
// (Klein-Nishina, O. Klein, Y. Nishina, Z. Phys. 52 (1929) 853), n_e the electron density of
// the medium from its composition as loaded; in ln(1 - cos) to resolve the forward angles.
double mu_sampler(int m, double k, bool bound) {
    double zn = 0, an = 0;
    for (int i = 1; i <= BREMPR.NE[m]; ++i) {
        zn += double(BREMPR.PZ[m][i]) * BREMPR.ZELEM[m][i];
        an += double(BREMPR.PZ[m][i]) * BREMPR.AELEM[m][i];
    }
    const double ne = MEDIA.RHO[m] * NA * zn / an, kappa = k / pv::RM;
    auto f = [&](double u) {
        const double t = std::exp(u), c = 1.0 - t, e = 1.0 / (1.0 + kappa * t);
        const double s = bound ? SZLOOK(m, float(k), float(t)) : 1.0;
        return t * e * e * (e + 1.0 / e - (1.0 - c * c)) * s;
    };
    return ne * M_PI * RE * RE * pv::simpson(f, std::log(1e-12), std::log(2.0), 20000);
}

class ComptonTables : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (!pv::have_data_file()) return;
        pv::load_twelve([] { COMPIN.ICOMPT = ICOMPT_BOUND; });
    }
    static void TearDownTestSuite() { COMPIN.ICOMPT = ICOMPT_FREE; }
};

// The bound shape integrates to the tables within 1.5 % up to 60 keV, 1 % at 150 keV and 0.5 %
// from 300 keV, every medium of the check (found: Pb +1.4 % at 40 keV, Cu +0.8 % at 20 keV,
// water +0.3 %; from 300 keV all within 0.45 %). What remains is not the angular shape: XCOM's
// incoherent cross section adds to Klein-Nishina times the Waller-Hartree S(x, Z) that the
// library holds the radiative and double-Compton corrections of Mork (Phys. Rev. A 4 (1971)
// 917), about -1 % at tens of keV, and the tables' fit is good to 0.2 %. The free-electron
// shape is above the tables by 16 % (water) to 114 % (Pb) at 20 keV: the check separates the
// two models.
TEST_F(ComptonTables, BoundSamplerIntegratesToTheTabulatedIncoherentCrossSection) {
    if (!pv::have_data_file()) GTEST_SKIP() << "no bundled data file";
    const int media[] = {pv::M_NAI, pv::M_SI, pv::M_GE, pv::M_H2O, pv::M_PB, 9 /* CU */};
    for (int m : media) {
        for (double k : {0.02, 0.04, 0.06, 0.15, 0.3, 0.662, 1.332, 3.0}) {
            const double tab = mu_tables(m, k), bound = mu_sampler(m, k, true);
            const double tol = k <= 0.06 ? 0.015 : (k <= 0.15 ? 0.01 : 0.005);
            EXPECT_NEAR(bound / tab, 1.0, tol) << pv::kTwelve[m - 1] << " at " << k << " MeV";
            if (k == 0.02) {
                EXPECT_GT(mu_sampler(m, k, false) / tab, 1.1) << pv::kTwelve[m - 1];
            }
        }
    }
}

} // namespace
