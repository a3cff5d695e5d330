// The set-up of slabdet, step by step (main calls SETUP; the tests call the steps).
#pragma once

#include <cstdint>

namespace slab {

// SLABIN: the run parameters as read and as held by the slab program.
struct Slabin {
    double PARAM[126 + 1]; // the 126 numbers of vaskslab.dat, 1-based
    double DIM[14 + 1];    // row and column widths and layer thicknesses, cm
};
extern Slabin SLABIN;

void SLOPEN();  // open units 6, 8, 12, 15 and 10
void SLREAD();  // read the 126 run parameters (exactly 126 finite numbers, or the run stops)
void SLCHEK();  // range checks of the run parameters (fatal message, exit status 1)
void SLHOLD();  // hold the parameters: TOTALS, RUNDAT, DIM
void SLREGS();  // counts, region media, cut-offs, K-edge marking
void SLPLAN();  // the 17 planes and their listing
// The cell a particle entering the box of the cells at (X, Y, Z) by face FACE is in.
int32_t SLLOCA(float X, float Y, float Z, float U, float V, float W, int32_t FACE);
void SLSOUR();  // the source of the options against the box of the cells (and its listing)
void SETUP();   // the whole set-up in order, HATCH and the listings included

} // namespace slab
