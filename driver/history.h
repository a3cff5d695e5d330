// The history loop and the results that slabdet and cyldet share: the run state before the
// first history, the 50 batches of histories with the Gaussian broadening and the
// pulse-height histogram, and the result sections of the listing and of vordata.out (the run
// values they read are in blocks/rundat.h, the batch statistics in score/batchstat.h).
#pragma once

#include "driver/blocks/progblocks.h"
#include "driver/blocks/rundat.h"
#include "driver/score/batchstat.h"

#include <cstdint>
#include <string>

// Run state before the first history: counters, accumulators and spectra cleared, the
// debug limits, AVKE, direction (0, 0, 1), weight 1, NPERB, and the generator of RUNOPT
// (the congruential one from IXX = IXXST = 17847465 unless a seed was given). Needs RUNDAT.EI, IQI, NCASE, XI, YI, ZI, IRI set and HATCH run (DRMASS).
void RUNINI();

// The 50 batches of NPERB histories; afterwards TOTKE = NCOUNT * AVKE. While standard
// error is a terminal one line there shows the progress (not in the listing).
void BATCHS(Broaden RULE);

// The pulse-height histogram of the whole run: weighted counts of the histories run, per bin
// (exact integers when every history has weight 1).
double PHRUN(int32_t n);
// True when the histories of the run carry weights other than 1 (a point source).
bool WEIGHTED();

// Result sections after the last batch, in the order of the listing:
// "Results for" (IQI 0, 1, -1) followed by the energy record of vordata.out, written
// list-directed when VORFMT is null, else with that record format;
void RESFOR(const char* VORFMT);
// the generator records: the counter-based generator's name and seed, and the numbers drawn;
void RESGEN();
// the peak and total efficiencies (and, when the congruential generator has gone round its
// period, the warning that the errors are underestimated);
void RESEFF();
// the pulse-height distribution with its column header HEADER, on unit 6 as
// "(G10.4,G15.5,G15.5)" and on unit 10 with the record format FMT10;
void RESPHD(const char* HEADER, const char* FMT10);
// the crossing spectra;
void RESSPC();
// the energy and event-count summaries;
void RESTAL();
// after the program's records: the particles that left through the entrance and the back
// face, per incident particle (charged sources only).
void RESFAC();
// The name of partial sum peak K of a cascade: its lines joined by "+" ("1+3").
std::string PSNAME(int32_t K);
