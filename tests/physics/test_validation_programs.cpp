// Total efficiency of a photon pencil beam along the axis of a long detector of one medium,
// run through slabdet and cyldet on the bundled data file, against the interaction
// probability 1 - exp(-mu rho t) with mu from NIST XCOM without coherent scattering (the
// programs leave Rayleigh scattering off unless asked); and with --rayleigh, the uncollided
// transmission of a NaI slab against XCOM's attenuation with coherent scattering.
#include "physics_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using pv::mu_nocoh;
using pv::params_text;

// m and e of the " Total efficiency = m +- e %" line of the listing.
bool total_efficiency(const std::string& listing, double& m, double& e) {
    std::smatch mt;
    if (!std::regex_search(listing, mt, std::regex(" Total efficiency =\\s*(\\S+)\\s*\\+-\\s*(\\S+)\\s*%")))
        return false;
    m = std::strtod(mt[1].str().c_str(), nullptr) / 100;
    e = std::strtod(mt[2].str().c_str(), nullptr) / 100;
    return true;
}


struct Case {
    const char* program; // "slab" or "cylinder"
    int medium;          // built-in medium index
    double E;            // photon energy, MeV
    double t;            // detector thickness along the beam, cm
    std::vector<std::pair<int, double>> el;
    int N;
};

using pv::kNaI;
const std::vector<std::pair<int, double>> kGe = {{32, 1.0}};

class ProgramEfficiency : public ::testing::TestWithParam<Case> {};

// A photon that interacts inside the detector leaves energy there (the Compton or
// photo-electron starts inside and deposits at least part of its energy; pair production is
// below threshold at these energies), and one that does not interact crosses it without
// deposit: the total efficiency is the probability of a first interaction along the path t.
// Leakage of secondaries lowers only the deposited energy, not the count. The cells around
// the beam line are 10 cm wide, so the beam stays in the cells it enters. Tolerance: 4
// binomial standard errors of the run plus 0.5% of mu in mu t (1 - eps), the accuracy of the
// file's photon tables against XCOM.
TEST_P(ProgramEfficiency, TotalEfficiencyIsTheInteractionProbability) {
    const Case& c = GetParam();
    if (!pv::have_data_file()) GTEST_SKIP() << "no data/vaskjob.xse";
    testsupport::Scratch scratch;
    ASSERT_EQ(testsupport::run("cp '" + pv::data_file() + "' vaskjob.xse"), 0);
    const bool slab = std::string(c.program) == "slab";
    std::vector<double> p(slab ? 127 : 66, 0.0);
    p[1] = c.E;
    p[2] = c.N;
    p[3] = 0.001;
    p[4] = -1; // no pulse-height bins listed
    p[5] = 1;  // along +z
    p[6] = c.medium;
    p[7] = 0; // no broadening
    p[8] = 0; // photons
    if (slab) {
        for (int k = 9; k <= 18; ++k) p[k] = 10.0;                        // rows and columns 10 cm wide
        for (int k : {19, 20, 21, 66}) p[k] = c.t / 4;                     // four layers
        for (int r = 2; r <= 101; ++r) p[r <= 41 ? r + 20 : r + 25] = c.medium; // every cell
        p[62] = p[63] = p[64] = 0;                                          // centre of the front face
        p[65] = 14;                                                         // layer 1, row 3, column 3
    } else {
        p[9] = 10.0; // ring 1 of radius 10 cm around the beam
        for (int k = 10; k <= 13; ++k) p[k] = 1.0;
        for (int k = 14; k <= 21; ++k) p[k] = c.t / 8; // eight slabs
        for (int k = 22; k <= 61; ++k) p[k] = c.medium;
        p[62] = p[63] = p[64] = 0;
        p[65] = 2; // slab 1, ring 1
    }
    testsupport::write_file(slab ? "vaskslab.dat" : "vaskcylind.dat", params_text(p));
    const std::string bin = std::string(BINARY_DIR) + (slab ? "/slab/slabdet" : "/cylinder/cyldet");
    ASSERT_EQ(testsupport::run(bin + " 2> stderr.txt"), 0) << testsupport::read_file("stderr.txt");
    double m = 0, e = 0;
    ASSERT_TRUE(total_efficiency(testsupport::read_file("vaskjob.out"), m, e));

    // rho from the listing of the media (the density the run used)
    std::smatch mt;
    const std::string listing = testsupport::read_file("vaskjob.out");
    const std::string name = pv::kTwelve[c.medium - 1];
    ASSERT_TRUE(std::regex_search(listing, mt, std::regex("\n " + name + " +\n +RHO=\\s*(\\S+)\\s+G/CM")));
    const double rho = std::strtod(mt[1].str().c_str(), nullptr);
    const double mut = mu_nocoh(c.el, c.E) * rho * c.t;
    const double ref = 1 - std::exp(-mut);
    const double sigma = std::sqrt(ref * (1 - ref) / c.N);
    EXPECT_NEAR(m, ref, 4 * sigma + 0.005 * mut * (1 - ref)) << c.program << " " << name << " " << c.E << " MeV";
    RecordProperty("efficiency", std::to_string(m) + " +- " + std::to_string(e) + " against " + std::to_string(ref) +
                                     " +- " + std::to_string(sigma));
}

INSTANTIATE_TEST_SUITE_P(
    Pencil, ProgramEfficiency,
    ::testing::Values(Case{"slab", pv::M_NAI, 0.662, 5.0, kNaI, 2500}, Case{"slab", pv::M_GE, 1.25, 4.0, kGe, 2500},
                      Case{"cylinder", pv::M_NAI, 0.662, 5.0, kNaI, 2500},
                      Case{"cylinder", pv::M_GE, 1.25, 4.0, kGe, 2500}),
    [](const ::testing::TestParamInfo<Case>& i) {
        return std::string(i.param.program) + "_" + pv::kTwelve[i.param.medium - 1];
    });

} // namespace

namespace {

// Rayleigh scattering on request (--rayleigh=NAI): the uncollided transmission of a NaI slab
// of thickness t follows exp(-mu rho t) with XCOM's mu including coherent scattering, at 30
// and 100 keV. Set-up of slabdet: layer 1 the NaI slab (every cell, 41 cm wide), layers 2 and
// 3 vacuum cells 500 cm long each, layer 4 one lead cell 0.02 cm wide and 1 cm thick on the
// beam line (the detector, DETMED 8) and vacuum cells around it. A photon scattered in the
// slab, even by 1E-5 rad, misses the lead cell; one that crosses unscattered is absorbed in
// it. The transmission is the total efficiency with the NaI slab divided by that with the
// slab's cells empty (the lead cell's own efficiency, about 1, cancels). Rayleigh scattering is
// on in the NaI regions only, which the listing names. Tolerance: 4 binomial standard errors;
// the same run must lie more than 4 of them from the transmission without coherent scattering.
TEST(RayleighOnRequest, TransmissionFollowsXcomWithCoherentScattering) {
    if (!pv::have_data_file()) GTEST_SKIP() << "no data/vaskjob.xse";
    testsupport::Scratch scratch;
    ASSERT_EQ(testsupport::run("cp '" + pv::data_file() + "' vaskjob.xse"), 0);
    const std::string bin = std::string(BINARY_DIR) + "/slab/slabdet --rayleigh=NAI 2> stderr.txt";
    const int N = 20000;
    for (double E : {0.03, 0.1}) {
        double mu_n = 0, mu_c = 0;
        for (const auto& [Z, w] : kNaI) {
            mu_n += w * pv::xcom_mu_nocoh(Z, E);
            mu_c += w * pv::xcom_mu_coherent(Z, E);
        }
        const double rho = 3.667; // NaI as the bundled file holds it
        const double t = 1 / ((mu_n + mu_c) * rho); // one mean free path
        double eff[2];
        for (int slab = 0; slab < 2; ++slab) {
            std::vector<double> p(127, 0.0);
            p[1] = E;
            p[2] = N;
            p[3] = 0.001;
            p[4] = -1;
            p[5] = 1;
            p[6] = 8; // PB
            p[7] = 0;
            p[8] = 0;
            const double w[5] = {20, 20, 0.02, 20, 20};
            for (int k = 0; k < 5; ++k) p[9 + k] = p[14 + k] = w[k];
            p[19] = t;
            p[20] = p[21] = 500;
            p[66] = 1;
            for (int r = 2; r <= 26; ++r) p[r + 20] = slab ? 1 : 0; // layer 1: NaI or empty
            p[114] = 8;                                            // region 89: layer 4, centre
            p[62] = p[63] = p[64] = 0;
            p[65] = 14;
            testsupport::write_file("vaskslab.dat", params_text(p));
            ASSERT_EQ(testsupport::run(bin), 0) << testsupport::read_file("stderr.txt");
            double m, e;
            const std::string listing = testsupport::read_file("vaskjob.out");
            ASSERT_TRUE(total_efficiency(listing, m, e));
            eff[slab] = m;
            if (slab) {
                EXPECT_NE(listing.find(" RAYLEIGH OPTION REQUESTED FOR MEDIUM NUMBER  1"), std::string::npos);
                EXPECT_NE(listing.find("\n RAYLEIGH SCATTERING IS SWITCHED ON IN   25 REGIONS:\n"
                                       "     2    3    4    5    6    7    8    9   10   11"),
                          std::string::npos);
            } else {
                EXPECT_NE(listing.find(" RAYLEIGH SCATTERING IS SWITCHED ON IN    0 REGIONS:"), std::string::npos);
            }
        }
        ASSERT_GT(eff[0], 0.9) << "the lead cell stops the unscattered beam";
        const double T = eff[1] / eff[0];
        const double ref = std::exp(-(mu_n + mu_c) * rho * t), ref_n = std::exp(-mu_n * rho * t);
        const double sigma = std::sqrt(ref * (1 - ref) / N) / eff[0];
        EXPECT_NEAR(T, ref, 4 * sigma) << E << " MeV";
        EXPECT_GT(std::fabs(T - ref_n), 4 * sigma) << E << " MeV: Rayleigh scattering seems off";
        RecordProperty("T_" + std::to_string(E), std::to_string(T) + " against " + std::to_string(ref) + " +- " +
                                                     std::to_string(sigma) + " (no coherent: " + std::to_string(ref_n) +
                                                     ")");
    }
}

} // namespace
