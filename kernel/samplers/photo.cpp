// PHOTO: photoelectric absorption of the top photon in the K shell of the medium: a
// photo-electron, optionally one K fluorescence X-ray, and the rest of the binding energy
// deposited on the spot (event code 4).
#include "kernel.h"
#include "samplers/fluor.h"
#include "samplers/photoel.h"
#include <algorithm>
#include <cmath>

namespace {
inline void event(int32_t IARG) {
    if (EPCONT.IAUSON[IARG + 1] != 0) AUSGAB(IARG);
}
} // namespace

void PHOTO() {
    if (FLUOR.IFLUOR == IFLUOR_SHELLS) {
        PHOTSH();
        return;
    }
    static double PEIG;
    // BR selects the fluorescence line; it keeps its value from the line choice to the
    // creation of the X-ray, both made under the same test of the region's KEDGEZ.
    static float BR, EELEC;
    const int32_t MEDIUM = USEFUL.MEDIUM;
    int32_t N = STACK.NSTK;

    PEIG = STACK.E[N];
    if (PEIG <= PHOTIN.EBINDA[MEDIUM]) {
        // At or below the binding energy: absorbed whole, on the spot.
        EPCONT.DEPE = PEIG;
        USEFUL.IPHKIL = 1;
        goto deposit;
    }

    // Fluorescence line. BKR1 is the probability of any K X-ray, BKR2..BKR4 the cumulative
    // thresholds of K-alpha-1, K-alpha-2, K-beta-1; the rest is K-beta-2.
    if (EDGE.KEDGEZ[STACK.IR[N]] == 0) {
        EPCONT.EEND = 0.0f;
    } else {
        BR = RNDM();
        if (BR > EDGE.BKR1[MEDIUM])
            EPCONT.EEND = 0.0f;
        else if (BR < EDGE.BKR2[MEDIUM])
            EPCONT.EEND = EDGE.EALPHA1[MEDIUM];
        else if (BR < EDGE.BKR3[MEDIUM])
            EPCONT.EEND = EDGE.EALPHA2[MEDIUM];
        else if (BR < EDGE.BKR4[MEDIUM])
            EPCONT.EEND = EDGE.EBETA1[MEDIUM];
        else
            EPCONT.EEND = EDGE.EBETA2[MEDIUM];
    }
    // Binding energy less the X-ray, in single precision, deposited on the spot.
    EPCONT.DEPE = float(double(PHOTIN.EBINDA[MEDIUM]) - EPCONT.EEND);
    STACK.E[N] = EPCONT.DEPE;
    USEFUL.IPHKIL = 0;

deposit:
    event(4);
    if (USEFUL.IPHKIL == 1) {
        // No product: the zero-energy photon is dropped by photon transport.
        STACK.E[N] = 0.0;
        return;
    }

    // Photo-electron, total energy, in the photon's direction unless its angle is sampled.
    STACK.IQ[N] = -1;
    STACK.E[N] = PEIG - PHOTIN.EBINDA[MEDIUM] + USEFUL.DRMASS;
    EELEC = float(STACK.E[N]);
    if (USERXT.IPEANG[STACK.IR[N]] == 1 && EELEC > BOUNDS.ECUT[STACK.IR[N]]) PHANGL(EELEC);

    // Fluorescence X-ray, isotropic, on top of the photo-electron.
    if (EDGE.KEDGEZ[STACK.IR[N]] != 0 && BR <= EDGE.BKR1[MEDIUM]) PHXRAY(EPCONT.EEND);
}
