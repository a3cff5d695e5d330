// PAIR: conversion of the top photon into an electron-positron pair in the field of a
// nucleus of the current medium; the two leptons replace it on the stack.
#include "kernel.h"
#include <algorithm>
#include <cmath>

// Energy sharing: the screened Bethe-Heitler cross section (H. W. Koch, J. W. Motz, Rev. Mod.
// Phys. 31 (1959) 920, formula 3D-1003), with u the smaller lepton's share of k (0..1/2):
//     dsigma/du ~ (2/3) C(delta) + (4/3) (1/2 - u)^2 A(delta),
// sampled as the mixture of a flat part (probability BPAR) and a (1/2 - u)^2 part (the largest
// of three uniform numbers), each with its screening rejection function REJF <= 1
// (Butcher and Messel, Nucl. Phys. 20 (1960) 15). delta = DELCM / (k u (1 - u)), DELCM =
// 136 m exp<ln Z^-1/3> in MeV. Below 50 MeV sampling cases 1 and 3, from 50 MeV cases 4 and
// 6, which include the Coulomb correction (Davies, Bethe, Maximon, Phys. Rev. 93 (1954) 788).
namespace {
// The lepton ICHRG of the pair takes the angle in UPHIOT: the first is turned in place in
// slot NSTK at a sampled azimuth, the second goes on top (slot NSTK + 1) at the opposite
// azimuth about the photon's direction.
inline void PAIRTN(int32_t ICHRG) {
    if (ICHRG == 1) {
        UPHI(2, 1);
    } else {
        STACK.NSTK = STACK.NSTK + 1;
        UPHIOT.SINTH = -UPHIOT.SINTH;
        UPHI(3, 2);
    }
}
} // namespace

void PAIR() {
    static double PEIG, PESE1, PESE2;
    static float EIG, BR, DEL, DELTA, REJF, RNSCRN, ESE2, ESE, PSE, RNNO34;
    static int32_t LVX, LVL0, LVL, ICHRG;
    static float ZTARG, TTEIG, TTESE, ESEDEI, ESEDER, XIMIN, XIMID, XITRY, YA, GALPHA, GBETA, REJMIN, REJMID,
        REJTOP, XITST, REJTST, RTEST;
    const int32_t M = USEFUL.MEDIUM;
    const float RMASS = USEFUL.RMASS;

    PEIG = STACK.E[STACK.NSTK];
    EIG = float(PEIG);
    if (EIG <= 2.1f) {
        // Close to threshold: no sampling, the second lepton gets its rest energy only.
        ESE2 = float(USEFUL.DRMASS);
        goto share;
    }
    if (EIG < 50.0f) {
        LVX = 1;
        LVL0 = 0;
    } else {
        LVX = 2;
        LVL0 = 3;
    }

sample_share:
    {
        const float r1 = RNDM();
        const float r2 = RNDM();
        if (r2 < BREMPR.BPAR[M][LVX]) {
            LVL = LVL0 + 3;
            BR = float(0.5 * r1); // flat on (0, 1/2)
        } else {
            LVL = LVL0 + 1;
            const float r3 = RNDM();
            const float r4 = RNDM();
            BR = float(0.5 * (1.0 - std::max(r1, std::max(r3, r4)))); // (1/2 - u)^2 on (0, 1/2)
        }
    }
    if (double(EIG) * BR < RMASS) goto sample_share; // second lepton below its rest energy
    DEL = float(1.0 / (double(EIG) * BR * (1.0 - BR)));
    if (DEL >= BREMPR.DELPOS[M][LVX]) goto sample_share; // screening function would be negative
    DELTA = float(double(BREMPR.DELCM[M]) * DEL);
    if (DELTA < 1.0f)
        REJF = float(BREMPR.DL1[M][LVL] + DELTA * (double(BREMPR.DL2[M][LVL]) + DELTA * double(BREMPR.DL3[M][LVL])));
    else
        REJF = float(BREMPR.DL4[M][LVL] +
                     BREMPR.DL5[M][LVL] * ::log(double(DELTA) + double(BREMPR.DL6[M][LVL])));
    RNSCRN = RNDM();
    if (RNSCRN > REJF) goto sample_share;
    ESE2 = float(double(BR) * EIG);

share:
    // First lepton in the photon's slot, second above it; BR <= 1/2 keeps the smaller on top.
    PESE2 = ESE2;
    PESE1 = PEIG - ESE2;
    STACK.E[STACK.NSTK] = PESE1;
    PUSHCK();
    STACK.E[STACK.NSTK + 1] = PESE2;

    // Directions.
    if (BREMPR.IPRFLG != 1 && BREMPR.IPRFLG != 2) {
        // Fixed angle: both leptons at the polar angle m/k, opposite azimuths.
        UPHIOT.THETA = float(double(RMASS) / EIG);
        UPHI(1, 1);
        STACK.NSTK = STACK.NSTK + 1;
        UPHIOT.SINTH = -UPHIOT.SINTH;
        UPHI(3, 2);
    } else if (BREMPR.IPRFLG == 1 || EIG < 4.14f) {
        // Leading term of the lepton angular distribution, ~ 1/(E - p cos)^2 in the lepton's
        // total energy E and momentum p (J. W. Motz, H. A. Olsen, H. W. Koch, Rev. Mod. Phys. 41
        // (1969) 581), sampled by inversion: cos = (E x + p)/(p x + E), x uniform on [-1, 1].
        for (ICHRG = 1; ICHRG <= 2; ++ICHRG) {
            ESE = ICHRG == 1 ? float(PESE1) : ESE2;
            PSE = float(::sqrt(std::max(0.0, (double(ESE) - RMASS) * (double(ESE) + RMASS))));
            const float x = float(1.0 - 2.0 * RNDM());
            UPHIOT.SINTH = float(RMASS * ::sqrt(std::max(0.0, 1.0 - double(x) * x)) / (ESE + double(PSE) * x));
            UPHIOT.COSTH = float((double(ESE) * x + PSE) / (double(PSE) * x + ESE));
            PAIRTN(ICHRG);
        }
    } else {
        // Screened small-angle distribution of each lepton (Motz, Olsen and Koch, as above) in
        // the reduced variable xi = 1/(1 + (E theta/m)^2), sampled by rejection under a bound
        // 1.02 times the larger of the function's values at XIMIN and near its maximum.
        ZTARG = BREMPR.ZPARM[M];
        TTEIG = float(double(EIG) / RMASS);
        for (ICHRG = 1; ICHRG <= 2; ++ICHRG) {
            ESE = ICHRG == 1 ? float(PESE1) : ESE2;
            TTESE = float(double(ESE) / RMASS);
            ESEDEI = float(double(TTESE) / (double(TTEIG) - TTESE));
            ESEDER = float(1.0 / ESEDEI);
            XIMIN = float(1.0 / (1.0 + (3.141593f * double(TTESE)) * (3.141593f * double(TTESE))));
            const double S = double(ESEDEI) + ESEDER;
            const double QR = (1.0 + ESEDEI) * (1.0 + double(ESEDER)) / (2.0 * TTEIG);
            const double Q = QR * QR;
            auto REJ = [&](double xi) {
                return (3.0 * S + 2.0) -
                       4.0 * (S + 1.0 - 4.0 * (xi - 0.5) * (xi - 0.5)) * (1.0 + 0.25 * ::log(xi * xi * ZTARG + Q));
            };
            REJMIN = float(REJ(XIMIN));
            YA = float((2.0 / TTEIG) * (2.0 / TTEIG));
            XITRY = float(std::max(std::max(0.01, double(XIMIN)), std::min(0.5, ::sqrt(double(YA) / ZTARG))));
            GALPHA = float(1.0 + 0.25 * ::log(double(XITRY) * XITRY * ZTARG + YA));
            GBETA = float(0.5 * ZTARG * XITRY / (double(XITRY) * XITRY * ZTARG + YA));
            GALPHA = float(GALPHA - double(GBETA) * (XITRY - 0.5));
            const double X = GALPHA / (3.0 * GBETA);
            if (GALPHA >= 0.0f)
                XIMID = float((0.5 - X) + ::sqrt(X * X + 0.25));
            else
                XIMID = float((0.5 - X) - ::sqrt(X * X + 0.25));
            XIMID = float(std::max(std::max(0.01, double(XIMIN)), std::min(0.5, double(XIMID))));
            REJMID = float(REJ(XIMID));
            REJTOP = float(1.02f * double(std::max(REJMIN, REJMID)));
            do {
                XITST = RNDM();
                REJTST = float(REJ(XITST));
                RTEST = RNDM();
                UPHIOT.THETA = float(::sqrt(1.0 / XITST - 1.0) / TTESE);
            } while (RTEST > double(REJTST) / REJTOP || UPHIOT.THETA >= UPHIOT.PI);
            // This angle mode, which no detector program switches on, takes the library's
            // sine and cosine.
            UPHIOT.SINTH = float(::sin(double(UPHIOT.THETA)));
            UPHIOT.COSTH = float(::cos(double(UPHIOT.THETA)));
            PAIRTN(ICHRG);
        }
    }

    // Charges: either lepton is the positron with probability 1/2.
    RNNO34 = RNDM();
    if (RNNO34 <= 0.5f) {
        STACK.IQ[STACK.NSTK] = 1;
        STACK.IQ[STACK.NSTK - 1] = -1;
    } else {
        STACK.IQ[STACK.NSTK] = -1;
        STACK.IQ[STACK.NSTK - 1] = 1;
    }
}
