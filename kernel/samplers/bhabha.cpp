// BHABHA: one Bhabha scattering of the positron on top of the stack with an atomic electron
// at rest; the particle with the smaller kinetic energy goes on top.
#include "kernel.h"
#include "samplers/leptwo.h"
#include <cmath>

// The electron's share BR of the kinetic energy T is sampled from the Bhabha cross section
// (H. J. Bhabha, Proc. R. Soc. A 154 (1936) 195), per unit BR, with y = 1/(tau + 2), tau = T/m:
//   dsigma/dBR ~ 1/(beta^2 BR^2) - B1/BR + B2 - B3 BR + B4 BR^2,
//   B1 = 2 - y^2, B2 = (1 - 2y)(3 + y^2), B4 = (1 - 2y)^3, B3 = B4 + (1 - 2y)^2,
// on [EP0, 1], EP0 = AEKIN/T: 1/BR is drawn uniformly and the polynomial accepted by
// rejection. The rejection function REJF2 = EP0C (1/beta^2 - BR (B1 - BR (...))) is not
// bounded by 1 at low energies (1/beta^2 is 5.9 at 50 keV): compared with a bare uniform
// number it would accept nearly every BR. The polynomial in BR is not negative on [0, 1], so
// REJF2 <= EP0C/beta^2 = GMAX, and the uniform number is scaled by GMAX so that the accepted
// BR follow the Bhabha cross section. The angles follow from two-body kinematics with the
// target at rest.
void BHABHA() {
    static double PEIP, PEKIN;
    static float EKIN, T0, E0, E02, YY, BETAI2, EP0, EP0C, GMAX, Y2, YP, YP2, B1, B2, B3, B4, BR, REJF2;

    const int32_t MED = USEFUL.MEDIUM;
    const float RMASS = USEFUL.RMASS;
    const double DRMASS = USEFUL.DRMASS;

    // Step 1.
    PEIP = STACK.E[STACK.NSTK];
    PEKIN = PEIP - DRMASS;
    EKIN = float(PEKIN);

    // Step 2: coefficients of the rejection polynomial.
    T0 = float(double(EKIN) / double(RMASS));
    E0 = float(double(T0) + 1.0);
    YY = float(1.0 / (double(T0) + 2.0));
    E02 = float(double(E0) * double(E0));
    BETAI2 = float(double(E02) / (double(E02) - 1.0));
    EP0 = float(double(THRESH.AEKIN[MED]) / double(EKIN));
    EP0C = float(1.0 - double(EP0));
    Y2 = float(double(YY) * double(YY));
    YP = float(1.0 - 2.0 * double(YY));
    YP2 = float(double(YP) * double(YP));
    B4 = float(double(YP) * double(YP) * double(YP)); // YP cubed, one rounding
    B3 = float(double(B4) + double(YP2));
    B2 = float(double(YP) * (3.0 + double(Y2)));
    B1 = float(2.0 - double(Y2));
    GMAX = float(double(EP0C) * double(BETAI2));

    // A positron whose single-precision kinetic energy is not above AEKIN (its double energy
    // may be) leaves no range for BR: REJF2 would be 0 and no sample could be accepted. The
    // interaction is void: the stack is left as it is.
    if (EP0C <= 0.0f) return;

sample: // step 3: 1/BR uniform between 1 and 1/EP0
    BR = float(double(EP0) / (1.0 - double(EP0C) * double(RNDM())));

    // Step 4.
    {
        const float r2 = RNDM();
        REJF2 = float(
            double(EP0C) *
            (double(BETAI2) -
             double(BR) * (double(B1) -
                           double(BR) * (double(B2) - double(BR) * (double(B3) - double(BR) * double(B4))))));
        if (double(r2) * double(GMAX) > double(REJF2)) goto sample;
    }

    // Step 5: charges. The new slot NSTK + 1 takes the particle with the smaller share.
    PUSHCK();
    if (BR < 0.5f) {
        STACK.IQ[STACK.NSTK + 1] = -1;
    } else {
        STACK.IQ[STACK.NSTK] = -1;
        STACK.IQ[STACK.NSTK + 1] = 1;
        BR = float(1.0 - double(BR));
    }
    if (BR < 0.0f) BR = 0.0f;

    // Steps 6 to 8: energies and directions of the two (leptwo.h).
    LEPTWO(PEIP, PEKIN, EKIN, BR, DRMASS);
}
