// The kernel's shared state blocks: the particle stack, step control, region settings,
// constants, thresholds, rotation angles and sine table, generator state, path-length fit,
// user step and variance-reduction controls, K-edge data and the tallies.
//
// Every block is a struct with one global instance carrying the block's name; routines read
// and write the fields directly. "real" is float, "double" is double, "integer" is int32_t.
// Arrays are 1-based: each is declared one element larger and element 0 is never used, so
// an index reads as in the algorithms (STACK.E[STACK.NSTK]).
// Index order of multi-dimensional arrays: as the algorithms write them, except that a
// medium index always comes first (the table Q(interval, medium) is Q[medium][interval],
// an element value (medium, element) is [medium][element]).
#pragma once

#include "state/capacity.h"
#include "data/media.h"
#include <cstdint>

// STACK: the particle stack. Entry NSTK is the particle being transported.
struct Stack {
    double E[MXSTK + 1];                    // total energy, MeV
    float X[MXSTK + 1], Y[MXSTK + 1], Z[MXSTK + 1]; // position, cm
    float U[MXSTK + 1], V[MXSTK + 1], W[MXSTK + 1]; // direction cosines
    float DNEAR[MXSTK + 1];                 // lower bound of the distance to any boundary, cm
    float WT[MXSTK + 1];                    // statistical weight
    int32_t IQ[MXSTK + 1];                  // charge: -1 electron, 0 photon, +1 positron
    int32_t IR[MXSTK + 1];                  // region
    int32_t ITAG[MXSTK + 1];                // tag word inherited by every product
    int32_t ITAGI;                          // tag of each incident particle
    int32_t NSTK;                           // top entry; 0 = empty
};
extern Stack STACK;

// EPCONT: step control, shared with HOWFAR and AUSGAB.
struct Epcont {
    double DEPE;     // energy deposited by the current event, MeV
    float DSTEP;     // distance to the next discrete interaction, cm
    float PSTEP;     // curved path length requested
    float USTEP;     // straight-line length requested; HOWFAR shortens it
    float APSTEP;    // curved path length taken
    float ASTEP;     // straight-line length taken
    float DENSF;     // region density / nominal density of its medium
    float ESTART;    // electron total energy at the start of the step, MeV
    float EEND;      // electron total energy at the end of the step (fluorescence energy in PHOTO)
    float EKE;       // kinetic energy of the current electron
    float ELKE;      // ln EKE
    float BETASQ;    // (v/c)^2
    float GLE;       // ln of the photon energy
    float SCLEN;     // multiple-scattering characteristic length, cm
    int32_t IDROP;   // discard request
    int32_t IROLD;   // region in which the last step was taken
    int32_t IRNEW;   // region entered at the end of the step
    int32_t IAUSON[25 + 1]; // AUSGAB is called for code k only when IAUSON[k+1] != 0
};
extern Epcont EPCONT;

// BOUNDS: per-region cut-offs (total energies, MeV) and the vacuum step.
struct Bounds {
    float ECUT[MXREG + 1];
    float PCUT[MXREG + 1];
    float VACSTP;
};
extern Bounds BOUNDS;

// MISC: units, length unit, per-region medium, density and Rayleigh switch.
struct Misc {
    int32_t KDATA;  // unit of the cross-section data file
    int32_t KECHO;  // unit of HATCH's echo
    float DUNIT;    // length unit in cm; -n: radiation length of medium n
    int32_t NNOSCT; // electron steps without multiple-scattering deflection
    int32_t MEDREG[MXREG + 1];
    float RHOREG[MXREG + 1];
    int32_t IRAYRG[MXREG + 1];
};
extern Misc MISC;

// USEFUL: constants and the current medium.
struct Useful {
    double DZERO;
    double DRMASS; // electron rest energy, double (RMASS widened by HATCH)
    double DRMAS2; // twice the rest energy
    float RMASS;   // electron rest energy, MeV
    int32_t MEDIUM;
    int32_t MEDPRV;
    int32_t IPHKIL;
};
extern Useful USEFUL;

// THRESH: thresholds, per medium where dimensioned.
struct Thresh {
    float RMASS2; // pair threshold, MeV
    float RMASSQ; // rest energy squared, MeV^2
    float AP[MXMED + 1];
    float AE[MXMED + 1];
    float UP[MXMED + 1];
    float UE[MXMED + 1];
    float AEKIN[MXMED + 1];
    float THKNOC[MXMED + 1];
};
extern Thresh THRESH;

// RANDOM: the generator state.
struct Random {
    int32_t IXX;
};
extern Random RANDOM;

// UPHIOT: angles handed to the rotation routine.
struct Uphiot {
    float THETA, SINTH, COSTH, SINPH, COSPH;
    float PI, TWOPI, FIVPI2;
};
extern Uphiot UPHIOT;

// UPHIIN: the sine table, sin x = SNTAB1(L) x + SNTAB0(L), L = int(SNLOC1 x + SNLOC0).
struct Uphiin {
    float SNLOC0, SNLOC1;
    float SNTAB0[MXSIN + 1];
    float SNTAB1[MXSIN + 1];
};
extern Uphiin UPHIIN;

// PATHCM: path-length correction fit (fixed data).
struct Pathcm {
    float PTHI0, PTHI1;
    float PTHA[6 + 1], PTHB[6 + 1], PTHC[6 + 1];
    int32_t NPTH;
};
extern Pathcm PATHCM;

// USERSC: user controls of electron stepping.
struct Usersc {
    float SMAXG;
    float SMAXR[MXREG + 1];
    float TMXFAC[MXREG + 1];
    float ERNGRJ[MXREG + 1];
    int32_t ISTPSW;
};
extern Usersc USERSC;

// ESTOPT: choice of the electron-step algorithm and its extra step limit. The defaults
// (classic, no energy-loss limit) leave the electron transport exactly as it always was.
constexpr int32_t ESALG_CLASSIC = 0; // straight chord, path-length correction, Moliere at the end
constexpr int32_t ESALG_HINGE = 1;   // random hinge, single scattering for short steps
constexpr int32_t ESALG_MIXED = 2;   // random hinge, hard collisions one by one, soft ones lumped
struct Estopt {
    int32_t IESALG; // ESALG_CLASSIC, ESALG_HINGE or ESALG_MIXED
    float ESTEPE;   // largest fractional energy loss per step (of the kinetic energy); 0 = none
    float OMGSS;    // hinge: below this OMEGA0 a step's deflection is sampled collision by collision
    int32_t IMOTT;  // hinge, mixed: 1 = single scatterings with the Mott spin factor, 0 = screened Rutherford
    float HARD = 2.0f;   // mixed: mean number of hard collisions a step (sets the cut-off angle)
    float SSMIX = 10.0f; // mixed: steps of at most this many collisions are taken collision by collision
    int32_t SOFTK = 1;   // mixed: soft deflection from the heat kernel (1) or Fisher's distribution (0)
    float GMAX = 0.0f;   // mixed: largest 1 - <cos theta> of a step's deflection (0 = no such limit)
    int32_t MELOSS = 1;  // mixed: energy loss at the stopping power of mid-path (1) or as the hinge's (0); 2: the hinge's too (for comparisons)
    int32_t MPOS = 1;    // mixed: each hard collision at its own point of the path (1: in steps with a soft part, 2: in every step) or all at the hinge (0)
};
extern Estopt ESTOPT;

// USERVR: exponential-transform parameter of photon paths (0 = off).
struct Uservr {
    float XFORMC;
};
extern Uservr USERVR;

// EDGE: K-shell fluorescence. KEDGEZ per region, the line data per medium.
struct Edge {
    int32_t KEDGEZ[MXREG + 1];
    float EALPHA1[MXMED + 1], EALPHA2[MXMED + 1], EBETA1[MXMED + 1], EBETA2[MXMED + 1];
    float BKR1[MXMED + 1], BKR2[MXMED + 1], BKR3[MXMED + 1], BKR4[MXMED + 1];
};
extern Edge EDGE;

// USERXT: per region, 1 = sample the photo-electron direction about the photon direction;
// any other value (the default 0) = the photo-electron keeps the photon's direction.
struct Userxt {
    int32_t IPEANG[MXREG + 1];
};
extern Userxt USERXT;

// ETALY1 / NTALY1: energy and event-count tallies (charge row IQ+2, region, code IARG+1);
// row 4 is all particles, formed when the summary is printed. Event counts are 64-bit:
// a 32-bit count overflows in runs of 10^7 histories.
struct Etaly1 {
    double EDEPTB[4 + 1][MXREG + 1][5 + 1];
};
extern Etaly1 ETALY1;
struct Ntaly1 {
    int64_t NEVTB[4 + 1][MXREG + 1][5 + 1];
};
extern Ntaly1 NTALY1;

// RUNCNT: counts of the whole run that the kernel's routines keep. The program clears them
// with its other sums at the start of the run (and of each piece of a parallel run, whose
// counts it folds).
struct Runcnt {
    int64_t IERUST; // steps the geometry gave as negative (below -1E-4 cm)
};
extern Runcnt RUNCNT;
// Stops the run when N negative steps are more than a run may have (1000): the geometry
// is then wrong.
void IERCHK(int64_t N);
