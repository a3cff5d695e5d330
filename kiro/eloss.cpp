// Collision energy loss of electrons and positrons: mean excitation energies, the density
// effect, restricted and unrestricted collision stopping powers, and the CSDA range.
#include "electron_detail.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <stdexcept>

namespace kiro {

using namespace detail;

namespace {

std::string upper_trim(const std::string& s) {
    std::string r;
    for (char c : s)
        if (c != ' ') r += char(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

// beta^2 = tau (tau + 2)/(tau + 1)^2, tau = T/m.
double beta2(double tau) { return tau * (tau + 2) / ((tau + 1) * (tau + 1)); }

// Sternheimer density-effect parameters: -C, X0, X1, a, m, delta0.
struct Sternheimer {
    double C, X0, X1, a, m, d0;
};

// General formula (Sternheimer and Peierls, Phys. Rev. B 3 (1971) 3681): -C = 2 ln(I/h nu_p) + 1
// with the plasma energy h nu_p = 28.816 sqrt(rho <Z/A>) eV (ICRU Report 37, eq. 2.9), m = 3,
// X0 and X1 from -C by their rules for condensed media (I below / from 100 eV) and for gases,
// a from continuity at X0. A medium below 0.1 g/cm3 is taken as a gas.
Sternheimer general_params(const Medium& m) {
    const double hnup = 28.816 * std::sqrt(m.rho * z_over_a(m));
    const double I = mean_excitation_energy(m);
    Sternheimer s{2 * std::log(I / hnup) + 1, 0, 0, 0, 3, 0};
    const double C = s.C;
    if (m.rho >= 0.1) {
        if (I < 100) {
            s.X1 = 2;
            s.X0 = C < 3.681 ? 0.2 : 0.326 * C - 1.0;
        } else {
            s.X1 = 3;
            s.X0 = C < 5.215 ? 0.2 : 0.326 * C - 1.5;
        }
    } else {
        s.X1 = 4;
        if (C < 10) s.X0 = 1.6;
        else if (C < 10.5) s.X0 = 1.7;
        else if (C < 11) s.X0 = 1.8;
        else if (C < 11.5) s.X0 = 1.9;
        else if (C < 12.25) s.X0 = 2.0;
        else if (C < 13.804) { s.X0 = 2.0; s.X1 = 5; }
        else { s.X0 = 0.326 * C - 2.5; s.X1 = 5; }
    }
    s.a = (C - 2 * std::log(10.0) * s.X0) / std::pow(s.X1 - s.X0, s.m);
    return s;
}

// Parameters fitted by Sternheimer, Berger and Seltzer (At. Data Nucl. Data Tables 30 (1984)
// 261) for liquid water, silicon and lead, at their nominal densities (within 2%).
bool sbs_params(const Medium& m, Sternheimer& s) {
    const std::vector<El> e = elements(m);
    auto near = [&](double rho) { return std::fabs(m.rho / rho - 1) < 0.02; };
    if (e.size() == 1 && e[0].Z == 14 && near(2.33)) {
        s = {4.4355, 0.2015, 2.8716, 0.14921, 3.2546, 0.14};
        return true;
    }
    if (e.size() == 1 && e[0].Z == 82 && near(11.35)) {
        s = {6.2018, 0.3776, 3.8073, 0.09359, 3.1608, 0.14};
        return true;
    }
    if (e.size() == 2 && near(1.0)) {
        const El& h = e[0].Z == 1 ? e[0] : e[1];
        const El& o = e[0].Z == 8 ? e[0] : e[1];
        // Two hydrogen atoms to one oxygen within 1%: the NIST composition of liquid water is
        // given by mass fractions, and the atomic weights of the X-ray library (H 1.01) turn
        // them into an atom ratio 0.2% away from 2.
        if (h.Z == 1 && o.Z == 8 && std::fabs(h.p / o.p - 2) < 0.02) {
            s = {3.5017, 0.2400, 2.8004, 0.09116, 3.4773, 0};
            return true;
        }
    }
    return false;
}

// delta(X), X = log10(p/mc) (Sternheimer, Berger and Seltzer 1984, eq. 14):
// 4.6052 X - C above X1, plus a (X1 - X)^m between X0 and X1, delta0 10^(2(X - X0)) below X0.
double delta_of(const Sternheimer& s, double T) {
    const double tau = T / kMass, X = std::log10(std::sqrt(tau * (tau + 2)));
    const double ln10x2 = 2 * std::log(10.0);
    if (X >= s.X1) return ln10x2 * X - s.C;
    if (X >= s.X0) return ln10x2 * X - s.C + s.a * std::pow(s.X1 - X, s.m);
    return s.d0 * std::pow(10.0, 2 * (X - s.X0));
}

} // namespace

double mean_excitation_energy(const Medium& m) {
    if (m.I_eV > 0) return m.I_eV;
    // Mean excitation energies of the built-in media, eV (ICRU Report 37, 1984).
    static const struct { const char* name; double I; } icru[] = {
        {"H2O", 75.0}, {"AIR", 85.7}, {"POLYPROPYLENE", 56.5}, {"NAI", 452.0}, {"CDTE", 539.3},
        {"SI", 173}, {"GE", 350}, {"AL", 166}, {"CU", 322}, {"FE", 286}, {"PB", 823}};
    const std::string n = upper_trim(m.name);
    for (const auto& c : icru)
        if (n == c.name) return c.I;
    const std::vector<El> e = elements(m);
    if (e.size() == 1) return estar_element_I(e[0].Z);
    // ICRU 37 rule for compounds: ln I = sum w_i (Z_i/A_i) ln I_i / sum w_i Z_i/A_i, with
    // I_i = 19.2 (H), 81 (C), 82 (N), 106 (O), 112 (F), 180 (Cl) eV and 1.13 times the
    // element's own I otherwise.
    double num = 0, den = 0;
    for (const El& x : e) {
        double Ii;
        switch (x.Z) {
        case 1: Ii = 19.2; break;
        case 6: Ii = 81; break;
        case 7: Ii = 82; break;
        case 8: Ii = 106; break;
        case 9: Ii = 112; break;
        case 17: Ii = 180; break;
        default: Ii = 1.13 * estar_element_I(x.Z);
        }
        num += x.w * x.Z / x.A * std::log(Ii);
        den += x.w * x.Z / x.A;
    }
    return std::exp(num / den);
}

double density_effect(const Medium& m, double T) {
    Sternheimer s;
    if (!sbs_params(m, s)) s = general_params(m);
    return delta_of(s, T);
}

double density_effect_general(const Medium& m, double T) { return delta_of(general_params(m), T); }

// L/rho = K <Z/A> (1/beta^2) [ln(2(tau + 2)/I^2) + F(tau, Delta) - delta], I in units of m
// (ICRU Report 37, eqs. 2.2-2.6, restricted to energy transfers below Tc):
// electrons, Delta = min(Tc, T/2)/m:
//   F- = -1 - beta^2 + ln((tau - Delta) Delta) + tau/(tau - Delta)
//        + [Delta^2/2 + (2 tau + 1) ln(1 - Delta/tau)]/(tau + 1)^2;
// positrons, Delta = min(Tc, T)/m, y = 1/(tau + 2):
//   F+ = ln(tau Delta) - (beta^2/tau)[tau + 2 Delta - (3/2) Delta^2 y - (Delta - Delta^3/3) y^2
//        - (Delta^2/2 - tau Delta^3/3 + Delta^4/4) y^3].
double restricted_collision_stopping_power(const Medium& m, double T, double Tc, int charge) {
    const double tau = T / kMass, b2 = beta2(tau), I = mean_excitation_energy(m) * 1e-6 / kMass;
    double F;
    if (charge < 0) {
        const double D = std::min(Tc, T / 2) / kMass;
        F = -1 - b2 + std::log((tau - D) * D) + tau / (tau - D) +
            (D * D / 2 + (2 * tau + 1) * std::log(1 - D / tau)) / ((tau + 1) * (tau + 1));
    } else {
        const double D = std::min(Tc, T) / kMass, y = 1 / (tau + 2);
        F = std::log(tau * D) -
            b2 / tau *
                (tau + 2 * D - 1.5 * D * D * y - (D - D * D * D / 3) * y * y -
                 (D * D / 2 - tau * D * D * D / 3 + D * D * D * D / 4) * y * y * y);
    }
    return kK * z_over_a(m) / b2 * (std::log(2 * (tau + 2) / (I * I)) + F - density_effect(m, T));
}

// Unrestricted (ICRU Report 37, eqs. 2.2-2.5): S/rho = K <Z/A> (1/beta^2)
// [ln(tau^2 (tau + 2)/(2 I^2)) + F(tau) - delta], F- = 1 - beta^2 + [tau^2/8 - (2 tau + 1) ln 2]
// /(tau + 1)^2, F+ = 2 ln 2 - (beta^2/12)[23 + 14/(tau + 2) + 10/(tau + 2)^2 + 4/(tau + 2)^3].
double collision_stopping_power(const Medium& m, double T) {
    const double tau = T / kMass, b2 = beta2(tau), I = mean_excitation_energy(m) * 1e-6 / kMass;
    const double F = 1 - b2 + (tau * tau / 8 - (2 * tau + 1) * std::log(2.0)) / ((tau + 1) * (tau + 1));
    return kK * z_over_a(m) / b2 *
           (std::log(tau * tau * (tau + 2) / (2 * I * I)) + F - density_effect(m, T));
}

double positron_collision_stopping_power(const Medium& m, double T) {
    const double tau = T / kMass, b2 = beta2(tau), I = mean_excitation_energy(m) * 1e-6 / kMass;
    const double y = 1 / (tau + 2);
    const double F = 2 * std::log(2.0) - b2 / 12 * (23 + 14 * y + 10 * y * y + 4 * y * y * y);
    return kK * z_over_a(m) / b2 *
           (std::log(tau * tau * (tau + 2) / (2 * I * I)) + F - density_effect(m, T));
}

// CSDA range: integral of dT / (S_col + S_rad) from 0 (g/cm2). The stopping-power formula
// needs T >> I (in lead it turns over near 2 keV), so the integral starts at
// T_a = max(1 keV, 3 I); below T_a, S is taken as a power law T^(-p) matched at T_a, which
// contributes T_a/((1 + p) S(T_a)) (1% of the range at 12.5 keV in lead, far less in water and
// silicon, against ESTAR). Above T_a: Simpson's rule in ln T, 24 points per factor e (1E-5 relative).
double csda_range(const Medium& m, double T) {
    const double Ta = std::max(1e-3, 3 * mean_excitation_energy(m) * 1e-6);
    auto S = [&](double t) { return collision_stopping_power(m, t) + radiative_stopping_power(m, t); };
    if (T <= Ta) {
        const double p = -std::log(S(1.01 * Ta) / S(Ta)) / std::log(1.01);
        return Ta / ((1 + p) * S(Ta)) * std::pow(T / Ta, 1 + p);
    }
    const double p = -std::log(S(1.01 * Ta) / S(Ta)) / std::log(1.01);
    double r = Ta / ((1 + p) * S(Ta));
    const double u0 = std::log(Ta), u1 = std::log(T);
    int n = std::max(2, 2 * int(12 * (u1 - u0)));
    const double h = (u1 - u0) / n;
    double s = 0;
    for (int i = 0; i <= n; ++i) {
        const double t = std::exp(u0 + i * h);
        const double f = t / S(t);
        s += (i == 0 || i == n ? 1 : (i % 2 ? 4 : 2)) * f;
    }
    return r + s * h / 3;
}

} // namespace kiro
