// Total efficiency of a photon pencil beam along the axis of a long detector of one medium,
// run through slabdet and cyldet on the bundled data file, against the interaction
// probability 1 - exp(-mu rho t) with mu from NIST XCOM without coherent scattering (the
// programs leave Rayleigh scattering off).
#include "physics_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// mu/rho without coherent scattering, cm2/g, of a medium given as (Z, mass fraction) pairs.
double mu_nocoh(const std::vector<std::pair<int, double>>& el, double E) {
    double s = 0;
    for (const auto& [Z, w] : el) s += w * pv::xcom_mu_nocoh(Z, E);
    return s;
}

// m and e of the " Total efficiency = m +- e %" line of the listing.
bool total_efficiency(const std::string& listing, double& m, double& e) {
    std::smatch mt;
    if (!std::regex_search(listing, mt, std::regex(" Total efficiency =\\s*(\\S+)\\s*\\+-\\s*(\\S+)\\s*%")))
        return false;
    m = std::strtod(mt[1].str().c_str(), nullptr) / 100;
    e = std::strtod(mt[2].str().c_str(), nullptr) / 100;
    return true;
}

std::string params_text(const std::vector<double>& p) {
    std::ostringstream s;
    s.precision(9);
    for (size_t k = 1; k < p.size(); ++k) s << p[k] << (k % 10 == 0 ? "\n" : " ");
    s << "\n";
    return s.str();
}

struct Case {
    const char* program; // "slab" or "cylinder"
    int medium;          // built-in medium index
    double E;            // photon energy, MeV
    double t;            // detector thickness along the beam, cm
    std::vector<std::pair<int, double>> el;
    int N;
};

// Mass fractions: NaI from the atomic weights 22.98977 and 126.90447 (IUPAC); Ge pure.
const std::vector<std::pair<int, double>> kNaI = {{11, 22.98977 / 149.89424}, {53, 126.90447 / 149.89424}};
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
