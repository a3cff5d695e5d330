// The per-medium tables filled from the cross-section data file by HATCH and read-only
// afterwards (except the splitting controls), and the one lookup rule of every energy table.
// Tables Q(interval, medium) are declared [MXMED + 1][intervals + 1] and indexed [m][L].
#pragma once

#include "state/capacity.h"
#include <cstdint>

// MEDIA: per-medium scalars and counts.
struct Media {
    float RLC[MXMED + 1];    // radiation length, cm
    float RLCUSR[MXMED + 1]; // radiation length in the run's length unit
    float RHO[MXMED + 1];    // nominal density, g/cm3
    int32_t MSGE[MXMED + 1];
    int32_t MGE[MXMED + 1]; // photon intervals filled
    int32_t MSEKE[MXMED + 1];
    int32_t MEKE[MXMED + 1]; // electron intervals filled
    int32_t MLEKE[MXMED + 1];
    int32_t MCMFP[MXMED + 1];
    int32_t MRANGE[MXMED + 1];
    int32_t IRAYMD[MXMED + 1]; // Rayleigh option requested for the medium
    int32_t NMED;              // media of the run
};
extern Media MEDIA;

// MEDIAC: medium names, 24 characters each, blank-padded; MEDNAM[m][1..24].
struct Mediac {
    char MEDNAM[MXMED + 1][24 + 1];
};
extern Mediac MEDIAC;

// ELECIN: electron and positron tables, in ln(kinetic energy / MeV).
struct Elecin {
    float EKE0[MXMED + 1], EKE1[MXMED + 1];
    float XR0[MXMED + 1];
    float TEFF0[MXMED + 1];
    float BLCC[MXMED + 1];
    float XCC[MXMED + 1];
    float ESIG0[MXMED + 1][MXEKE + 1], ESIG1[MXMED + 1][MXEKE + 1];
    float PSIG0[MXMED + 1][MXEKE + 1], PSIG1[MXMED + 1][MXEKE + 1];
    float EDEDX0[MXMED + 1][MXEKE + 1], EDEDX1[MXMED + 1][MXEKE + 1];
    float PDEDX0[MXMED + 1][MXEKE + 1], PDEDX1[MXMED + 1][MXEKE + 1];
    float EBR10[MXMED + 1][MXEKE + 1], EBR11[MXMED + 1][MXEKE + 1];
    float PBR10[MXMED + 1][MXEKE + 1], PBR11[MXMED + 1][MXEKE + 1];
    float PBR20[MXMED + 1][MXEKE + 1], PBR21[MXMED + 1][MXEKE + 1];
    float TMXS0[MXMED + 1][MXEKE + 1], TMXS1[MXMED + 1][MXEKE + 1];
    int32_t MFLAG1[MXMED + 1], MFLAG2[MXMED + 1], MFLAG3[MXMED + 1];
};
extern Elecin ELECIN;

// PHOTIN: photon tables, in ln(photon energy / MeV); Rayleigh table in a uniform number.
struct Photin {
    float EBINDA[MXMED + 1];
    float GE0[MXMED + 1], GE1[MXMED + 1];
    float GMFP0[MXMED + 1][MXGE + 1], GMFP1[MXMED + 1][MXGE + 1];
    float GBR10[MXMED + 1][MXGE + 1], GBR11[MXMED + 1][MXGE + 1];
    float GBR20[MXMED + 1][MXGE + 1], GBR21[MXMED + 1][MXGE + 1];
    float RCO0[MXMED + 1], RCO1[MXMED + 1];
    float RSCT0[MXMED + 1][MXRNE + 1], RSCT1[MXMED + 1][MXRNE + 1];
    float COHE0[MXMED + 1][MXGE + 1], COHE1[MXMED + 1][MXGE + 1];
    int32_t NGR[MXMED + 1];
};
extern Photin PHOTIN;

// BREMPR: composition, bremsstrahlung and pair sampler parameters, splitting controls.
// DL1..DL6[m][case], case 1..6; ALPHI, BPAR, DELPOS[m][j], j = 1 below 50 MeV, 2 from 50 MeV;
// element values [m][element]; ELSYM[m][element][1..2].
struct Brempr {
    float DL1[MXMED + 1][6 + 1], DL2[MXMED + 1][6 + 1], DL3[MXMED + 1][6 + 1];
    float DL4[MXMED + 1][6 + 1], DL5[MXMED + 1][6 + 1], DL6[MXMED + 1][6 + 1];
    float ALPHI[MXMED + 1][2 + 1], BPAR[MXMED + 1][2 + 1], DELPOS[MXMED + 1][2 + 1];
    char ELSYM[MXMED + 1][MXEL + 1][2 + 1];
    float AELEM[MXMED + 1][MXEL + 1];
    float PZ[MXMED + 1][MXEL + 1];
    float ZELEM[MXMED + 1][MXEL + 1];
    float RHOZ[MXMED + 1][MXEL + 1];
    float HALFPW[50 + 1];
    float DELCM[MXMED + 1];
    int32_t NE[MXMED + 1];
    float ZPARM[MXMED + 1];
    int32_t IBRFLG;
    int32_t IPRFLG;
    int32_t ISPLIT;
    int32_t NBRSPL;
    float WTBRSP;
};
extern Brempr BREMPR;

// The lookup rule of every table: interval L = integer part (truncation) of A1*x + A0,
// value = Q1(L)*x + Q0(L). No search, no branch, no bounds test (HATCH has checked that
// the energies a run can reach map inside the tables). The tables and x are single
// precision; each expression is evaluated in double and the value rounded once to single.
inline int32_t LOCATE(float A0, float A1, float x) {
    return static_cast<int32_t>(double(A1) * double(x) + double(A0));
}
inline float LOOKUP(const float* Q0, const float* Q1, int32_t L, float x) {
    return float(double(Q1[L]) * double(x) + double(Q0[L]));
}
