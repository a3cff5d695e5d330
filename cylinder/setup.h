// The set-up of cyldet, step by step (main calls CYSETP; the tests call the steps).
#pragma once

#include <cstdint>

namespace cylinder {

// CYLIN: the run parameters as read.
struct Cylin {
    double PARAM[65 + 1]; // the 65 numbers of vaskcylind.dat, 1-based
};
extern Cylin CYLIN;

void CYOPEN(); // open units 6, 8, 12, 15 and 10
void CYREAD(); // read the 65 run parameters (exactly 65 finite numbers, or the run stops)
void CYCHEK(); // range checks of the run parameters (fatal message, exit status 1)
void CYHOLD(); // hold the parameters: TOTALS, RUNDAT
void CYREGS(); // counts, region media, K-edge marking (no cut-offs: HATCH sets them)
void CYPLAN(); // the 9 z-planes and their listing
void CYCYLS(); // the 5 cylinder radii and their listing
// The cell a particle entering the outer cylinder at (X, Y, Z) by face FACE is in.
int32_t CYLOCA(float X, float Y, float Z, float U, float V, float W, int32_t FACE);
void CYSOUR(); // the source of the options against the outer cylinder (and its listing)
void CYSETP(); // the whole set-up in order, HATCH and the listings included

} // namespace cylinder
