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
// Rev. Mod. Phys. 31 (1959) 920, formulas 3BS and 3D-1003):
//   bremsstrahlung, y = k/E0: dsigma/dy ~ (1 + (1-y)^2)(phi1 - L) - (2/3)(1-y)(phi2 - L),
//   pair, u = smaller share: dsigma/du ~ (u^2 + (1-u)^2)(phi1 - L) + (2/3) u(1-u)(phi2 - L)
// with L = (4/3) ln Z, plus 4 f_c(Z) from 50 MeV (Coulomb correction of Davies, Bethe and
// Maximon, Phys. Rev. 93 (1954) 788). Mixtures: ln Z and f_c averaged with Tsai's weights
// p_i Z_i (Z_i + xi_i), xi = L'rad/(Lrad - f_c) (Y. S. Tsai, Rev. Mod. Phys. 46 (1974) 815,
// eqs. 3.66, 3.67, Table B.2). Screening variable delta = 136 m Z^(-1/3) k/(E0 E).
//
// The screening functions phi1, phi2 are not a fitted formula here: they are computed from
// their definition by the atomic form factor (H. Bethe, W. Heitler, Proc. R. Soc. A 146
// (1934) 83; Tsai 1974, eqs. 3.9-3.10), with q the momentum transfer in units of m c and
// q_min = k m/(2 E0 E) the smallest one,
//   phi1 = 4 int_qmin^1 (q - qmin)^2 / q^3 (1 - F(q))^2 dq + 4                 + (4/3) ln Z,
//   phi2 = 4 int_qmin^1 (q^3 - 6 qmin^2 q ln(q/qmin) + 3 qmin^2 q - 4 qmin^3) / q^4
//                       (1 - F(q))^2 dq + 10/3                                  + (4/3) ln Z,
// and F the Thomas-Fermi form factor in Moliere's representation (G. Moliere, Z. Naturforsch.
// 2a (1947) 133): F = sum_i a_i b_i^2 / (b_i^2 + (q R)^2), a = (0.10, 0.55, 0.35),
// b = (6.0, 1.2, 0.3), R = 0.88534 Z^(-1/3) Bohr radii = 0.88534 Z^(-1/3) / alpha in units of
// the Compton wavelength. In x = q R the Z dependence cancels against (4/3) ln Z (for q_min
// much less than 1, the range of the high-energy formulas), leaving one function of delta:
// x_min = delta R Z^(1/3) / 272. Without screening (F = 0) both reduce to 4 ln(1/q_min) - 2,
// the unscreened Bethe-Heitler log; in complete screening they give 20.877 and 20.210.
// The data-preparation program uses the fitted forms of Butcher and Messel (Nucl. Phys. 20
// (1960) 15) instead; test_validation_samplers.cpp checks them against these values.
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

// phi1 and phi2 at one delta by the integrals above, in x = q R: Simpson's rule in ln x from
// x_min (or 1E-9 in complete screening) to X = 1E9, where F is below 1E-19. Beyond X the
// integrands are 1/x up to the upper limit x = R Z^(-1/3) (q = 1), which adds ln(R/X) once
// the -(1/3) ln Z of that limit has cancelled the (4/3) ln Z.
inline void thomas_fermi_phis(double delta, double& p1, double& p2) {
    static const double a[3] = {0.10, 0.55, 0.35}, b[3] = {6.0, 1.2, 0.3};
    const double R = 0.88534 / ALPHA; // Thomas-Fermi radius times Z^(1/3), Compton wavelengths
    const double xm = delta * R / 272.0;
    const double X = 1e9, lo = std::max(xm, 1e-9);
    const int n = 2000; // even
    const double u0 = std::log(lo), h = (std::log(X) - u0) / n;
    double s1 = 0, s2 = 0;
    for (int i = 0; i <= n; ++i) {
        const double x = std::exp(u0 + i * h);
        double F = 0;
        for (int k = 0; k < 3; ++k) F += a[k] * b[k] * b[k] / (b[k] * b[k] + x * x);
        const double g = (1 - F) * (1 - F);
        const double f1 = (x - xm) * (x - xm) / (x * x * x) * g;
        const double f2 = xm > 0 ? (x * x * x - 6 * xm * xm * x * std::log(x / xm) + 3 * xm * xm * x -
                                    4 * xm * xm * xm) / (x * x * x * x) * g
                                 : g / x;
        const double w = (i == 0 || i == n) ? 1 : (i % 2 ? 4 : 2);
        s1 += w * f1 * x; // dx = x du
        s2 += w * f2 * x;
    }
    s1 *= h / 3;
    s2 *= h / 3;
    p1 = 4 * (s1 - std::log(X) + std::log(R)) + 4;
    p2 = 4 * (s2 - std::log(X) + std::log(R)) + 10.0 / 3.0;
}

// The same, read from a table made once: linear in t = ln(1 + delta), 2001 points from
// delta = 0 to e^8 - 1 (about 3000, far beyond where phi - L reaches 0 for any Z); the
// interpolation error is below 1E-5 of the value.
inline void phis(double d, double& p1, double& p2) {
    constexpr int N = 2000;
    constexpr double TMAX = 8.0;
    static const std::vector<double> tab = [] {
        std::vector<double> v(2 * (N + 1));
        for (int i = 0; i <= N; ++i) thomas_fermi_phis(std::expm1(TMAX * i / N), v[2 * i], v[2 * i + 1]);
        return v;
    }();
    const double t = std::min(std::log1p(std::max(d, 0.0)) / TMAX * N, double(N) - 1e-9);
    const int i = int(t);
    const double f = t - i;
    p1 = tab[2 * i] + f * (tab[2 * i + 2] - tab[2 * i]);
    p2 = tab[2 * i + 1] + f * (tab[2 * i + 3] - tab[2 * i + 1]);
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
inline void load_media(const std::vector<std::string>& names, const std::function<void()>& regions = nullptr,
                       const std::string& data = data_file()) {
    testsupport::Scratch scratch;
    ASSERT_EQ(testsupport::run("cp '" + data + "' vaskjob.xse"), 0);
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
// NIST XCOM (M. J. Berger, J. H. Hubbell, NBSIR 87-3597; XCOM v3.1): one element file
// (layout in data/xcom/README.md), read here on its own, not through the data-preparation
// program, so that a fault of the program's reader shows: energies (MeV), the five processes
// (cm2/g), the edges.
// ---------------------------------------------------------------------------------------
struct Xcom {
    int Z = 0;
    double A = 0;
    std::vector<double> e;
    std::vector<double> s[5]; // coherent, incoherent, photo, pair nuclear, pair electron
    std::vector<double> edge; // MeV
    std::vector<std::string> label;
    std::vector<int> above; // 0-based index of the point just above each edge
};

inline Xcom read_xcom(int Z) {
    char name[64];
    std::snprintf(name, sizeof name, "%s/data/xcom/MDATX3.%03d", SOURCE_DIR, Z);
    std::ifstream in(name);
    Xcom x;
    int ne = 0, n = 0;
    in >> x.Z >> x.A >> ne >> n;
    x.above.resize(ne);
    x.label.resize(ne);
    x.edge.resize(ne);
    for (auto& i : x.above) in >> i, --i;
    for (auto& l : x.label) in >> l;
    for (auto& v : x.edge) in >> v, v *= 1e-6;
    x.e.resize(n);
    for (auto& v : x.e) in >> v, v *= 1e-6;
    const double f = 1e-24 * 6.02214076e23 / x.A; // barn/atom -> cm2/g (N_A, CODATA 2018)
    for (auto& p : x.s) {
        p.resize(n);
        for (auto& v : p) in >> v, v *= f;
    }
    EXPECT_TRUE(in) << name;
    return x;
}

// Log-log interpolation between the points i and i + 1 of x at E.
inline double xcom_loglog(const Xcom& x, size_t i, double s0, double s1, double E) {
    return std::exp(std::log(s0) + std::log(s1 / s0) * std::log(E / x.e[i]) / std::log(x.e[i + 1] / x.e[i]));
}
// The 0-based index of the grid point at or below E (E inside the grid).
inline size_t xcom_segment(const Xcom& x, double E) {
    return size_t(std::upper_bound(x.e.begin(), x.e.end(), E) - x.e.begin()) - 1;
}

// Attenuation of element Z, cm2/g, at E (MeV), interpolated log-log: without coherent
// scattering (the sum of the other four processes), or the coherent (Rayleigh) part alone.
inline double xcom_mu(int Z, double E, bool coherent) {
    const Xcom x = read_xcom(Z);
    if (x.e.size() < 2) return NAN;
    const size_t i = xcom_segment(x, E);
    double s0 = 0, s1 = 0;
    for (int p = 0; p < 5; ++p)
        if ((p > 0) != coherent) s0 += x.s[p][i], s1 += x.s[p][i + 1]; // incoherent + photo + pair, or coherent
    return xcom_loglog(x, i, s0, s1, E);
}
inline double xcom_mu_nocoh(int Z, double E) { return xcom_mu(Z, E, false); }
// The coherent (Rayleigh) part alone, cm2/g.
inline double xcom_mu_coherent(int Z, double E) { return xcom_mu(Z, E, true); }

// The coherent and the total attenuation (cm2/g) of element Z at E (MeV), each process
// interpolated log-log in the segment holding E (E away from edges; a process with a zero
// end, pair below its threshold, counts 0).
inline void xcom_coh_total(int Z, double E, double& coh, double& tot) {
    const Xcom x = read_xcom(Z);
    coh = tot = 0;
    ASSERT_GE(x.e.size(), 2u);
    const size_t i = xcom_segment(x, E);
    ASSERT_LT(i + 1, x.e.size());
    for (int p = 0; p < 5; ++p) {
        if (x.s[p][i] <= 0 || x.s[p][i + 1] <= 0) continue;
        const double v = xcom_loglog(x, i, x.s[p][i], x.s[p][i + 1], E);
        if (p == 0) coh = v;
        tot += v;
    }
}

// ---------------------------------------------------------------------------------------
// Whole runs of the programs: mu/rho without coherent scattering (cm2/g) of a medium given
// as (Z, mass fraction) pairs, from XCOM; NaI's mass fractions from the atomic weights
// 22.98977 and 126.90447 (IUPAC); run parameters 1..n written free format, ten a line.
// ---------------------------------------------------------------------------------------
inline double mu_nocoh(const std::vector<std::pair<int, double>>& el, double E) {
    double s = 0;
    for (const auto& [Z, w] : el) s += w * xcom_mu_nocoh(Z, E);
    return s;
}
const std::vector<std::pair<int, double>> kNaI = {{11, 22.98977 / 149.89424}, {53, 126.90447 / 149.89424}};

inline std::string params_text(const std::vector<double>& p) {
    std::string s;
    char b[32];
    for (size_t k = 1; k < p.size(); ++k) {
        std::snprintf(b, sizeof b, "%.9g%s", p[k], k % 10 == 0 ? "\n" : " ");
        s += b;
    }
    return s + "\n";
}

} // namespace pv
