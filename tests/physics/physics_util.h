// Shared pieces of the validation tests: the screened Bethe-Heitler shapes written out from
// their published form (independent of the data-preparation program), the built-in media as
// the data-preparation program describes them, loading the bundled data file through HATCH,
// XCOM attenuation coefficients read on their own, ESTAR rows, and a chi-square test.
#pragma once

#include "io/fio.h"
#include "kernel.h"
#include "kiro/medium.h"
#include "scratch.h"
#include "stats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace pv {

// Fine-structure constant (CODATA 2018); the kernel's electron rest energy (MeV).
constexpr double ALPHA = 1.0 / 137.035999084;
constexpr double RM = double(0.5110034f);

// ---------------------------------------------------------------------------------------
// Screened Bethe-Heitler bremsstrahlung and pair cross sections (H. W. Koch, J. W. Motz,
// Rev. Mod. Phys. 31 (1959) 920, formulas 3BS and 3D-1003; screening functions of J. C.
// Butcher, H. Messel, Nucl. Phys. 20 (1960) 15):
//   delta <= 1: phi1 = 20.867 - 3.242 d + 0.625 d^2, phi2 = 20.209 - 1.930 d - 0.086 d^2,
//   delta > 1:  phi1 = phi2 = 21.12 - 4.184 ln(d + 0.952);
//   bremsstrahlung, y = k/E0: dsigma/dy ~ (1 + (1-y)^2)(phi1 - L) - (2/3)(1-y)(phi2 - L)
//                                       = (4/3)(1/y - 1) A + y B  (after dividing by y),
//   pair, u = smaller share: dsigma/du ~ (u^2 + (1-u)^2)(phi1 - L) + (2/3) u(1-u)(phi2 - L)
// with L = (4/3) ln Z, plus 4 f_c(Z) from 50 MeV (Coulomb correction of Davies, Bethe and
// Maximon, Phys. Rev. 93 (1954) 788). Mixtures: ln Z and f_c averaged with Tsai's weights
// p_i Z_i (Z_i + xi_i), xi = L'rad/(Lrad - f_c) (Y. S. Tsai, Rev. Mod. Phys. 46 (1974) 815,
// eqs. 3.66, 3.67, Table B.2). Screening variable delta = 136 m Z^(-1/3) k/(E0 E).
// Written here from the formulas in their (phi1, phi2) form, not from the sampler's
// decomposition, so that the loop through the data-preparation program's parameters closes.
// ---------------------------------------------------------------------------------------
inline double fcoul(double Z) {
    const double a2 = (ALPHA * Z) * (ALPHA * Z);
    return a2 * (1.0 / (1.0 + a2) + 0.20206 - 0.0369 * a2 + 0.0083 * a2 * a2 - 0.002 * a2 * a2 * a2);
}

inline double tsai_xi(int Z) {
    static const double LR[5] = {0, 5.31, 4.79, 4.74, 4.71};    // Tsai Table B.2
    static const double LP[5] = {0, 6.144, 5.621, 5.805, 5.924}; // Tsai Table B.2
    const double Lr = Z <= 4 ? LR[Z] : std::log(184.15 * std::pow(double(Z), -1.0 / 3.0));
    const double Lp = Z <= 4 ? LP[Z] : std::log(1194.0 * std::pow(double(Z), -2.0 / 3.0));
    return Lp / (Lr - fcoul(Z));
}

inline void phis(double d, double& p1, double& p2) {
    if (d <= 1) {
        p1 = 20.867 - 3.242 * d + 0.625 * d * d;
        p2 = 20.209 - 1.930 * d - 0.086 * d * d;
    } else {
        p1 = p2 = 21.12 - 4.184 * std::log(d + 0.952);
    }
}

struct BetheHeitler {
    double L[3];  // j = 1 below 50 MeV, 2 from 50 MeV
    double delcm; // 136 m exp(<ln Z^-1/3>), MeV

    explicit BetheHeitler(const kiro::Medium& m) {
        double w = 0, lnz = 0, fc = 0, ptot = 0;
        for (const auto& e : m.el) ptot += e.atoms;
        for (const auto& e : m.el) {
            const double wi = e.atoms / ptot * e.Z * (e.Z + tsai_xi(e.Z));
            w += wi;
            lnz += wi * std::log(double(e.Z));
            fc += wi * fcoul(e.Z);
        }
        L[0] = 0;
        L[1] = 4.0 / 3.0 * lnz / w;
        L[2] = L[1] + 4.0 * fc / w;
        delcm = 136.0 * RM * std::exp(-lnz / w / 3.0);
    }
    // Bremsstrahlung photon spectrum per unit y of a lepton of total energy E0 (j from E0);
    // zero where the screened functions (phi - L) are no longer positive.
    double brems(double E0, double y) const {
        const int j = E0 < 50 ? 1 : 2;
        const double E = E0 * (1 - y);
        if (E < RM || y <= 0) return 0;
        const double d = delcm * y / (E0 * (1 - y));
        double p1, p2;
        phis(d, p1, p2);
        if (p1 - L[j] <= 0 || p2 - L[j] <= 0) return 0;
        return ((1 + (1 - y) * (1 - y)) * (p1 - L[j]) - 2.0 / 3.0 * (1 - y) * (p2 - L[j])) / y;
    }
    // Pair energy sharing per unit u (the smaller share) at photon energy k.
    double pair(double k, double u) const {
        const int j = k < 50 ? 1 : 2;
        if (k * u < RM) return 0;
        const double d = delcm / (k * u * (1 - u));
        double p1, p2;
        phis(d, p1, p2);
        if (p1 - L[j] <= 0 || p2 - L[j] <= 0) return 0;
        return (u * u + (1 - u) * (1 - u)) * (p1 - L[j]) + 2.0 / 3.0 * u * (1 - u) * (p2 - L[j]);
    }
};

using testsupport::Chi2;
using testsupport::chi_square;
using testsupport::simpson;

// ---------------------------------------------------------------------------------------
// Media as the data-preparation program describes them (atoms per formula unit; atomic
// weights: IUPAC standard values as the X-ray library gives them, only ratios matter here).
// ---------------------------------------------------------------------------------------
inline kiro::Medium medium(const char* name, double rho, std::vector<kiro::Element> el) {
    kiro::Medium m;
    m.name = name;
    m.rho = rho;
    m.el = std::move(el);
    return m;
}
inline kiro::Medium nai() { return medium("NAI", 3.667, {{11, 22.98977, 1, 0}, {53, 126.90447, 1, 0}}); }
inline kiro::Medium lead() { return medium("PB", 11.35, {{82, 207.2, 1, 0}}); }
inline kiro::Medium water() { return medium("H2O", 1.0, {{1, 1.00794, 2, 0}, {8, 15.9994, 1, 0}}); }

// ---------------------------------------------------------------------------------------
// The bundled data file: all twelve built-in media loaded by HATCH, in the programs' order
// and with their blank-padded names, from a copy in a scratch folder (units 6, 8, 12).
// ---------------------------------------------------------------------------------------
const std::vector<std::string> kTwelve = {"NAI", "SI", "GE", "POLYPROPYLENE", "AIR", "H2O", "AL",
                                          "PB",  "CU", "FE", "CZT",           "CDTE"};
enum { M_NAI = 1, M_SI = 2, M_GE = 3, M_H2O = 6, M_PB = 8 };

// Every medium of the bundled data file: the twelve and the scintillators after them.
const std::vector<std::string> kBundled = {"NAI", "SI", "GE", "POLYPROPYLENE", "AIR", "H2O", "AL", "PB", "CU", "FE",
                                           "CZT", "CDTE", "BGO", "LABR3", "CSI", "LYSO"};

inline std::string data_file() { return std::string(SOURCE_DIR) + "/data/vaskjob.xse"; }
inline bool have_data_file() { return std::ifstream(data_file()).good(); }

// `regions` runs just before HATCH, after the Rayleigh switches are cleared: a test sets the
// region media and switches it needs there.
inline void load_media(const std::vector<std::string>& names, const std::function<void()>& regions = nullptr) {
    testsupport::Scratch scratch;
    ASSERT_EQ(testsupport::run("cp '" + data_file() + "' vaskjob.xse"), 0);
    MISC.KDATA = 12;
    MISC.KECHO = 8;
    MISC.DUNIT = 1.0f;
    MEDIA.NMED = int32_t(names.size());
    for (size_t m = 0; m < names.size(); ++m) {
        std::memset(&MEDIAC.MEDNAM[m + 1][1], ' ', 24);
        std::memcpy(&MEDIAC.MEDNAM[m + 1][1], names[m].data(), names[m].size());
        MEDIA.IRAYMD[m + 1] = 0;
    }
    for (int r = 1; r <= MXREG; ++r) MISC.IRAYRG[r] = 0;
    if (regions) regions();
    fio::open(6, "vaskjob.out", fio::Status::Replace);
    fio::open(8, "vaskjob.dummy", fio::Status::Replace);
    fio::open(12, "vaskjob.xse", fio::Status::Old);
    HATCH();
    fio::close(6);
    fio::close(8);
    fio::close(12);
}
inline void load_twelve(const std::function<void()>& regions = nullptr) { load_media(kTwelve, regions); }

// Kernel lookup of an electron table of medium m at kinetic energy T (MeV).
inline double etab(const float (*Q0)[MXEKE + 1], const float (*Q1)[MXEKE + 1], int m, double T) {
    const float x = float(std::log(T));
    const int L = LOCATE(ELECIN.EKE0[m], ELECIN.EKE1[m], x);
    return LOOKUP(Q0[m], Q1[m], L, x);
}

// ---------------------------------------------------------------------------------------
// NIST ESTAR rows (M. J. Berger et al., NIST SRD 124; ICRU Report 37) from the project's copy:
// kinetic energy, collision, radiative, total stopping power (MeV cm2/g), CSDA range (g/cm2),
// radiation yield, density effect.
// ---------------------------------------------------------------------------------------
struct EstarRow {
    double T, col, rad, tot, range, yield, delta;
};
inline std::vector<EstarRow> estar(const std::string& file) {
    std::ifstream in(std::string(SOURCE_DIR) + "/data/estar/" + file);
    std::vector<EstarRow> v;
    for (std::string l; std::getline(in, l);) {
        EstarRow r;
        if (l.empty() || l[0] == '#') continue;
        if (std::sscanf(l.c_str(), "%lf,%lf,%lf,%lf,%lf,%lf,%lf", &r.T, &r.col, &r.rad, &r.tot, &r.range,
                        &r.yield, &r.delta) == 7)
            v.push_back(r);
    }
    return v;
}

// ---------------------------------------------------------------------------------------
// NIST XCOM (M. J. Berger, J. H. Hubbell, NBSIR 87-3597; XCOM v3.1) attenuation without
// coherent scattering, cm2/g, of one element at E (MeV), log-log between grid points (layout
// in data/xcom/README.md). Read here on its own, not through the data-preparation program.
// ---------------------------------------------------------------------------------------
inline double xcom_mu(int Z, double E, bool coherent);
inline double xcom_mu_nocoh(int Z, double E) { return xcom_mu(Z, E, false); }
// The coherent (Rayleigh) part alone, cm2/g.
inline double xcom_mu_coherent(int Z, double E) { return xcom_mu(Z, E, true); }
inline double xcom_mu(int Z, double E, bool coherent) {
    char name[64];
    std::snprintf(name, sizeof name, "%s/data/xcom/MDATX3.%03d", SOURCE_DIR, Z);
    std::ifstream in(name);
    int z = 0, ne = 0, n = 0;
    double A = 0;
    in >> z >> A >> ne >> n;
    std::string tok;
    for (int k = 0; k < 3 * ne; ++k) in >> tok; // edge indices, labels, energies
    std::vector<double> e(n), s(n, 0.0);
    for (auto& v : e) in >> v, v *= 1e-6;
    for (int p = 0; p < 5; ++p)
        for (int i = 0; i < n; ++i) {
            double v;
            in >> v;
            if ((p > 0) != coherent) s[i] += v; // incoherent + photoelectric + pair, or coherent
        }
    if (!in) return NAN;
    const auto it = std::upper_bound(e.begin(), e.end(), E);
    const size_t i = size_t(it - e.begin()) - 1;
    const double f = 1e-24 * 6.02214076e23 / A; // barn/atom -> cm2/g (N_A, CODATA 2018)
    const double v = std::exp(std::log(s[i]) + std::log(s[i + 1] / s[i]) * std::log(E / e[i]) /
                                                   std::log(e[i + 1] / e[i]));
    return v * f;
}

} // namespace pv
