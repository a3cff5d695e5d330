// Radiation length, the screened Bethe-Heitler shape of bremsstrahlung and pair production,
// the sampler parameters derived from it, and the unscaled bremsstrahlung integrals.
#include "electron_detail.h"

#include <cmath>
#include <stdexcept>

namespace kiro {
namespace detail {

std::vector<El> elements(const Medium& m) {
    if (m.el.empty()) throw std::invalid_argument("medium " + m.name + " has no elements");
    std::vector<El> v;
    double sw = 0, sp = 0;
    for (const Element& e : m.el) {
        if (e.Z < 1 || e.A <= 0) throw std::invalid_argument("medium " + m.name + ": bad element");
        sw += e.w;
        sp += e.atoms;
    }
    if (sw <= 0 && sp <= 0)
        throw std::invalid_argument("medium " + m.name + ": neither mass nor atom fractions");
    // Mass fraction w_i = p_i A_i / sum p_j A_j and back, whichever the description gives.
    double sum = 0;
    for (const Element& e : m.el) sum += sp > 0 ? e.atoms * e.A : e.w / e.A;
    for (const Element& e : m.el) {
        El x{e.Z, e.A, 0, 0};
        if (sp > 0) {
            x.p = e.atoms / sp;
            x.w = e.atoms * e.A / sum;
        } else {
            x.w = e.w / sw;
            x.p = (e.w / e.A) / sum;
        }
        v.push_back(x);
    }
    return v;
}

double z_over_a(const Medium& m) {
    double s = 0;
    for (const El& e : elements(m)) s += e.w * e.Z / e.A;
    return s;
}

// f_c(Z) = a^2 [1/(1 + a^2) + 0.20206 - 0.0369 a^2 + 0.0083 a^4 - 0.002 a^6], a = alpha Z
// (Davies, Bethe and Maximon, Phys. Rev. 93 (1954) 788; as in Tsai 1974, eq. 3.3).
double coulomb_correction(double Z) {
    const double a2 = (kAlpha * Z) * (kAlpha * Z);
    return a2 * (1 / (1 + a2) + 0.20206 - 0.0369 * a2 + 0.0083 * a2 * a2 - 0.002 * a2 * a2 * a2);
}

namespace {

// Radiation logarithms L_rad, L'_rad (Tsai 1974, Table B.2: values for Z <= 4, the
// Thomas-Fermi forms ln(184.15 Z^(-1/3)) and ln(1194 Z^(-2/3)) from Z = 5).
void radiation_logs(int Z, double& Lrad, double& Lprad) {
    static const double tab[5][2] = {{0, 0}, {5.31, 6.144}, {4.79, 5.621}, {4.74, 5.805}, {4.71, 5.924}};
    if (Z <= 4) {
        Lrad = tab[Z][0];
        Lprad = tab[Z][1];
    } else {
        Lrad = std::log(184.15 * std::pow(double(Z), -1.0 / 3));
        Lprad = std::log(1194 * std::pow(double(Z), -2.0 / 3));
    }
}

// xi(Z) = L'_rad / (L_rad - f_c): the atomic electrons' share, Z(Z + xi) (Tsai 1974, eq. 3.67).
double xi_of(int Z) {
    double Lr, Lp;
    radiation_logs(Z, Lr, Lp);
    return Lp / (Lr - coulomb_correction(Z));
}

// Screening functions phi1, phi2 of the screening parameter delta (Butcher and Messel 1960;
// Koch and Motz 1959, 3BS and 3D-1003): quadratic below delta = 1, logarithmic above.
void phis(double d, double& phi1, double& phi2) {
    if (d <= 1) {
        phi1 = 20.867 - 3.242 * d + 0.625 * d * d;
        phi2 = 20.209 - 1.930 * d - 0.086 * d * d;
    } else {
        phi1 = phi2 = 21.12 - 4.184 * std::log(d + 0.952);
    }
}

// Gauss-Legendre nodes and weights on [-1, 1] (Newton iteration on P_n).
struct Gauss {
    static constexpr int N = 16;
    double x[N], w[N];
    Gauss() {
        for (int i = 0; i < N; ++i) {
            double z = std::cos(M_PI * (i + 0.75) / (N + 0.5)), pp = 0;
            for (int it = 0; it < 100; ++it) {
                double p1 = 1, p2 = 0;
                for (int j = 1; j <= N; ++j) {
                    const double p3 = p2;
                    p2 = p1;
                    p1 = ((2 * j - 1) * z * p2 - (j - 1) * p3) / j;
                }
                pp = N * (z * p1 - p2) / (z * z - 1);
                const double dz = p1 / pp;
                z -= dz;
                if (std::fabs(dz) < 1e-15) break;
            }
            x[i] = z;
            w[i] = 2 / ((1 - z * z) * pp * pp);
        }
    }
};
const Gauss& gauss() {
    static const Gauss g;
    return g;
}

// Integral of f over [a, b], in nsub equal pieces of a 16-point Gauss-Legendre rule.
template <class F> double integrate(F f, double a, double b, int nsub) {
    const Gauss& g = gauss();
    double s = 0, h = (b - a) / nsub;
    for (int k = 0; k < nsub; ++k) {
        const double c = a + (k + 0.5) * h;
        for (int i = 0; i < Gauss::N; ++i) s += g.w[i] * f(c + 0.5 * h * g.x[i]);
    }
    return s * 0.5 * h;
}

} // namespace

// A = (3 phi1 - phi2)/2 - L and B = phi1 - L: the (1/y - 1) and y terms of the
// bremsstrahlung cross section dsigma/dy ~ (4/3)(1/y - 1) A + y B (Koch and Motz 3BS
// rewritten in y = k/E0); C = (3 phi1 + phi2)/4 - L for pairs.
double screen_A(double d, double L) {
    double p1, p2;
    phis(d, p1, p2);
    return (3 * p1 - p2) / 2 - L;
}
double screen_B(double d, double L) {
    double p1, p2;
    phis(d, p1, p2);
    return p1 - L;
}
static double screen_C(double d, double L) {
    double p1, p2;
    phis(d, p1, p2);
    return (3 * p1 + p2) / 4 - L;
}

Screening screening(const Medium& m, int j) {
    double sw = 0, slnz = 0, sfc = 0, zzxi = 0;
    for (const El& e : elements(m)) {
        const double wt = e.p * e.Z * (e.Z + xi_of(e.Z)); // Tsai's weight p_i Z_i (Z_i + xi_i)
        sw += wt;
        slnz += wt * std::log(double(e.Z));
        sfc += wt * coulomb_correction(e.Z);
        zzxi += e.w / e.A * e.Z * (e.Z + xi_of(e.Z));
    }
    Screening s;
    s.L = 4.0 / 3 * slnz / sw + (j == 2 ? 4 * sfc / sw : 0);
    // delta = 136 m Z^(-1/3) k / (E0 E) (Koch and Motz 1959): DELCM holds 136 m <Z^(-1/3)>.
    s.delcm = 136 * kMass * std::exp(-slnz / sw / 3);
    // Above delta = 1 all three functions are 21.12 - 4.184 ln(delta + 0.952) - L.
    s.dmax = std::exp((21.12 - s.L) / 4.184) - 0.952;
    s.zzxi = zzxi;
    return s;
}

double brems_formula_integral(const Medium& m, double T, double k1, double k2, int n) {
    const double E0 = T + kMass;
    const int j = E0 < 50 ? 1 : 2; // the sampler's energy ranges (total energy)
    const Screening s = screening(m, j);
    double y1 = k1 / E0, y2 = std::min(k2, T) / E0;
    // delta = DELCM * y / (E0 (1 - y)); emission stops where delta reaches dmax (the sampler
    // rejects DEL >= DELPOS there).
    const double qmax = s.dmax * E0 / s.delcm, ymax = qmax / (1 + qmax);
    y2 = std::min(y2, ymax);
    if (!(y2 > y1)) return 0;
    const double q1 = E0 / s.delcm, yone = q1 / (1 + q1); // delta = 1
    auto dsdy = [&](double y) { // dsigma/dy without the constant alpha r_e^2 Z(Z + xi)
        const double d = s.delcm * y / (E0 * (1 - y));
        return 4.0 / 3 * (1 / y - 1) * screen_A(d, s.L) + y * screen_B(d, s.L);
    };
    double sum = 0;
    auto piece = [&](double a, double b) {
        if (!(b > a)) return;
        if (n == 0 || a > 0) { // in u = ln y: dy = y du
            sum += integrate([&](double u) {
                const double y = std::exp(u);
                return (n == 0 ? y : y * y) * dsdy(y);
            }, std::log(a), std::log(b), 12);
        } else {
            sum += integrate([&](double y) { return y * dsdy(y); }, a, b, 12);
        }
    };
    if (yone > y1 && yone < y2) {
        piece(y1, yone);
        piece(yone, y2);
    } else {
        piece(y1, y2);
    }
    // per gram: (alpha r_e^2 N_A) sum_i (w_i/A_i) Z_i (Z_i + xi_i), times E0^n for k^n.
    return k4ARN / 4 * s.zzxi * std::pow(E0, n) * sum;
}

} // namespace detail

using namespace detail;

// 1/(rho X0) = sum_i w_i (4 alpha r_e^2 N_A / A_i) [Z_i^2 (L_rad - f_c(Z_i)) + Z_i L'_rad]
// (Tsai, Rev. Mod. Phys. 46 (1974) 815, eq. 3.66), cm2/g.
double radiation_length(const Medium& m) {
    double s = 0;
    for (const El& e : elements(m)) {
        double Lr, Lp;
        radiation_logs(e.Z, Lr, Lp);
        s += e.w * k4ARN / e.A * (double(e.Z) * e.Z * (Lr - coulomb_correction(e.Z)) + e.Z * Lp);
    }
    return 1 / (s * m.rho);
}

BremsParams brems_params(const Medium& m) {
    BremsParams bp{};
    for (int j = 1; j <= 2; ++j) {
        const Screening s = screening(m, j);
        const double A0 = screen_A(0, s.L), B0 = screen_B(0, s.L), C0 = screen_C(0, s.L);
        // Cases 1, 2, 3 (range 1) and 4, 5, 6 (range 2): A, B, C normalised to 1 at delta = 0.
        // Below delta = 1: F(delta)/F(0) = 1 + DL2 delta + DL3 delta^2, with the delta and
        // delta^2 coefficients of A = (3 phi1 - phi2)/2, B = phi1, C = (3 phi1 + phi2)/4.
        const double c1[3] = {(3 * -3.242 - -1.930) / 2, -3.242, (3 * -3.242 + -1.930) / 4};
        const double c2[3] = {(3 * 0.625 - -0.086) / 2, 0.625, (3 * 0.625 + -0.086) / 4};
        const double F0[3] = {A0, B0, C0};
        for (int f = 0; f < 3; ++f) {
            const int icase = 3 * (j - 1) + f + 1;
            bp.DL[1][icase] = 1;
            bp.DL[2][icase] = c1[f] / F0[f];
            bp.DL[3][icase] = c2[f] / F0[f];
            bp.DL[4][icase] = (21.12 - s.L) / F0[f];
            bp.DL[5][icase] = -4.184 / F0[f];
            bp.DL[6][icase] = 0.952;
        }
        // Branch weights: the (1/y - 1) term integrates to (4/3) A(0) ln 2 per octave against
        // B(0) for the 2y term (bremsstrahlung); (2/3) C(0) against (4/3)(1/2 - u)^2 A(0) over
        // u in [0, 1/2], i.e. 6 C(0) : A(0) (pairs).
        bp.ALPHI[j] = 4.0 / 3 * std::log(2.0) * A0 / B0;
        bp.BPAR[j] = 6 * C0 / (6 * C0 + A0);
        // Largest reduced screening variable: delta = DELCM * DEL reaches dmax.
        bp.DELPOS[j] = s.dmax / s.delcm;
        bp.DELCM = s.delcm;
    }
    return bp;
}

} // namespace kiro
