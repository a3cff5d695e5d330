// Shared pieces of the electron physics of the data-preparation program: physical constants,
// the composition sums of a medium, and the screened Bethe-Heitler shape used by the
// bremsstrahlung totals. Internal to kiro/electron.cpp, eloss.cpp, bremspar.cpp, radtab.cpp.
#pragma once

#include "electron.h"

#include <string>
#include <vector>

namespace kiro::detail {

// Electron rest energy, MeV: the kernel's single-precision RMASS (0.5110034f) widened, so that
// kinetic energies here mean what they mean in transport (CODATA 2018: 0.51099895 MeV).
constexpr double kMass = double(0.5110034f);
// Fine-structure constant (CODATA 2018).
constexpr double kAlpha = 1.0 / 137.035999084;
// K = 2 pi r_e^2 m N_A, MeV cm2/mol (ICRU Report 37, eq. 2.2; CODATA 2018 constants).
constexpr double kK = 0.153537;
// 4 alpha r_e^2 N_A, cm2/mol (Tsai, Rev. Mod. Phys. 46 (1974) 815, eq. 3.66).
constexpr double k4ARN = 1.39585e-3;

// An element of a medium with both weights filled: w mass fraction (sums to 1), p atom
// fraction (sums to 1).
struct El {
    int Z;
    double A, w, p;
};
// The elements of m with normalised mass and atom fractions (either may be given).
std::vector<El> elements(const Medium& m);
// Sum of w_i Z_i / A_i, mol/g.
double z_over_a(const Medium& m);

// Coulomb correction f_c(Z) (Davies, Bethe and Maximon, Phys. Rev. 93 (1954) 788).
double coulomb_correction(double Z);

// Parameters of the screened Bethe-Heitler shape of a medium for energy range j (1: no
// Coulomb correction, below 50 MeV; 2: with it). Averages with the Tsai weights
// p_i Z_i (Z_i + xi_i) (Tsai 1974, eq. 3.67).
struct Screening {
    double L;      // (4/3) <ln Z> + 4 <f_c> (f_c only for j = 2)
    double delcm;  // 136 m exp<ln Z^(-1/3)>, MeV
    double dmax;   // screening parameter where A = B = C = 0 (beyond it no emission)
    double zzxi;   // sum over elements of (w_i/A_i) Z_i (Z_i + xi_i), mol/g
};
Screening screening(const Medium& m, int j);

// Screening functions A(delta), B(delta), C(delta) minus L (Koch and Motz, Rev. Mod. Phys. 31
// (1959) 920, formula 3BS; Butcher and Messel, Nucl. Phys. 20 (1960) 15).
double screen_A(double delta, double L);
double screen_B(double delta, double L);

// Screened Bethe-Heitler bremsstrahlung of a lepton of kinetic energy T (MeV), unscaled:
// integral over photon energies k in [k1, k2] of k^n dsigma/dk (n = 0 number, n = 1 energy),
// per gram of the medium (cm2/g or MeV cm2/g), with the shape the sampler draws.
double brems_formula_integral(const Medium& m, double T, double k1, double k2, int n);

// Radiative stopping power of the medium from ESTAR (MeV cm2/g): mass-fraction sum of the
// elemental values, log-log interpolation, held at the end values outside 12.5 keV .. 1 GeV
// (by then constant in ratio to the formula; see electron.cpp). An element without a table
// takes the screened Bethe-Heitler value scaled by its tabulated neighbours (radtab.cpp).
double estar_radiative(const Medium& m, double T);
// One element of atomic weight A (g/mol): its table, or the scaled formula.
double element_radiative(int Z, double A, double T);
// The scaled formula for element Z, with the tabulated element skip (if any) left out of the
// neighbours.
double theory_radiative(int Z, double A, double T, int skip);
// Mean excitation energy of element Z (eV): as ESTAR lists it in the header of its table, else
// ICRU Report 37's value.
double estar_element_I(int Z);
double icru37_element_I(int Z);
// Energy range of the ESTAR tables, MeV.
double estar_tmin();
double estar_tmax();

} // namespace kiro::detail
