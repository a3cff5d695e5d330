// Electron and positron data of a medium for the cross-section file: multiple-scattering
// constants, discrete cross sections (Moller, Bhabha, annihilation, bremsstrahlung scaled to
// ESTAR), restricted stopping powers and the multiple-scattering step limit.
#include "electron_detail.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace kiro {

using namespace detail;

namespace {

// Avogadro constant, 1/mol (SI, exact since 2019).
constexpr double kNA = 6.02214076e23;
// 2 pi r_e^2 m, MeV cm2 (= K / N_A, ICRU Report 37, eq. 2.2).
constexpr double k2PiRe2m = kK / kNA;

double beta2(double tau) { return tau * (tau + 2) / ((tau + 1) * (tau + 1)); }

// Step limit from the energy lost: Berger's logarithmic energy spacing, one eighth of a
// halving of the energy per step: f_E = 1 - 2^(-1/8) (Berger, Methods in Computational
// Physics 1 (1963) 135).
const double kFE = 1 - std::pow(2.0, -1.0 / 8);

// Moliere's B from b = ln Omega0 as the kernel's multiple-scattering sampler takes it:
// B = 1.530394 b up to b = 1.30685, above it the root B >= 2 of B - ln B = b (Bethe, Phys. Rev.
// 89 (1953) 1256).
double moliere_B(double b) {
    if (b <= 1.30685) return 1.530394 * b;
    double B = std::max(2.0, b + std::log(b));
    for (int i = 0; i < 50; ++i) {
        const double d = (B - std::log(B) - b) / (1 - 1 / B);
        B -= d;
        if (std::fabs(d) < 1e-13 * B) break;
    }
    return B;
}

// Path length t (cm) at which chi_c^2 B = 1 for a lepton of kinetic energy T:
// chi_c^2 = XCC^2 t/(E^2 beta^4), Omega0 = BLCC t/beta^2, E the total energy (the kernel's
// multiple-scattering sampler uses these forms).
double t_chic2B(const MscConsts& c, double T) {
    const double E = T + kMass, b2 = beta2(T / kMass);
    auto g = [&](double t) {
        const double b = std::log(c.BLCC * t / b2);
        return b <= 0 ? 0.0 : c.XCC * c.XCC * t * moliere_B(b) / (E * E * b2 * b2);
    };
    double lo = b2 / c.BLCC, hi = 2 * lo;
    while (g(hi) < 1) hi *= 2;
    for (int i = 0; i < 200 && hi / lo > 1 + 1e-12; ++i) {
        const double mid = std::sqrt(lo * hi);
        (g(mid) < 1 ? lo : hi) = mid;
    }
    return std::sqrt(lo * hi);
}

} // namespace

// Bethe (Phys. Rev. 89 (1953) 1256): chi_c^2 = XCC^2 t/(E^2 beta^4) with
// XCC^2 = 0.156915 rho sum w_i Z_i (Z_i + 1)/A_i MeV2/cm, and e^b = chi_c^2/(1.167 chi_a^2)
// = BLCC t/beta^2 with BLCC = 7573.7 rho sum w_i Z_i (Z_i + 1)/A_i / exp<ln(Z^(2/3) (1.13 +
// 3.76 (alpha Z)^2))> 1/cm, the mean weighted by p_i Z_i (Z_i + 1), beta = 1 in the screening.
MscConsts msc_consts(const Medium& m) {
    double szz = 0, sw = 0, sln = 0;
    for (const El& e : elements(m)) {
        const double zz = double(e.Z) * (e.Z + 1);
        szz += e.w * zz / e.A;
        sw += e.p * zz;
        sln += e.p * zz *
               std::log(std::pow(double(e.Z), 2.0 / 3) * (1.13 + 3.76 * (kAlpha * e.Z) * (kAlpha * e.Z)));
    }
    MscConsts c;
    c.XCC = std::sqrt(0.156915 * m.rho * szz);
    c.BLCC = 7573.7 * m.rho * szz / std::exp(sln / sw);
    return c;
}

// Moller (knock-on energy eps T, eps0 = Tc/T <= eps <= 1/2), per electron:
// sigma = (2 pi r_e^2 m/(beta^2 T)) [(tau/(tau + 1))^2 (1/2 - eps0) + 1/eps0 - 1/(1 - eps0)
//         - ((2 tau + 1)/(tau + 1)^2) ln((1 - eps0)/eps0)],
// the integral of (1/eps^2)[1 + G2 eps^2 + r(r - G3)], r = eps/(1 - eps), the shape the Moller
// sampler draws (Moller, Ann. Phys. 14 (1932) 531).
double moller_cross_section(double T, double Tc) {
    if (!(T > 2 * Tc) || Tc <= 0) return 0;
    const double tau = T / kMass, e0 = Tc / T, g = tau / (tau + 1);
    return k2PiRe2m / (beta2(tau) * T) *
           (g * g * (0.5 - e0) + 1 / e0 - 1 / (1 - e0) -
            (2 * tau + 1) / ((tau + 1) * (tau + 1)) * std::log((1 - e0) / e0));
}

// Bhabha (energy eps T given to the electron, eps0 = Tc/T <= eps <= 1), per electron:
// sigma = (2 pi r_e^2 m/T) [(1/beta^2)(1/eps0 - 1) + B1 ln eps0 + B2 (1 - eps0)
//         - (B3/2)(1 - eps0^2) + (B4/3)(1 - eps0^3)],
// the integral of (1/eps^2)[1/beta^2 - B1 eps + B2 eps^2 - B3 eps^3 + B4 eps^4] with the
// Bhabha sampler's y = 1/(tau + 2), B1 = 2 - y^2, B2 = (1 - 2y)(3 + y^2), B4 = (1 - 2y)^3,
// B3 = B4 + (1 - 2y)^2 (Bhabha, Proc. R. Soc. A 154 (1936) 195).
double bhabha_cross_section(double T, double Tc) {
    if (!(T > Tc) || Tc <= 0) return 0;
    const double tau = T / kMass, e0 = Tc / T, y = 1 / (tau + 2), yp = 1 - 2 * y;
    const double B1 = 2 - y * y, B2 = yp * (3 + y * y), B4 = yp * yp * yp, B3 = B4 + yp * yp;
    return k2PiRe2m / T *
           ((1 / beta2(tau)) * (1 / e0 - 1) + B1 * std::log(e0) + B2 * (1 - e0) -
            B3 / 2 * (1 - e0 * e0) + B4 / 3 * (1 - e0 * e0 * e0));
}

// Two-photon annihilation in flight, per electron, gamma = total positron energy / m
// (Heitler, The Quantum Theory of Radiation, 3rd ed. (1954), eq. 25.6):
// sigma = (pi r_e^2/(gamma + 1)) [((gamma^2 + 4 gamma + 1)/(gamma^2 - 1))
//         ln(gamma + sqrt(gamma^2 - 1)) - (gamma + 3)/sqrt(gamma^2 - 1)];
// equal to (pi r_e^2/(gamma - 1)) times the integral over [eps0, 1 - eps0] of
// (1/eps)[1 - eps + (2 gamma - 1/eps)/(gamma + 1)^2], the annihilation sampler's shape.
double annihilation_cross_section(double T) {
    if (!(T > 0)) return 0;
    const double g = T / kMass + 1, p = std::sqrt(g * g - 1);
    return k2PiRe2m / (2 * kMass) / (g + 1) *
           ((g * g + 4 * g + 1) / (p * p) * std::log(g + p) - (g + 3) / p);
}

double radiative_ratio(const Medium& m, double T) {
    const double t = std::min(std::max(T, estar_tmin()), estar_tmax());
    return estar_radiative(m, t) / brems_formula_integral(m, t, 0, t, 1);
}

// Unrestricted radiative stopping power, MeV cm2/g: the screened formula times R(T), which
// inside the ESTAR range is the ESTAR value itself (Seltzer and Berger, At. Data Nucl. Data
// Tables 35 (1986) 345).
double radiative_stopping_power(const Medium& m, double T) {
    if (T >= estar_tmin() && T <= estar_tmax()) return estar_radiative(m, T); // R * formula
    return radiative_ratio(m, T) * brems_formula_integral(m, T, 0, T, 1);
}

ElectronValues electron_values(const Medium& m, double T) {
    if (!(T > 0)) throw std::invalid_argument("electron_values: kinetic energy must be positive");
    const double Tc = m.AE - kMass, kc = m.AP;
    if (!(Tc > 0) || !(kc > 0))
        throw std::invalid_argument("medium " + m.name + ": AE must exceed the rest energy and AP be positive");
    const double rho = m.rho, nel = rho * z_over_a(m) * kNA; // electrons per cm3
    const double R = radiative_ratio(m, T);
    // Radiative loss to photons below k_c, and bremsstrahlung above k_c (1/cm); positrons
    // take the electron's values.
    const double srad = rho * R * brems_formula_integral(m, T, 0, kc, 1);
    const double sbr = T > kc ? rho * R * brems_formula_integral(m, T, kc, T, 0) : 0;
    const double smol = nel * moller_cross_section(T, Tc);
    const double sbha = nel * bhabha_cross_section(T, Tc);
    const double sann = nel * annihilation_cross_section(T);
    ElectronValues v;
    v.ededx = rho * restricted_collision_stopping_power(m, T, Tc, -1) + srad;
    v.pdedx = rho * restricted_collision_stopping_power(m, T, Tc, +1) + srad;
    v.esig = sbr + smol;
    v.psig = sbr + sbha + sann;
    v.ebr1 = v.esig > 0 ? sbr / v.esig : 1;
    v.pbr1 = sbr / v.psig;
    v.pbr2 = (sbr + sbha) / v.psig;
    // Largest multiple-scattering step: the path that loses the fraction f_E of T (at the
    // larger of the two restricted stopping powers), or that makes chi_c^2 B = 1 (beyond which
    // the kernel's Moliere sampling is out of its range).
    v.tmxs = std::min(kFE * T / std::max(v.ededx, v.pdedx), t_chic2B(msc_consts(m), T));
    return v;
}

// TEFF0 = (largest TMXS over the table's energies)/200, so that the kernel's cap 200 TEFF0
// never binds inside the table (for rising TMXS, TMXS(UE - m)/200).
double teff0(const Medium& m) {
    const double t0 = 0.9 * (m.AE - kMass), t1 = m.UE - kMass;
    if (!(t0 > 0) || !(t1 > t0))
        throw std::invalid_argument("medium " + m.name + ": needs AE - m > 0 and UE > AE");
    double mx = 0;
    const int n = 200;
    for (int i = 0; i <= n; ++i) mx = std::max(mx, electron_values(m, t0 * std::pow(t1 / t0, double(i) / n)).tmxs);
    return mx / 200;
}

// XR0 is stored by the kernel and never used: written as 0.
double xr0(const Medium&) { return 0; }

} // namespace kiro
