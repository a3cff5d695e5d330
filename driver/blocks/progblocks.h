// The program blocks that slabdet and cyldet share: TOTALS (the history's detector energy
// and the batch's crossing spectra) and LINES (the debug-print limits and counters).
#pragma once

#include "state/capacity.h"

#include <cstdint>

constexpr int32_t NBINS = 10000; // bins of the pulse-height histogram and of the crossing spectra
constexpr int32_t NBATCH = 50;   // batches of a run

// TOTALS: per-history and per-batch scoring.
struct Totals {
    double EDET;        // energy deposited in detector regions by the current history, MeV
    float DELTAE;       // bin width, MeV
    // Crossing spectra of the current batch, summed in double so that no count is lost
    // however many particles a batch has (a single sum stops counting at 2^24).
    double SPG[NBINS + 1]; // photon crossing spectrum of the current batch
    double SPE[NBINS + 1]; // electron crossing spectrum
    double SPP[NBINS + 1]; // positron crossing spectrum
    float DETMED;       // detector medium index (a region is in the detector when its medium equals it)
    // Whether each region is in the detector: the regions of medium DETMED (DETMRK), or for a
    // program whose detectors are volumes (DETMED 0) the regions its set-up names.
    bool DETREG[MXREG + 1];
};
extern Totals TOTALS;

// Whether medium index MED is the detector medium. DETMED is held as a real, as the run
// parameter was read; the set-up accepts only the integers 1 to 12 for it, which a float holds
// exactly, and a medium index converted to float is exact too, so this equality is exact and
// is the one test of detector membership (scoring and K-edge marking).
inline bool INDET(int32_t MED) { return static_cast<float>(MED) == TOTALS.DETMED; }

// DETREG of regions 1..NREG from the detector medium (nothing when DETMED is 0).
void DETMRK(int32_t NREG);

// LINES: limits and counters of the debug print of particle records.
struct Lines {
    int32_t NWRITE; // a debug line is written only while NLINES <= NWRITE (15)
    int32_t NLIST;  // ... and only while NCOUNT <= NLIST (10)
    int32_t NCOUNT; // histories completed so far
    int32_t NLINES; // debug lines written so far
};
extern Lines LINES;
