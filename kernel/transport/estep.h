// The arithmetic of one electron or positron step in a medium: energy indices, a new
// interaction distance, the step limits, the curved path of the step taken and the
// continuous energy loss, with the working values that ELECTR keeps between steps.
#pragma once

#include <cstdint>
#include <vector>

// Working values of the electron transport, kept from one step to the next (and, as every
// routine's working values, from one call to the next). Single precision unless marked.
struct Elwork {
    float EIE;     // total energy of the top particle, MeV (single copy of E(NSTK))
    int32_t IRL;   // region of the particle
    int32_t LELEC; // charge, -1 electron, +1 positron
    int32_t LELKE; // electron-table interval of the current kinetic energy
    float DEMFP;   // mean free paths still to go to the next discrete interaction
    float SIG0;    // total interaction coefficient at nominal density where DEMFP was drawn, 1/cm
    float SIG;     // SIG0 * DENSF, 1/cm
    float TMXS;    // largest multiple-scattering step, cm
    float TP;      // upper bound of TMXS from the medium, cm
    float DEDX;    // stopping power in the region, MeV/cm
    float RANGE;   // approximate distance to the region's cut-off energy, cm
    float USTEP0;  // USTEP as computed, before the geometry query
    float VSTP;    // chord in units of SCLEN (path-length correction variable)
    int32_t IPTH;  // interval of the path-length fit
    float PTH;     // path-length factor, curved path / chord
    float DE;      // energy lost along the step, MeV
};
extern Elwork ELWORK;

// EKE, ELKE and LELKE from EIE in the current medium.
void EINDEX();
// A new number of mean free paths DEMFP, the energy indices, and SIG0 at this energy.
void ENEWMF();
// DENSF, SIG, DSTEP, TMXS, DEDX, RANGE, BETASQ, SCLEN, PSTEP and USTEP for region IRL.
void ESTEPL();
// APSTEP from ASTEP (the curved path of the chord actually taken).
void EPATH();
// DE, DEPE, ESTART and EEND: the energy lost along the curved path APSTEP.
void ELOSS();
// The same for the mixed step, at the stopping power of the energy at the middle of the path
// (the midpoint rule: ELOSS's mean of the stopping powers at the start and at the energy the
// start's stopping power gives at mid-step loses too little on a long step where the stopping
// power rises, by a quarter of the fraction lost, 2 % at the data file's 8.3 % for a stopping
// power as 1/T; the midpoint, found in two passes, errs by its square). Above 1 MeV too.
void ELOSSM();

// Working values of the multiple-scattering sampler MSCAT (single precision).
struct Mswork {
    float VSTEFF;            // step at nominal density, cm
    float OMEGA0;            // mean number of single scatterings along the step
    float BLC;               // ln OMEGA0
    int32_t IB;              // piece of the B fit
    float B;                 // Moliere's B
    float XR;                // chi_c sqrt(B), rad
    float BI, BMD, BM1, BM2; // branch probabilities
    float ETA, THR, G2, G3;  // reduced angle and acceptance values
};
extern Mswork MSWORK;

// Working values of the random-hinge deflection.
struct Hswork {
    double SSMEAN; // mean number of single scatterings along the step
    int32_t NSS;   // single scatterings sampled
    double THC;    // mixed: cut-off angle of the last step, rad
    double GSOFT;  // mixed: mean 1 - cos(theta) of the soft deflection of the last step
};
extern Hswork HSWORK;
// The deflection at the hinge of a step of path APSTEP (at the energy ESTART, BETASQ): by
// MSCAT and UPHI(2, 1) when OMEGA0 reaches ESTOPT.OMGSS, otherwise collision by collision.
void HDEFL();
// The single scatterings of a step of MSWORK.OMEGA0 (set by HDEFL), applied to the top
// entry's direction.
void SSCAT();
// The deflection at the hinge of a mixed step of path APSTEP (at ESTART, BETASQ): the
// collisions above a cut-off angle one by one, the soft ones below it as one deflection with
// their exact mean of 1 - cos(theta); steps of few collisions by SSCAT.
void MDEFL();
// One deflection of a mixed step: the path from the step's start at which it happens (0 when
// every deflection sits at the hinge), its polar angle and its azimuth.
struct Mkick {
    double T, COSTH, SINTH, CPH, SPH;
};
// Samples the deflections of a mixed step of path APSTEP (at ESTART, BETASQ) as MDEFL does,
// in the same order of random numbers, without applying them; with POS, the soft deflection
// at a uniform point of the path and each hard collision at a uniform point of its own (one
// number each more), sorted along the path. Returns their number.
int32_t MKICKS(bool POS);
// The deflections MKICKS sampled last.
const std::vector<Mkick>& MKICKV();
// Applies deflection I of MKICKV() to the top entry's direction.
void MKTURN(int32_t I);
