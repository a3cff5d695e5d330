// Everything the data file holds for one medium: the photon tables from XCOM and the X-ray
// library, the electron tables from the electron physics, the Rayleigh table, the locators.
#pragma once

#include "electron.h"
#include "fit.h"
#include "medium.h"
#include "xcom.h"
#include "state/capacity.h"
#include "state/consts.h"

#include <string>
#include <vector>

namespace kiro {

// hc, MeV Angstrom (CODATA 2018: h c = 1.239841984E-6 eV m). It sets the top of the Rayleigh
// table, (UP/hc)^2 in 1/Angstrom^2; the kernel turns the tables' values into angles with its
// RAYQ2 (state/consts.h), whose h c is 7.8E-6 higher: q at the top differs by 1.6E-5 of itself.
constexpr double HC_MEV_A = 1.239841984e-2;
// Rayleigh intervals of equal probability.
constexpr int NGR_RAYL = 100;
// Interval counts of the grids: the kernel's capacities, which the files must fit.
constexpr int MEKE_MAX = MXEKE;
constexpr int MGE_MAX = MXGE;

struct MediumData {
    Medium m;
    double RLC = 0; // cm
    XcomMixture xcom;
    BremsParams brems{};
    MscConsts msc{};
    double XR0 = 0, TEFF0 = 0; // TEFF0 in radiation lengths
    Locator eke, ge, rco;
    // electron tables, in the file's order: ESIG PSIG EDEDX PDEDX EBR1 PBR1 PBR2 TMXS
    std::vector<Table> etab;
    // photon tables: GMFP GBR1 GBR2 COHE
    std::vector<Table> gtab;
    double EBINDA = 0; // MeV
    int ZK = 0;        // element whose K edge EBINDA is
    std::vector<Line> rsct; // 1..NGR
    std::vector<double> photon_edges; // ln E of the edges inside the photon grid (intervals holding one are excluded)
};

// Builds the data of medium m from the XCOM files in xcom_dir.
MediumData build_medium(const Medium& m, const std::string& xcom_dir);

// Photon quantities at ln E (side as in XcomElement::sigma), in the file's units.
double q_gmfp(const MediumData& d, double x, int side);
double q_gbr1(const MediumData& d, double x, int side);
double q_gbr2(const MediumData& d, double x, int side);
double q_cohe(const MediumData& d, double x, int side);

// Inverse of the normalised cumulative distribution of sum n_i F(x, Z_i)^2 in q = x^2 (x in
// 1/Angstrom), from 0 to qmax: q at probability p, for every p of ps.
std::vector<double> rayleigh_inverse_cdf(const Medium& m, double qmax, const std::vector<double>& ps);

} // namespace kiro
