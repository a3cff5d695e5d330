// COMPT: one Compton scattering of the top photon on a free electron at rest; the scattered
// photon and the recoil electron replace it on the stack, the lower energy on top.
#include "kernel.h"
#include <algorithm>
#include <cmath>

// The energy of the scattered photon, k' = BR*k, is sampled from the Klein-Nishina cross
// section (O. Klein, Y. Nishina, Z. Phys. 52 (1929) 853):
//     dsigma/dBR ~ (1/BR + BR) * (1 - BR*sin^2(theta)/(1 + BR^2)),  BR in [1/(1+2k/m), 1],
// written as the sum of the two shapes 1/BR (weight ALPH1 = ln(1+2k/m)) and BR (weight
// ALPH2 = (k/m)(2k/m+2)/(2k/m+1)^2), each sampled directly, times the rejection factor
// REJF3 <= 1 (H. Kahn's method; see also Butcher and Messel, Nucl. Phys. 20 (1960) 15).
// Two-body kinematics: cos(theta) = 1 - m(1-BR)/k' for the photon, and for the electron
// cos(theta_e) = (E_e + k')(1-BR)/p_e with E_e = k - k' + m (all energies MeV).
void COMPT() {
    static double PEIG, PESG, PESE;
    static float EIG, EGP, BR0I, ALPH1, ALPH2, SUMALP, BR, BRP, ESG, A1MIBR, TEMP, REJF3, ESE, PSQ;
    const float RMASS = USEFUL.RMASS;

    PEIG = STACK.E[STACK.NSTK];
    EIG = float(PEIG);
    EGP = float(double(EIG) / RMASS);                        // photon energy in units of m
    BR0I = float(2.0 * EGP + 1.0);                          // 1 / (smallest BR), backscatter
    ALPH1 = float(::log(double(BR0I)));
    ALPH2 = float(double(EGP) * (double(BR0I) + 1.0) / (double(BR0I) * BR0I));
    SUMALP = float(double(ALPH1) + ALPH2);

sample_ratio:
    if (double(SUMALP) * RNDM() <= ALPH1) {
        // 1/BR on [1/BR0I, 1].
        BR = float(::exp(double(ALPH1) * RNDM()) / BR0I);
    } else {
        // BR on [1/BR0I, 1]: a linear density, as the larger of two uniform numbers, mixed
        // with the flat part that the substitution BR = (1 + (BR0I-1)*BRP)/BR0I leaves.
        BRP = RNDM();
        if ((double(EGP) + 1.0) * RNDM() <= EGP) BRP = std::max(BRP, RNDM());
        BR = float((1.0 + (double(BR0I) - 1.0) * BRP) / BR0I);
    }
    ESG = float(double(BR) * EIG);
    A1MIBR = float(1.0 - BR);
    TEMP = float(double(RMASS) * A1MIBR / ESG); // 1 - cos(theta) of the photon
    // sin^2(theta) = (2 - TEMP)*TEMP; rounding may push it just below zero.
    UPHIOT.SINTH = float(std::max(0.0, (2.0 - TEMP) * double(TEMP)));
    REJF3 = float(1.0 - double(BR) * UPHIOT.SINTH / (1.0 + double(BR) * BR));
    if (RNDM() > REJF3) goto sample_ratio;

    // Photon: polar angle, energy; electron: the rest of the energy.
    UPHIOT.SINTH = float(::sqrt(double(UPHIOT.SINTH)));
    UPHIOT.COSTH = float(1.0 - TEMP);
    PESG = ESG;
    PESE = PEIG - PESG + USEFUL.DRMASS;
    ESE = float(PESE);
    UPHI(2, 1);
    PUSHCK();
    STACK.NSTK = STACK.NSTK + 1;

    // Electron: at the opposite azimuth (negative sine), turned from the incoming direction.
    PSQ = float(double(ESE) * ESE - THRESH.RMASSQ);
    if (PSQ <= 0.0f) {
        UPHIOT.COSTH = 0.0f;
        UPHIOT.SINTH = -1.0f;
    } else {
        UPHIOT.COSTH = float((double(ESE) + ESG) * A1MIBR / ::sqrt(double(PSQ)));
        UPHIOT.SINTH = float(-::sqrt(std::max(0.0, 1.0 - double(UPHIOT.COSTH) * UPHIOT.COSTH)));
    }
    UPHI(3, 2);

    // The lower energy on top; equal energies put the electron on top.
    const int32_t N = STACK.NSTK;
    if (ESE <= ESG) {
        STACK.IQ[N] = -1;
        STACK.E[N] = PESE;
        STACK.E[N - 1] = PESG;
    } else {
        STACK.IQ[N] = 0;
        STACK.E[N] = PESG;
        STACK.IQ[N - 1] = -1;
        STACK.E[N - 1] = PESE;
        std::swap(STACK.U[N], STACK.U[N - 1]);
        std::swap(STACK.V[N], STACK.V[N - 1]);
        std::swap(STACK.W[N], STACK.W[N - 1]);
    }
}
