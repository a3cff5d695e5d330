// AUSGAB of the detector programs: adds every event to the energy and event-count tallies,
// sums the detector energy of the history, records particles entering detector regions in
// the crossing spectra, and writes the debug lines of the first histories.
#include "driver/score/ausgab.h"

#include "driver/score/detectors.h"
#include "driver/blocks/rundat.h"
#include "driver/blocks/progblocks.h"
#include "io/fio.h"
#include "kernel.h"

namespace {
// Entry into a detector region during the previous step: score the energy at the start of
// the first step inside (kinetic energy for charged particles). The bin index is formed in
// double and range-tested before it is converted, so a huge or negative quotient never
// becomes an index. Rare (once per entry), so kept out of the line of the per-step work.
[[gnu::noinline, gnu::cold]] void score_entry(int32_t NP, int32_t IQ, double DPWT) {
    double q;
    double* SP;
    if (IQ == 0) {
        q = STACK.E[NP] / TOTALS.DELTAE + 1.0;
        SP = TOTALS.SPG;
    } else {
        q = (STACK.E[NP] - USEFUL.RMASS) / TOTALS.DELTAE + 1.0;
        SP = IQ == -1 ? TOTALS.SPE : TOTALS.SPP;
    }
    if (q >= 1.0 && q < NBINS + 1.0) {
        const int32_t IE = static_cast<int32_t>(q);
        SP[IE] += DPWT;
    }
}

// A particle discarded beyond the entrance or the back face has left the detector through
// it: its energy (kinetic for electrons and positrons) into the face's spectrum of its kind,
// and its number and energy into the face's sums of its kind, of all and, with the tag of an
// incident particle, of the primaries.
[[gnu::noinline, gnu::cold]] void score_exit(int32_t NP, int32_t IQ, int32_t IRL, double DPWT) {
    Faces& F = FACES;
    const int f = IRL == F.IRFACE[0] ? 0 : 1;
    const int k = IQ + 1 == 0 ? 1 : (IQ == 0 ? 0 : 2); // photon 0, electron 1, positron 2
    const double T = IQ == 0 ? STACK.E[NP] : STACK.E[NP] - USEFUL.RMASS;
    const double q = T / TOTALS.DELTAE + 1.0;
    if (q >= 1.0 && q < NBINS + 1.0) F.SP[f][k][static_cast<int32_t>(q)] += DPWT;
    const int g = k == 0 ? FGPHOT : (k == 1 ? FGELEC : FGPOSI);
    F.CNT[f][g] += DPWT;
    F.ENG[f][g] += DPWT * T;
    F.CNT[f][FGALL] += DPWT;
    F.ENG[f][FGALL] += DPWT * T;
    if (F.PRIM && STACK.ITAG[NP] == 1) {
        F.CNT[f][FGPRIM] += DPWT;
        F.ENG[f][FGPRIM] += DPWT * T;
    }
}

// After an interaction of a charged particle: the products lose the tag of the incident
// particle. After bremsstrahlung the photon, after Moller scattering the electron of lower
// energy (the one of higher energy goes on as the primary), after Bhabha scattering the
// electron, after annihilation both photons. The products are the top two entries.
[[gnu::noinline]] void retag(int32_t IARG) {
    Stack& S = STACK;
    const int32_t a = S.NSTK, b = S.NSTK - 1;
    if (b < 1) return;
    if (IARG == 9) {
        const int32_t lo = S.E[a] <= S.E[b] ? a : b;
        S.ITAG[lo] = 0;
        return;
    }
    const int32_t drop = IARG == 11 ? -1 : 0; // the charge of the products that are not primaries
    for (int32_t i : {a, b})
        if (S.IQ[i] == drop) S.ITAG[i] = 0;
}

// The debug line of one event (first histories only), out of the line of the per-step work.
[[gnu::noinline, gnu::cold]] void debug_line(int32_t NP, int32_t IQ, int32_t IRL, int32_t IARG) {
    fio::write(6, "(7G15.7,3I5)", STACK.E[NP], STACK.X[NP], STACK.Y[NP], STACK.Z[NP], STACK.U[NP], STACK.V[NP],
               STACK.W[NP], IQ, IRL, IARG);
    LINES.NLINES += 1;
}
} // namespace

void driver::AUSGAB(int32_t IARG) {
    // Codes above 4 come only with a charged source, to retag the products.
    if (__builtin_expect(IARG > 4, 0)) {
        retag(IARG);
        return;
    }
    const int32_t NP = STACK.NSTK;
    const int32_t IRL = STACK.IR[NP];
    const double DPWT = STACK.WT[NP];
    const int32_t IQ = STACK.IQ[NP];

    // Tallies by charge row (IQ + 2), region and event code (IARG + 1); only codes 0 to 4
    // are switched on, which is what the tally arrays hold.
    ETALY1.EDEPTB[IQ + 2][IRL][IARG + 1] += EPCONT.DEPE * DPWT;
    NTALY1.NEVTB[IQ + 2][IRL][IARG + 1] += 1;

    // The detectors of the run description, each its own set of regions.
    if (DETSUM.N != 0) detectors::deposit(IRL, EPCONT.DEPE);

    // In the detector: the region's medium is DETMED (or the region is one of the detector
    // volumes).
    if (TOTALS.DETREG[IRL]) {
        // The detector energy is summed without the weight (every weight is 1 here).
        TOTALS.EDET += EPCONT.DEPE;
        if (IRL != EPCONT.IROLD && IARG == 0) score_entry(NP, IQ, DPWT);
    } else if (IARG == 3 && (IRL == FACES.IRFACE[0] || IRL == FACES.IRFACE[1])) {
        score_exit(NP, IQ, IRL, DPWT);
    }

    // Debug line: the first NLIST + 1 histories, at most NWRITE + 1 lines in the whole run.
    if (LINES.NCOUNT <= LINES.NLIST && LINES.NLINES <= LINES.NWRITE) debug_line(NP, IQ, IRL, IARG);
}
