// PHANGL and PHXRAY: the photo-electron's direction and an X-ray of a photoabsorption, for
// the K-shell model (PHOTO) and the shells model (PHOTSH).
#include "samplers/photoel.h"

#include "kernel.h"
#include <algorithm>
#include <cmath>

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

