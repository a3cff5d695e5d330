// Several detectors in one run, for any program of the shared layer: at set-up a program
// says which of its regions belong to which named detector (each with its own resolution
// and threshold) and which logic joins them; per history the module sums each detector's
// deposit, broadens it with the detector's resolution, applies the threshold and evaluates
// the logic on the broadened pulse heights:
//  - veto A by B...: A counted only where no vetoing detector fired (Compton suppression);
//  - coincidence A, B: both fired (the spectrum of each in coincidence, the coincidence rate);
//  - addback D1..Dn: the sum of the pulse heights of the detectors that fired.
// Every spectrum (per detector and derived) has its full-energy, window and total counts per
// batch, in the run's list of sums (folded across workers and ranks in piece order); the
// results are new records after the program's own (listing, results.json, spectrum.csv). An
// optional list-mode file (HDF5) holds every history with a deposit. Without a detector
// nothing here runs and the programs keep their digits.
#pragma once

#include "driver/blocks/rundat.h"
#include "state/blocks.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The resolution model of a detector.
enum { DRES_RUN = 0, DRES_RESOL = 1, DRES_FWHM = 2 };

// A detector as the run description gives it.
struct Detector {
    std::string NAME;
    std::vector<int32_t> REGS;        // regions of the program's geometry whose deposits it sums
    std::string REGTXT;               // the regions in the program's own words, for the listing
    int32_t MODEL = DRES_RUN;         // DRES_RUN: the run's resolution; DRES_RESOL: RESOL; DRES_FWHM: FWHM
    double RESOL = 0.0;               // relative FWHM at 0.662 MeV, per cent (width growing as sqrt(E))
    double FWHM[3] = {0.0, 0.0, 0.0}; // FWHM(E) = sqrt(a + b E + c E^2), MeV
    double THRESH = 0.0;              // it fires when its pulse height is above this (MeV)
};

// The logic between detectors.
enum { LOGIC_VETO = 1, LOGIC_COINC = 2, LOGIC_ADDBACK = 3 };
struct Logic {
    int32_t KIND;
    std::string NAME;
    std::vector<int32_t> DETS; // detector indices, 0-based; veto: DETS[0] counted, the others veto it
};

// The detectors and the logic of the run (filled by the program's reading of its run
// description, before set_up).
struct Detcfg {
    std::vector<Detector> DET;
    std::vector<Logic> LOG;
    std::string LSTFIL; // --list-mode FILE.h5 (empty: none)
};
extern Detcfg DETCFG;

// The per-history sums of the module, read by the scoring routine at every deposit: OF[IR]
// is the detector (1..N) of region IR, 0 for none; E[d] the history's deposit in detector d
// (E[0] takes the deposits of the other regions and is never read).
struct Detsum {
    int32_t N;
    int32_t OF[MXREG + 1];
    double E[64];
};
extern Detsum DETSUM;
constexpr int32_t MAX_DETECTORS = 63;

namespace detectors {

// A deposit DE of region IR (the scoring routine, at every event).
inline void deposit(int32_t IR, double DE) {
    DETSUM.E[DETSUM.OF[IR]] += DE;
}

// True when the run has detectors or a list-mode file: the history loop then calls end_history.
bool active();

// After the program's set-up (the regions, media and source set): checks the detectors'
// regions against the geometry (NREG), lays out the spectra and opens the list-mode file on
// rank 0 (its attributes name the program PROG and hold its run parameters PARAM[1..NPARAM]).
// RULE is the program's broadening threshold. A fault stops the run (status 1).
void set_up(Broaden RULE, const char* PROG, const double* PARAM, int32_t NPARAM);

// The end of a history: EMAIN and PMAIN are the deposit and the pulse height of the
// program's own detector (the cells of the detector medium), EIN the energy the history
// brought in, WT its weight, IH its number in the run (1-based). Broadens each detector's
// deposit, applies the thresholds and the logic, scores the spectra, keeps the list-mode
// record and clears the detector deposits.
void end_history(double EMAIN, double PMAIN, double EIN, float WT, int64_t IH);

// The live sums of the detectors' spectra for the run's list of sums (driver/score/sums.cpp): each
// spectrum's bins (1..NBINS, with its batch table [bin][batch]) to SPECTRUM, each of its
// counters (with its batch table [batch]) to COUNT. Cleared, packed, folded and divided
// per batch there like the program's own sums.
void each_sum(const std::function<void(double*, float*)>& SPECTRUM,
              const std::function<void(double&, float*)>& COUNT);
// At a batch's end: the list-mode records of a serial run go to the file.
void end_batch();
// Appends the piece's list-mode records to OUT (after the run's own sums) and drops them here.
void pack_records(std::vector<unsigned char>& OUT);
// The list-mode records of the next piece in order, from P (where pack_records put them), to the file.
void fold_records(const unsigned char* P);
// After the last batch: the list-mode file completed and put in its place (rank 0).
void close_list_mode();

// The listing records of the detectors and the logic, after the program's own.
void write_listing();
// spectrum.csv: the columns of the detector spectra after the program's own (a header
// fragment starting with a comma) and their values in bin n, as the program's: the counts of
// the NRUN histories run (weighted sums to 7 digits when WEIGHTED) and their batch error.
std::string csv_header();
std::string csv_row(int32_t n, bool WEIGHTED, double NRUN);
// The highest pulse-height bin any detector spectrum scored (0 without detectors).
int32_t last_bin();
// The detectors and the logic in words (--describe); "" without detectors.
std::string in_words();

} // namespace detectors
