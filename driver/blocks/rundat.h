// The run values that the history loop, the sources, the scoring and the results share: the
// main routine's values (RUNDAT), the per-batch tables (BATCH), the particles leaving through
// the detector's faces (FACES), the program's broadening threshold, and the energies that
// follow from RUNDAT.
#pragma once

#include "driver/blocks/progblocks.h"

#include <cstdint>

// RUNDAT: the main routine's values for the history loop and the results.
struct Rundat {
    float EI;       // total energy of each incident particle, MeV
    int32_t NCASE;  // histories requested (the counts are scaled by it)
    int32_t IQI;    // charge: -1 electron, 0 photon, +1 positron, 2 neutral pion
    double ISOURC;  // exactly 2.0: isotropic source; otherwise along +z
    double RESOL;   // relative FWHM at 0.662 MeV, percent (slabdet holds it single, widened here)
    double EMAXPH;  // upper energy of the pulse-height listing, MeV (slabdet: single, widened)
    float XI, YI, ZI; // start point, cm
    float UI, VI, WI; // start direction
    float WTI;      // weight of each incident particle (1)
    int32_t IRI;    // start region
    int32_t NREG;   // regions of the geometry (tallies)
    int32_t NPERB;  // histories per batch, NCASE/50
    double AVKE;    // available kinetic energy per incident particle, EI + IQI * DRMASS
    double TOTKE;   // NCOUNT * AVKE after the last history
    int32_t IXXST;  // generator seed at the start (congruential generator)
    int32_t IXXEND; // generator state after the last history (congruential generator)
    // Weighted counts of the batch in the full-energy peak and with any energy in the
    // detector, summed in double: exact for any batch size the programs accept.
    double PKCNT;
    double TOTCNT;
};
extern Rundat RUNDAT;

// BATCH: the pulse-height histogram of the current batch and the per-batch tables
// (static, allocated once: 4 x 10000 x 50 floats), [bin][batch].
struct Batch {
    double PH[NBINS + 1]; // summed in double: exact counts for any batch size
    float PHPB[NBINS + 1][NBATCH + 1];
    float SPGPB[NBINS + 1][NBATCH + 1];
    float SPEPB[NBINS + 1][NBATCH + 1];
    float SPPPB[NBINS + 1][NBATCH + 1];
    float PKPB[NBATCH + 1];
    float TOTPB[NBATCH + 1];
    // The full-energy count (deposit >= 0.999 EI before broadening) and the window count
    // (broadened deposit within 3 sigma of EI) of the current batch, and their fractions
    // per history of each batch.
    double FECNT;
    double WNCNT;
    float FEPB[NBATCH + 1];
    float WNPB[NBATCH + 1];
};
extern Batch BATCH;

// FACES: the particles that leave the detector through its entrance face (into the discard
// region in front, IRFACE[0]) and through its back face (the region behind, IRFACE[1]), as
// the discard events there see them: energy spectra by particle kind, and the number and the
// energy that leave, for the primaries (the incident particles themselves, followed when the
// source is charged), for each kind and for all together, batch by batch.
enum { FGPRIM = 0, FGPHOT = 1, FGELEC = 2, FGPOSI = 3, FGALL = 4, NFGRP = 5 };
struct Faces {
    int32_t IRFACE[2]; // the regions beyond the entrance and the back face (0: the program has none)
    bool PRIM;         // the primaries are followed: a charged source (tag 1 on the incident particle)
    // Live sums of the current batch (or piece), weighted: particles by face, kind (photon,
    // electron, positron) and bin of their energy (kinetic for electrons and positrons), and
    // the number and energy (the same) that leave by face and group.
    double SP[2][3][NBINS + 1];
    double CNT[2][NFGRP];
    double ENG[2][NFGRP];
    // The run: the per-history batch values of the spectra summed over the batches (sum and sum
    // of squares, as BSTAT sums them), and the batch values of the numbers and energies.
    long double SPS1[2][3][NBINS + 1];
    long double SPS2[2][3][NBINS + 1];
    float CNTPB[2][NFGRP][NBATCH + 1];
    float ENGPB[2][NFGRP][NBATCH + 1];
};
extern Faces FACES;

// The energy above which (or from which) a history's detector energy is broadened.
enum class Broaden {
    FromTenthKeV, // slabdet: EDET >= 0.0001 MeV
    AboveOneKeV,  // cyldet: EDET > 0.001 MeV
};

// E0, the energy a history brings in and the full-energy and window efficiencies refer to: EI
// for photons, EI - m for electrons, EI + m for positrons (AVKE for charged particles).
double FULLE();
// The kinetic energy T0 of an incident particle: EI - m for electrons and positrons, else EI.
double FACET0();
