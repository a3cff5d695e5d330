// MOLLER: one Moller scattering of the electron on top of the stack with an atomic electron
// at rest; the knock-on electron (the lower energy) goes on top.
#include "kernel.h"
#include "samplers/leptwo.h"
#include <cmath>

// The knock-on's share BR of the kinetic energy T is sampled from the Moller cross section
// (C. Moller, Ann. Phys. 14 (1932) 531), per unit BR, with tau = T/m:
//   dsigma/dBR ~ (1/beta^2)[1/BR^2 + 1/(1-BR)^2 + (tau/(tau+1))^2 - ((2tau+1)/(tau+1)^2)/(BR(1-BR))]
// on [EP0, 1/2], EP0 = AEKIN/T: 1/BR is drawn uniformly and the rest accepted by rejection.
// The rejection function REJF4 = G1 (1 + G2 BR^2 + R (R - G3)) is not bounded by 1 (G1 is
// 1/beta^2 times (1 - 2 EP0), and the bracket reaches 1 + 1.25 G2 at BR = 1/2): compared with
// a bare uniform number it would accept nearly every BR and give a plain 1/BR^2 spectrum.
// The uniform number is therefore scaled by GMAX = G1 (1 + 1.25 G2), the largest value of
// REJF4 on [EP0, 1/2], so that the accepted BR follow the Moller cross section.
// The angles follow from two-body kinematics with the target at rest (leptwo.h).
void MOLLER() {
    static double PEIE, PEKIN;
    static float EIE, EKIN, T0, E0, E02, EXTRAE, BETAI2, EP0, G1, G2, G3, GMAX, BR, R, REJF4;

    const int32_t MED = USEFUL.MEDIUM;
    const float RMASS = USEFUL.RMASS;
    const double DRMASS = USEFUL.DRMASS;

    // Step 1.
    PEIE = STACK.E[STACK.NSTK];
    EIE = float(PEIE);
    PEKIN = PEIE - DRMASS;
    EKIN = float(PEKIN);

    // Step 2: coefficients of the rejection function.
    T0 = float(double(EKIN) / double(RMASS));
    E0 = float(double(T0) + 1.0);
    EXTRAE = float(double(EIE) - double(THRESH.THKNOC[MED]));
    E02 = float(double(E0) * double(E0));
    BETAI2 = float(double(E02) / (double(E02) - 1.0));
    EP0 = float(double(THRESH.AEKIN[MED]) / double(EKIN));
    G1 = float((1.0 - 2.0 * double(EP0)) * double(BETAI2));
    G2 = float(double(T0) * double(T0) / double(E02));
    G3 = float((2.0 * double(T0) + 1.0) / double(E02));
    // At BR = 1/2, R = 1 and 1 - G3 = G2: the bracket of REJF4 is 1 + 1.25 G2, its largest value.
    GMAX = float(double(G1) * (1.0 + 1.25 * double(G2)));

    // An electron whose energy lies above THKNOC only in double precision has no room for a
    // knock-on above AEKIN in single precision (G1 <= 0: nothing can be accepted). The
    // interaction is void: the stack is left as it is.
    if (G1 <= 0.0f) return;

sample: // step 3: 1/BR uniform between 2 and 1/EP0 (EKIN - EXTRAE = 2 AEKIN)
    BR = float(double(THRESH.AEKIN[MED]) / (double(EKIN) - double(EXTRAE) * double(RNDM())));

    // Step 4.
    R = float(double(BR) / (1.0 - double(BR)));
    {
        const float r2 = RNDM();
        REJF4 = float(double(G1) *
                      (1.0 + double(G2) * double(BR) * double(BR) + double(R) * (double(R) - double(G3))));
        if (double(r2) * double(GMAX) > double(REJF4)) goto sample;
    }

    // Step 5: the knock-on electron takes the new slot NSTK + 1; steps 5 to 7, the energies
    // and directions of the two, and the knock-on on top (leptwo.h).
    PUSHCK();
    STACK.IQ[STACK.NSTK + 1] = -1;
    LEPTWO(PEIE, PEKIN, EKIN, BR, DRMASS);
}
