// The screened Bethe-Heitler parameters of a medium (DL1..DL6, ALPHI, BPAR, DELPOS, DELCM of
// block BREMPR) built from its composition, and the screening functions they describe.
#pragma once

#include "kernel.h"
#include <cmath>
#include <vector>

namespace bh {

// Fine-structure constant (CODATA 2018).
constexpr double ALPHA = 1.0 / 137.035999084;

// Coulomb correction f_c(Z) of H. Davies, H. A. Bethe and L. C. Maximon, Phys. Rev. 93
// (1954) 788, with a = alpha Z.
inline double fcoul(double Z) {
    const double a2 = (ALPHA * Z) * (ALPHA * Z);
    return a2 * (1.0 / (1.0 + a2) + 0.20206 - 0.0369 * a2 + 0.0083 * a2 * a2 - 0.002 * a2 * a2 * a2);
}

// Radiation logarithms of Y. S. Tsai, Rev. Mod. Phys. 46 (1974) 815, Table B.2 (Z <= 4) and
// eqs. 3.66 (Z >= 5); xi = L'rad / (Lrad - f_c), eq. 3.67.
inline double xi(double Z) {
    static const double LR[5] = {0, 5.31, 4.79, 4.74, 4.71};
    static const double LP[5] = {0, 6.144, 5.621, 5.805, 5.924};
    const int iz = int(Z + 0.5);
    const double Lrad = iz <= 4 ? LR[iz] : ::log(184.15 * ::pow(Z, -1.0 / 3.0));
    const double Lp = iz <= 4 ? LP[iz] : ::log(1194.0 * ::pow(Z, -2.0 / 3.0));
    return Lp / (Lrad - fcoul(Z));
}

struct Element {
    double Z;  // atomic number
    double pz; // relative number of atoms
};

// Parameters of one medium; index j = 1 below 50 MeV (no Coulomb correction), 2 from 50 MeV.
struct Params {
    double L[3];                // (4/3)<ln Z> (+ 4<f_c> for j = 2)
    double A0[3], B0[3], C0[3]; // A(0), B(0), C(0)
    double ALPHI[3], BPAR[3], DELPOS[3];
    double DELCM; // 136 m exp(<ln Z^-1/3>), MeV

    // Screening functions of the decomposition (Butcher and Messel, Nucl. Phys. 20 (1960) 15):
    double A(double d, int j) const {
        return d < 1 ? (21.196 - L[j]) - 3.898 * d + 0.9805 * d * d : 21.12 - 4.184 * ::log(d + 0.952) - L[j];
    }
    double B(double d, int j) const {
        return d < 1 ? (20.867 - L[j]) - 3.242 * d + 0.625 * d * d : 21.12 - 4.184 * ::log(d + 0.952) - L[j];
    }
    double C(double d, int j) const {
        return d < 1 ? (20.7025 - L[j]) - 2.914 * d + 0.44725 * d * d
                     : 21.12 - 4.184 * ::log(d + 0.952) - L[j];
    }
};

// Mixture rule: atom fractions p_i weighted by p_i Z_i (Z_i + xi_i) for <ln Z> and <f_c>.
// m is the electron rest energy in MeV.
inline Params compute(const std::vector<Element> &els, double m) {
    double w = 0, lnz = 0, fc = 0;
    for (const Element &e : els) {
        const double wi = e.pz * e.Z * (e.Z + xi(e.Z));
        w += wi;
        lnz += wi * ::log(e.Z);
        fc += wi * fcoul(e.Z);
    }
    lnz /= w;
    fc /= w;
    Params p{};
    p.DELCM = 136.0 * m * ::exp(-lnz / 3.0);
    for (int j = 1; j <= 2; ++j) {
        p.L[j] = 4.0 / 3.0 * lnz + (j == 2 ? 4.0 * fc : 0.0);
        p.A0[j] = 21.196 - p.L[j];
        p.B0[j] = 20.867 - p.L[j];
        p.C0[j] = 20.7025 - p.L[j];
        p.ALPHI[j] = 4.0 / 3.0 * ::log(2.0) * p.A0[j] / p.B0[j];
        p.BPAR[j] = 6 * p.C0[j] / (6 * p.C0[j] + p.A0[j]);
        p.DELPOS[j] = (::exp((21.12 - p.L[j]) / 4.184) - 0.952) / p.DELCM;
    }
    return p;
}

// Stores the parameters of medium `med` in BREMPR: case 1 = A/A(0), 2 = B/B(0), 3 = C/C(0)
// without the Coulomb correction, cases 4, 5, 6 the same with it.
inline void store(int med, const Params &p) {
    for (int j = 1; j <= 2; ++j) {
        const double F0[3] = {p.A0[j], p.B0[j], p.C0[j]};
        const double c2[3] = {-3.898, -3.242, -2.914};
        const double c3[3] = {0.9805, 0.625, 0.44725};
        for (int f = 0; f < 3; ++f) {
            const int i = f + 1 + 3 * (j - 1);
            BREMPR.DL1[med][i] = 1.0f;
            BREMPR.DL2[med][i] = float(c2[f] / F0[f]);
            BREMPR.DL3[med][i] = float(c3[f] / F0[f]);
            BREMPR.DL4[med][i] = float((21.12 - p.L[j]) / F0[f]);
            BREMPR.DL5[med][i] = float(-4.184 / F0[f]);
            BREMPR.DL6[med][i] = 0.952f;
        }
        BREMPR.ALPHI[med][j] = float(p.ALPHI[j]);
        BREMPR.BPAR[med][j] = float(p.BPAR[j]);
        BREMPR.DELPOS[med][j] = float(p.DELPOS[j]);
    }
    BREMPR.DELCM[med] = float(p.DELCM);
}

} // namespace bh
