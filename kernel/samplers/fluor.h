// Photoabsorption by shells with the X-rays of every element (the "shells" fluorescence model):
// the element and shell that absorb a photon are drawn in proportion to their partial
// photoabsorption cross sections, and the vacancy left relaxes by K and L X-rays with the yields,
// Coster-Kronig probabilities, radiative rates and line energies of the X-ray library (xraylib).
// The classic model (PHOTO with the K X-rays of the one element EDGSET sets up per region) is
// untouched; this one is chosen with FLUOR.IFLUOR = 1 before the set-up.
#pragma once

#include "state/capacity.h"

#include <cstdint>

constexpr int32_t IFLUOR_CLASSIC = 0; // K X-rays of one element a region (EDGSET), the default
constexpr int32_t IFLUOR_SHELLS = 1;  // K and L X-rays of every element of every medium

// One inner shell of an element: its edge, what a vacancy there becomes.
struct Flshel {
    double EDGE = 0;  // binding energy, MeV (0: the shell does not exist)
    double OMEGA = 0; // fluorescence yield
    double CK1 = 0;   // Coster-Kronig probability to the next L subshell (L1->L2, L2->L3)
    double CK2 = 0;   // L1->L3
    int32_t NL = 0;   // radiative lines
    double EL[64];    // their energies, MeV
    double CUM[64];   // cumulative radiative rate, the last 1
    int32_t NEXT[64]; // shell of the vacancy the line leaves that relaxes further (1..3: L1..L3; -1 none)
};

// The atomic data of one element: K, L1, L2, L3 (index 0..3), and the M1 edge, the binding
// given to an absorption in the outer shells.
// The X-ray library tabulates the total photoabsorption up to about 1 MeV and the partial
// cross sections up to 100-300 keV, and for light elements the partial ones fall away well
// below their end (oxygen's K shell at 50 keV: 1 % of the total). Above ETOT the elements keep
// the ratios of their totals at ETOT; above EHOLD the shells keep their shares at EHOLD, the
// last energy (up to the end of the tables) at which the K share is at least half its value
// just above the K edge.
struct Flatom {
    bool SET = false;
    Flshel SH[4];
    double EM1 = 0;      // MeV
    double ETOT = 0;     // keV: the highest energy of the library's total photoabsorption
    double EHOLD = 0;    // keV: the highest energy of its partial cross sections used as they are
    double SHARE[4] = {}; // partial over total of each shell at EHOLD
};

struct Fluor {
    int32_t IFLUOR = IFLUOR_CLASSIC;
    Flatom ATOM[100 + 1];
    // the elements of each medium and their mass fractions (from the data file's composition)
    int32_t NEL[MXMED + 1];
    int32_t Z[MXMED + 1][MXEL + 1];
    double W[MXMED + 1][MXEL + 1];
};
extern Fluor FLUOR;

// Set-up after HATCH: the elements of media 1..NMED and their atomic data; stops the run with
// a message when the X-ray library lacks what an element needs.
void FLUSET();
// PHOTO of the shells model: the top photon is absorbed by the shell drawn; the photo-electron
// replaces it on the stack and the X-rays are pushed above it.
void PHOTSH();
