// BREMS: one bremsstrahlung photon radiated by the electron or positron on top of the stack,
// its energy sampled from the screened Bethe-Heitler cross section of the current medium.
#include "kernel.h"
#include <cmath>

// The photon energy k = BR * E0 (E0 the lepton's total energy) is sampled from the screened
// Bethe-Heitler spectrum (H. W. Koch and J. W. Motz, Rev. Mod. Phys. 31 (1959) 920, formula
// 3BS; screening functions of H. A. Bethe and W. Heitler as fitted by J. C. Butcher and
// H. Messel, Nucl. Phys. 20 (1960) 15):
//   dsigma/dBR ~ (4/3)(1/BR - 1) A(delta) + BR B(delta),
// decomposed into two branches with the weights ALPHI: the (1/BR - 1) term, sampled octave by
// octave down to the photon threshold AP, with the screening rejection of case 1 (A/A(0));
// and the 2 BR term, sampled as the larger of two uniform numbers, with case 2 (B/B(0)). From
// 50 MeV the Coulomb-corrected cases 4 and 5 apply. The screening variable is
// delta = DELCM * BR / ESE (MeV^-1 times MeV, dimensionless).
void BREMS() {
    // 1/(2 ln 2): probability of the flat half of an octave in the (1/BR - 1) branch.
    static const float AI2LN2 = 0.7213475f;
    static double PEIE, PESG, PESE;
    static float EIE, ABREMS, P, H, BR, ESG, ESE, DEL, DELTA, REJF, RNSCRN;
    static int32_t LVX, LVL0, LVL, IDISTR;
    static float ZTARG, TTEIE, TTESE, ESEDEI, Y2MAX, RJARG1, RJARG2, RJARG3, REJMIN, REJMID, REJMAX, REJTOP,
        Y2TST, REJTST, RTEST;

    const int32_t MED = USEFUL.MEDIUM;
    const float AP = THRESH.AP[MED];

    // Step 1: the lepton's energy; the photon takes the new top slot.
    PEIE = STACK.E[STACK.NSTK];
    EIE = float(PEIE);
    PUSHCK();
    STACK.NSTK = STACK.NSTK + 1;

    // Step 2: energy range (50 MeV: where the Coulomb correction enters the parameters).
    if (EIE < 50.0f) {
        LVX = 1;
        LVL0 = 0;
    } else {
        LVX = 2;
        LVL0 = 3;
    }

    // Step 3: number of whole halvings from EIE down to AP; 1.44269 = 1/ln 2.
    ABREMS = float(int32_t(double(1.44269f) * ::log(double(EIE) / double(AP))));

branch_choice: // step 4
    if ((double(ABREMS) * double(BREMPR.ALPHI[MED][LVX]) + 0.5) * double(RNDM()) <= 0.5) {
        // The 2 BR branch: the larger of two uniform numbers has density 2 BR.
        const float r2 = RNDM();
        const float r3 = RNDM();
        BR = r2 > r3 ? r2 : r3;
        LVL = LVL0 + 2;
        goto photon_energy;
    }

    // Step 5: the (1/BR - 1) branch. One of the ABREMS octaves (2^-(IDISTR+1), 2^-IDISTR]
    // is chosen uniformly; within it BR/P has density 1 on [0, 1/2] and (1 - x)/x on
    // [1/2, 1], so that the octaves together give 1/BR - 1.
    IDISTR = int32_t(double(ABREMS) * double(RNDM()));
    P = BREMPR.HALFPW[IDISTR + 1];
    LVL = LVL0 + 1;
    if (RNDM() < AI2LN2) {
        BR = float(0.5 * double(RNDM()));
    } else {
        float r7;
        do {
            r7 = RNDM();
            const float r8 = RNDM();
            const float r9 = RNDM();
            H = r8 > r9 ? r8 : r9;
            BR = float(1.0 - 0.5 * double(H));
        } while (!(double(r7) <= 0.5 / double(BR)));
    }
    BR = float(double(BR) * double(P));

photon_energy: // step 6
    ESG = float(double(EIE) * double(BR));
    if (ESG < AP) goto branch_choice;

    // Step 7: the lepton keeps the rest, in double precision.
    PESG = double(ESG);
    PESE = PEIE - PESG;
    ESE = float(PESE);
    if (ESE < USEFUL.RMASS) goto branch_choice;

    // Step 8: beyond DELPOS the screened cross section is not positive.
    DEL = float(double(BR) / double(ESE));
    if (DEL >= BREMPR.DELPOS[MED][LVX]) goto branch_choice;

    // Step 9: screening rejection function of case LVL, normalised to 1 at delta = 0.
    DELTA = float(double(BREMPR.DELCM[MED]) * double(DEL));
    if (DELTA < 1.0f) {
        REJF = float(double(BREMPR.DL1[MED][LVL]) +
                     double(DELTA) *
                         (double(BREMPR.DL2[MED][LVL]) + double(DELTA) * double(BREMPR.DL3[MED][LVL])));
    } else {
        REJF = float(double(BREMPR.DL4[MED][LVL]) +
                     double(BREMPR.DL5[MED][LVL]) * ::log(double(DELTA) + double(BREMPR.DL6[MED][LVL])));
    }

    // Step 10.
    RNSCRN = RNDM();
    if (RNSCRN > REJF) goto branch_choice;

    // Step 11: photon polar angle.
    if (BREMPR.IBRFLG == 0) {
        // The characteristic angle m/E0 (rad).
        UPHIOT.THETA = float(double(USEFUL.RMASS) / double(EIE));
    } else if (BREMPR.IBRFLG == 1) {
        // Angular distribution of Koch and Motz (1959), formula 2BS, in y = E0 theta / m:
        // y^2 is sampled from 1/(1 + y^2)^2 on [0, (pi E0/m)^2] and accepted with REJ(y^2).
        ZTARG = BREMPR.ZPARM[MED];
        TTEIE = float(double(EIE) / double(USEFUL.RMASS));
        TTESE = float(double(ESE) / double(USEFUL.RMASS));
        ESEDEI = float(double(TTESE) / double(TTEIE));
        Y2MAX = float((double(UPHIOT.PI) * double(TTEIE)) * (double(UPHIOT.PI) * double(TTEIE)));
        RJARG1 = float(1.0 + double(ESEDEI) * double(ESEDEI));
        RJARG2 = float(3.0 * double(RJARG1) - 2.0 * double(ESEDEI));
        {
            const double q = (1.0 - double(ESEDEI)) / (2.0 * double(TTEIE) * double(ESEDEI));
            RJARG3 = float(q * q);
        }
        auto REJ = [](double y) {
            const double s = (1.0 + y) * (1.0 + y);
            return (4.0 * double(ESEDEI) * y / s - double(RJARG1)) *
                       (::log(double(RJARG3) + double(ZTARG) / s) + 4.0) +
                   double(RJARG2);
        };
        REJMIN = float(REJ(0.0));
        REJMID = float(REJ(1.0));
        REJMAX = float(REJ(double(Y2MAX)));
        REJTOP = REJMIN;
        if (REJMID > REJTOP) REJTOP = REJMID;
        if (REJMAX > REJTOP) REJTOP = REJMAX;
        do {
            const float r = RNDM();
            Y2TST = float(double(r) / (1.0 - double(r) + 1.0 / double(Y2MAX)));
            REJTST = float(REJ(double(Y2TST)));
            RTEST = RNDM();
        } while (!(double(RTEST) <= double(REJTST) / double(REJTOP)));
        UPHIOT.THETA = float(::sqrt(double(Y2TST)) / double(TTEIE));
    }
    // Other values of IBRFLG set no angle: THETA keeps its last value.

    // Step 12: the photon in the top slot is turned away from the lepton's direction.
    UPHI(1, 3);

    // Step 13: the lower energy on top; equal energies put the photon on top.
    const int32_t N = STACK.NSTK;
    if (ESG <= ESE) {
        STACK.IQ[N] = 0;
        STACK.E[N] = PESG;
        STACK.E[N - 1] = PESE;
    } else {
        STACK.IQ[N] = STACK.IQ[N - 1];
        STACK.E[N] = PESE;
        STACK.IQ[N - 1] = 0;
        STACK.E[N - 1] = PESG;
        float t = STACK.U[N];
        STACK.U[N] = STACK.U[N - 1];
        STACK.U[N - 1] = t;
        t = STACK.V[N];
        STACK.V[N] = STACK.V[N - 1];
        STACK.V[N - 1] = t;
        t = STACK.W[N];
        STACK.W[N] = STACK.W[N - 1];
        STACK.W[N - 1] = t;
    }
}
