// COMPIN: the Compton model of the run and the per-medium atomic tables that the bound-
// electron models read: the incoherent scattering function S(x)/Z and the shells with their
// binding energies and Compton profiles. Built by COMSET at the end of HATCH from the X-ray
// interaction library (xraylib) when a bound model is chosen; read-only afterwards.
#pragma once

#include "state/capacity.h"
#include <cmath>
#include <cstdint>

// Compton models (COMPIN.ICOMPT).
enum : int32_t {
    ICOMPT_FREE = 0,    // Klein-Nishina on a free electron at rest (the kernel's default)
    ICOMPT_BOUND = 1,   // Klein-Nishina angles accepted with probability S(x)/Z
    ICOMPT_DOPPLER = 2, // bound angles and the photon energy broadened by the shell profiles
};

constexpr int32_t MXSXZ = 1400; // intervals of the S/Z table, equal in ln(x^2)
constexpr int32_t MXSHL = 128;  // shells per medium (all elements together)
constexpr int32_t MXPZ = 512;   // intervals of a shell's profile table

struct Compin {
    int32_t ICOMPT; // the Compton model, one of the values above; set before HATCH

    // S/Z of medium m at node j = 1..MXSXZ+1, s_j = ln(x_j^2) equally spaced; the node
    // index of s is SXZ1*s + SXZ0 (x in 1/Angstrom). XSQ turns the photon energy k (MeV) and
    // 1 - cos(theta) into x^2 = XSQ * k^2 * (1 - cos(theta)).
    float SXZ0, SXZ1;
    float XSQ;
    float SZTAB[MXMED + 1][MXSXZ + 2];

    // Shells of medium m, i = 1..NSHL[m]: cumulative share of the medium's electrons
    // SHCUM (the last is exactly 1), binding energy SHBIND (MeV), and the magnitude of the
    // projected momentum |p_z| (units of m c) at which the shell's profile, normalised over
    // 0 <= |p_z| <= 100 atomic units, reaches the probability 1 - exp(-y_j), y_j = j/PZ1,
    // j = 0..MXPZ. Filled for the Doppler model only.
    int32_t NSHL[MXMED + 1];
    float SHCUM[MXMED + 1][MXSHL + 1];
    float SHBIND[MXMED + 1][MXSHL + 1];
    float PZ1;
    float PZTAB[MXMED + 1][MXSHL + 1][MXPZ + 1];
};
extern Compin COMPIN;

// Builds the tables of media 1..NMED for the model COMPIN.ICOMPT (nothing for the free
// model). An element the library has no data for stops the run with a message.
void COMSET();

// The Doppler-broadened energy (MeV) of a photon of energy EIG scattered in medium IM with
// the cosine C, whose free-electron energy would be ESG (the pairs of draws: compt.cpp).
float COMDOP(int32_t IM, float EIG, float C, float ESG);

// S(x)/Z of medium IM for a photon of energy K (MeV) scattered with 1 - cos(theta) = OMC:
// one lookup, linear between the nodes of the table; below the table's first node (x of
// 1E-3 1/Angstrom) S grows as x^2 (the limit of small momentum transfer); above its last
// node S/Z is the last node's value (1).
inline float SZLOOK(int32_t IM, float K, float OMC) {
    const double X2 = double(COMPIN.XSQ) * double(K) * double(K) * double(OMC);
    if (!(X2 > 0.0)) return 0.0f;
    const double t = double(COMPIN.SXZ1) * ::log(X2) + double(COMPIN.SXZ0);
    if (t < 1.0) return float(double(COMPIN.SZTAB[IM][1]) * ::exp((t - 1.0) / double(COMPIN.SXZ1)));
    if (t >= double(MXSXZ + 1)) return COMPIN.SZTAB[IM][MXSXZ + 1];
    const int32_t L = static_cast<int32_t>(t);
    const double a = COMPIN.SZTAB[IM][L], b = COMPIN.SZTAB[IM][L + 1];
    return float(a + (t - double(L)) * (b - a));
}
