// PHOTO: photoelectric absorption of the top photon in the K shell of the medium: a
// photo-electron, optionally one K fluorescence X-ray, and the rest of the binding energy
// deposited on the spot (event code 4).
#include "kernel.h"
#include "samplers/fluor.h"
#include <algorithm>
#include <cmath>

namespace {
inline void event(int32_t IARG) {
    if (EPCONT.IAUSON[IARG + 1] != 0) AUSGAB(IARG);
}
} // namespace

// The photo-electron's direction about the photon's (top of the stack), of total energy EELEC.
void PHANGL(float EELEC) {
    static float BETA, GAMMA, ALPHA, RATIO, RNPHT, FKAPPA, XI, SINTH2, RNPHT2;
    static float COSE; // cosine of the photo-electron's polar angle
    const float RMASS = USEFUL.RMASS;
    // Sauter's K-shell angular distribution (F. Sauter, Ann. Phys. 11 (1931) 454), sampled
    // in XI = 1/(1 - BETA*cos): XI and the cosine from an approximate inversion of its
    // leading factor, then rejection on the remaining factor.
    BETA = float(::sqrt((double(EELEC) - RMASS) * (double(EELEC) + RMASS)) / EELEC);
    GAMMA = float(double(EELEC) / RMASS);
    ALPHA = float(0.5 * GAMMA - 0.5 + 1.0 / GAMMA);
    RATIO = float(double(BETA) / ALPHA);
sample_angle:
    RNPHT = float(2.0 * RNDM() - 1.0);
    if (RATIO <= 0.2f) {
        FKAPPA = float(RNPHT + 0.5 * RATIO * (1.0 - RNPHT) * (1.0 + RNPHT));
        COSE = float((double(BETA) + FKAPPA) / (1.0 + double(BETA) * FKAPPA));
        XI = float(1.0 / (1.0 - double(BETA) * COSE));
    } else {
        XI = float(double(GAMMA) * GAMMA *
                   (1.0 + ALPHA * (::sqrt(1.0 + RATIO * (2.0 * RNPHT + RATIO)) - 1.0)));
        COSE = float((1.0 - 1.0 / XI) / BETA);
    }
    SINTH2 = float(std::max(0.0, (1.0 - COSE) * (1.0 + double(COSE))));
    RNPHT2 = RNDM();
    if (RNPHT2 > 0.5 * (1.0 + GAMMA) * SINTH2 * XI / GAMMA) goto sample_angle;
    UPHIOT.COSTH = COSE;
    UPHIOT.SINTH = float(::sqrt(double(SINTH2)));
    UPHI(2, 1);
}

// An X-ray of energy E (MeV) pushed on top of the stack, isotropic, from the point of the
// particle below it.
void PHXRAY(double E) {
    static float RNISO;
    PUSHCK();
    STACK.NSTK = STACK.NSTK + 1;
    const int32_t N = STACK.NSTK;
    STACK.E[N] = E;
    STACK.IQ[N] = 0;
    RNISO = RNDM();
    UPHIOT.COSTH = float(2.0 * RNISO - 1.0);
    UPHIOT.SINTH = float(::sqrt(std::max(0.0, 1.0 - double(UPHIOT.COSTH) * UPHIOT.COSTH)));
    // Turning the z axis by a uniform cosine and azimuth gives an isotropic direction.
    STACK.U[N] = 0.0f;
    STACK.V[N] = 0.0f;
    STACK.W[N] = 1.0f;
    UPHI(2, 1);
    INHERIT(N);
}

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
