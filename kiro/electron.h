// Electron and positron physics of a medium for the data file: radiation length, the
// bremsstrahlung and pair sampler parameters, multiple-scattering constants, and at a given
// kinetic energy the restricted stopping powers, discrete cross sections and step limit.
// All lengths in cm, cross sections in 1/cm, stopping powers in MeV/cm (the writer turns
// them into radiation-length units).
#pragma once

#include "medium.h"

#include <string>
#include <vector>

namespace kiro {

// Radiation length, cm (Tsai 1974).
double radiation_length(const Medium& m);

// Parameters of the screened Bethe-Heitler rejection functions: DL1..DL6 for the six
// sampling cases, DELCM (MeV), ALPHI, BPAR, DELPOS (1/MeV) for ranges j = 1, 2.
struct BremsParams {
    double DL[6 + 1][6 + 1]; // DL[k][case], k = 1..6 for DL1..DL6
    double DELCM;
    double ALPHI[2 + 1], BPAR[2 + 1], DELPOS[2 + 1];
};
BremsParams brems_params(const Medium& m);

// Multiple-scattering constants: BLCC (1/cm), XCC (MeV cm^-1/2).
struct MscConsts {
    double BLCC, XCC;
};
MscConsts msc_consts(const Medium& m);

// Electron and positron quantities at kinetic energy T (MeV), for the thresholds of the
// medium (knock-on threshold AE - m, photon threshold AP).
struct ElectronValues {
    double esig;  // electron: bremsstrahlung above AP + Moller above AE, 1/cm
    double psig;  // positron: bremsstrahlung + Bhabha + two-photon annihilation, 1/cm
    double ededx; // electron restricted stopping power (collision + radiative below AP), MeV/cm
    double pdedx; // positron restricted stopping power
    double ebr1;  // bremsstrahlung / esig
    double pbr1;  // bremsstrahlung / psig
    double pbr2;  // (bremsstrahlung + Bhabha) / psig
    double tmxs;  // largest multiple-scattering step, cm
};
ElectronValues electron_values(const Medium& m, double T);

// TEFF0 (cm) and XR0 of the data file.
double teff0(const Medium& m);
double xr0(const Medium& m);

// Unrestricted collision and radiative stopping powers (MeV cm2/g) and the CSDA range
// (g/cm2) of electrons, for the report and the validation.
double collision_stopping_power(const Medium& m, double T);
double radiative_stopping_power(const Medium& m, double T);
double csda_range(const Medium& m, double T);

// Added for kiro's report and for the tests (no existing signature changed).

// Folder of the ESTAR radiative tables (radiative/radiative_<element>.csv); by default the
// project's data/estar.
void set_estar_dir(const std::string& dir);
// Puts a folder in front of the ESTAR search path (searched first; the others stay).
void add_estar_dir(const std::string& dir);
const std::vector<std::string>& estar_search_path();
// Whether element Z has a radiative table in the search path; the elements that have one.
bool has_estar_table(int Z);
std::vector<int> estar_elements();
// Accuracy of the radiative stopping power of an element without a table: each tabulated
// element computed from its neighbours alone, against its table (relative error, largest and
// rms over the table's energies).
// hold_err: the largest error when R is that of the tabulated element hold_from, one unit of Z
// away (0: none is).
struct RadiativeCheck {
    int Z;
    double max_err, at_T, rms;
    int hold_from;
    double hold_err;
};
std::vector<RadiativeCheck> radiative_leave_one_out();
// Mean excitation energy, eV: I_eV of the medium if set, else ICRU 37's value for the
// built-in medium of that name or for a single element, else ICRU 37's rule for mixtures.
double mean_excitation_energy(const Medium& m);
// Density-effect correction delta at kinetic energy T (MeV): Sternheimer-Berger-Seltzer
// parameters for water, Si and Pb, else the general formula of Sternheimer and Peierls;
// density_effect_general always takes the general formula.
double density_effect(const Medium& m, double T);
double density_effect_general(const Medium& m, double T);
// Collision stopping power restricted to energy transfers below Tc (MeV), MeV cm2/g, for
// electrons (charge -1) and positrons (+1); positron_collision_stopping_power unrestricted.
double restricted_collision_stopping_power(const Medium& m, double T, double Tc, int charge);
double positron_collision_stopping_power(const Medium& m, double T);
// Discrete cross sections per atomic electron, cm2: Moller and Bhabha with energy transfer
// above Tc (MeV) to the electron that ends with the smaller share, two-photon annihilation in
// flight of a positron of kinetic energy T.
double moller_cross_section(double T, double Tc);
double bhabha_cross_section(double T, double Tc);
double annihilation_cross_section(double T);
// R(T) = ESTAR radiative stopping power / screened Bethe-Heitler one, the factor applied to
// the bremsstrahlung cross section and restricted radiative stopping power.
double radiative_ratio(const Medium& m, double T);

} // namespace kiro
