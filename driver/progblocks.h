// The program blocks that slabdet and cyldet share: TOTALS (the history's detector energy
// and the batch's crossing spectra) and LINES (the debug-print limits and counters).
#pragma once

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
};
extern Totals TOTALS;

// LINES: limits and counters of the debug print of particle records.
struct Lines {
    int32_t NWRITE; // a debug line is written only while NLINES <= NWRITE (15)
    int32_t NLIST;  // ... and only while NCOUNT <= NLIST (10)
    int32_t NCOUNT; // histories completed so far
    int32_t NLINES; // debug lines written so far
};
extern Lines LINES;
