// The history loop and the results shared by slabdet and cyldet: 50 batches of histories,
// Gaussian broadening of the detector energy, pulse-height histogram, peak and total counts,
// per-batch normalisation, batch statistics and the result sections.
#include "driver/history.h"

#include "driver/score/detectors.h"
#include "driver/blocks/runopt.h"
#include "driver/parallel/progress.h"
#include "driver/score/batchstat.h"
#include "driver/score/resolution.h"
#include "driver/source/source.h"
#include "driver/score/sums.h"
#include "driver/parallel/worksplit.h"
#include "io/fio.h"
#include "kernel.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

// The pulse-height histogram of the whole run (weighted counts, exact in double).
double g_phrun[NBINS + 1];

// Pulse-height or crossing-spectrum bin of an energy: n = integer part of (E/DELTAE + 1),
// formed in double and tested before the conversion; 0 when outside 1..10000.
inline int32_t bin_of(double q) { return (q >= 1.0 && q < NBINS + 1.0) ? static_cast<int32_t>(q) : 0; }

} // namespace

void RUNINI() {
    LINES.NCOUNT = 0;
    LINES.NLINES = 0;
    TOTALS.EDET = 0.0;
    live_sums::clear();
    for (int32_t n = 1; n <= NBINS; ++n) g_phrun[n] = 0.0;
    for (int f = 0; f < 2; ++f)
        for (int k = 0; k < 3; ++k)
            for (int32_t n = 0; n <= NBINS; ++n) FACES.SPS1[f][k][n] = FACES.SPS2[f][k][n] = 0.0L;
    // The incident particles carry tag 1; with a charged source the scoring routine sets the
    // tag of every product to 0 (after bremsstrahlung, Moller and Bhabha scattering and
    // annihilation), so that the primaries leaving the detector are known.
    FACES.PRIM = RUNDAT.IQI == -1 || RUNDAT.IQI == 1;
    STACK.ITAGI = 1;
    RUNDAT.AVKE = RUNDAT.EI + RUNDAT.IQI * USEFUL.DRMASS;
    RUNDAT.UI = 0.0f;
    RUNDAT.VI = 0.0f;
    RUNDAT.WI = 1.0f;
    RUNDAT.WTI = 1.0f;
    RNGSET(RUNOPT.GENERATOR, RUNOPT.SEED);
    RUNDAT.IXXST = RANDOM.IXX;
    RUNDAT.IXXEND = RUNDAT.IXXST;
    LINES.NLIST = 10;
    RUNDAT.NPERB = RUNDAT.NCASE / NBATCH;
    LINES.NWRITE = 15;
}

namespace {

// The loop's constants of the run, set by BATCHS.
struct Loopc {
    double EBMIN;  // broadening threshold, single-precision constant widened
    bool STRICT;   // cyldet: broaden above EBMIN; slabdet: from EBMIN
    double EFULL;  // the energy a history brings in: EI for photons, the kinetic energy of an
                   // electron, the kinetic energy and both annihilation quanta of a positron
    double SIGEI;  // sigma at EFULL (the window of the window efficiency)
};
Loopc g_loop;

// Broadening and scoring of a history with energy in the detector, weight WT: EFULL is the
// energy it brings in (the full-energy and window counts, SIGFULL the width there), EPEAK
// the total energy of its source particles (the peak count).
inline void SCORE(double EFULL, double SIGFULL, float WT, double EPEAK) {
    const double EDET = TOTALS.EDET;
    Rundat& R = RUNDAT;
    // The full-energy count: the deposit itself, before broadening.
    if (EDET >= double(0.999f) * EFULL) BATCH.FECNT += WT;
    if (g_loop.STRICT ? EDET > g_loop.EBMIN : EDET >= g_loop.EBMIN) {
        TOTALS.EDET = broaden(EDET, sigma_of(EDET));
    }
    const int32_t n = bin_of(TOTALS.EDET / TOTALS.DELTAE + 1.0);
    if (n != 0) BATCH.PH[n] += WT;
    if (TOTALS.EDET >= double(0.999f) * EPEAK) R.PKCNT += WT;
    // The window count: the broadened deposit within 3 sigma of the full energy (with no
    // resolution, the full-energy count).
    if (SIGFULL > 0.0 ? std::fabs(TOTALS.EDET - EFULL) <= 3.0 * SIGFULL : EDET >= double(0.999f) * EFULL)
        BATCH.WNCNT += WT;
    R.TOTCNT += WT;
}

// The debug line of a particle starting its shower (-1 in the event-code column).
inline void DEBUGI(float E, float X, float Y, float Z, float U, float V, float W, int32_t IR) {
    if (LINES.NCOUNT <= LINES.NLIST && LINES.NLINES <= LINES.NWRITE) {
        fio::write(6, "(7G15.7,3I5)", E, X, Y, Z, U, V, W, RUNDAT.IQI, IR, int32_t(-1));
        LINES.NLINES += 1;
    }
}

// One history of a source of the options: its particles, each showered in turn (their
// deposits add up in EDET), then the per-line counts on the deposit before broadening, and
// the scoring with the history's weight.
[[gnu::noinline]] void SRCHIS() {
    Rundat& R = RUNDAT;
    const Source& Q = SOURCE;
    Srcpar P[MXLINE];
    int32_t N;
    float WT;
    double EFULL;
    int32_t NEMIT;
    SRCEMT(P, N, WT, EFULL, NEMIT);
    R.WTI = WT;
    for (int32_t k = 0; k < N; ++k) {
        DEBUGI(P[k].E, P[k].X, P[k].Y, P[k].Z, P[k].U, P[k].V, P[k].W, P[k].IR);
        SHOWER(R.IQI, P[k].E, P[k].X, P[k].Y, P[k].Z, P[k].U, P[k].V, P[k].W, P[k].IR, WT);
        SRCCNT.ESRC += double(WT) * (double(P[k].E) + R.IQI * USEFUL.DRMASS);
    }
    const double EMAIN = TOTALS.EDET;
    if (TOTALS.EDET > 0.0) {
        if (!RUNOPT.SRC.LINEE.empty()) {
            const double EDET = TOTALS.EDET;
            double ESUM = 0.0;
            for (int32_t i = 1; i <= Q.NLINE; ++i) {
                ESUM += Q.E[i];
                if (EDET >= 0.999 * Q.E[i] && EDET <= 1.001 * Q.E[i]) SRCCNT.LNCNT[i] += WT;
            }
            if (RUNOPT.SRC.CASCAD && EDET >= 0.999 * ESUM && EDET <= 1.001 * ESUM) SRCCNT.LNCNT[Q.NLINE + 1] += WT;
            for (int32_t k = 1; k <= Q.NPSUM; ++k)
                if (EDET >= 0.999 * Q.PSE[k] && EDET <= 1.001 * Q.PSE[k]) SRCCNT.LNCNT[Q.NLINE + 1 + k] += WT;
        }
        // The energy the history brings in: the kinetic energy of electrons, and for positrons
        // their annihilation quanta too (as FULLE for one particle); EFULL is the lines' total.
        const double EIN = (R.IQI == -1 || R.IQI == 1) ? EFULL + NEMIT * R.IQI * USEFUL.DRMASS : EFULL;
        SCORE(EIN, sigma_of(EIN), WT, EFULL);
    }
    if (detectors::active()) {
        const double EIN = (R.IQI == -1 || R.IQI == 1) ? EFULL + NEMIT * R.IQI * USEFUL.DRMASS : EFULL;
        detectors::end_history(EMAIN, TOTALS.EDET, EIN, WT, int64_t(LINES.NCOUNT) + 1);
    }
    TOTALS.EDET = 0.0;
    LINES.NCOUNT += 1;
}

// One history: source direction, debug line, shower, broadening and scoring, next history.
// Every accumulator it adds to is a batch's (or, for the tallies, the run's) live sum.
inline void HISTRY() {
    if (SOURCE.ON) {
        SRCHIS();
        return;
    }
    Rundat& R = RUNDAT;
    // 1. Direction: isotropic by rejection from the cube, three fresh draws a trial;
    //    s = 0 (all three draws exactly 0.5) is rejected like s > 1.
    if (R.ISOURC == 2.0) ISODIR(R.UI, R.VI, R.WI);
    // 2. Debug line of the incident particle (-1 in the event-code column).
    DEBUGI(R.EI, R.XI, R.YI, R.ZI, R.UI, R.VI, R.WI, R.IRI);
    // 3. The shower.
    SHOWER(R.IQI, R.EI, R.XI, R.YI, R.ZI, R.UI, R.VI, R.WI, R.IRI, R.WTI);
    // 4. Broadening and scoring of a history with energy in the detector.
    const double EMAIN = TOTALS.EDET;
    if (TOTALS.EDET > 0.0) SCORE(g_loop.EFULL, g_loop.SIGEI, R.WTI, R.EI);
    if (detectors::active())
        detectors::end_history(EMAIN, TOTALS.EDET, g_loop.EFULL, R.WTI, int64_t(LINES.NCOUNT) + 1);
    // 5. Next history.
    TOTALS.EDET = 0.0;
    LINES.NCOUNT += 1;
}

// The live sums of one batch (the pulse-height histogram, the crossing spectra, the peak,
// total, full-energy, window and line counts) as fractions per history into the batch tables
// of batch IB, then cleared.
void BATEND(int32_t IB) {
    // The run's pulse-height histogram (counts of the histories run), before the batch's
    // sums become fractions.
    for (int32_t n = 1; n <= NBINS; ++n) g_phrun[n] += BATCH.PH[n];
    detectors::end_batch();
    live_sums::end_batch(IB, RUNDAT.NPERB);
}

// ---- The counter-based runs: batches cut into pieces --------------------------------------
//
// With the counter-based generator every history draws from its own stream, so the
// histories of a batch can run anywhere in any order. A batch is cut into pieces of at most
// PIECE_LEN histories (a fixed function of NPERB, never of the number of workers); each
// piece's sums start from zero and are added to the batch's and the run's sums in the order
// of the pieces, so the results are the same bytes however the pieces were shared out.

// Pieces per batch: enough that many workers have work and a slow one does not hold the
// others, few enough that passing the sums costs nothing against the histories.
constexpr int32_t PIECES_PER_BATCH = 20;
// ... and at least this many histories a piece (unless the batch is smaller).
constexpr int32_t PIECE_MIN = 64;

std::vector<Piece> g_pieces;
int32_t g_piece_len = 1;

// The run's and the batch's sums folded from the pieces (the coordinator's own, apart from
// the live sums that the histories of a piece add to), and the histories of the pieces whose
// sums have arrived (progress).
Sums g_fold;
int64_t g_arrived = 0;

// Runs piece k in this process and packs its sums into OUT.
void PRUN(int32_t k, std::vector<unsigned char>& OUT) {
    const Piece& P = g_pieces[k];
    live_sums::clear();
    const int64_t draws0 = RNGCNT();
    LINES.NCOUNT = (P.IB - 1) * RUNDAT.NPERB + (P.H0 - 1);
    for (int32_t IH = P.H0; IH < P.H0 + P.NH; ++IH) {
        RNGHIS(P.IB, IH);
        HISTRY();
    }
    live_sums::pack(OUT, RNGCNT() - draws0, P.NH);
    detectors::pack_records(OUT);
}

// Adds the sums of piece k (the next in order) to the batch's and the run's; a batch whose
// last piece this is goes into the batch tables.
void PFOLD(int32_t k, const std::vector<unsigned char>& IN) {
    g_fold.fold(IN);
    detectors::fold_records(IN.data() + live_sums::packed_size(live_sums::bins_sent(IN)));
    // The negative steps of the run so far, in the order of the pieces: the same stop
    // however the pieces were shared out.
    IERCHK(g_fold.folded(RUNCNT.IERUST));
    const Piece& P = g_pieces[k];
    if (P.H0 + P.NH - 1 == RUNDAT.NPERB) {
        // The batch is complete: into the live sums, and through the batch's end.
        g_fold.store_batch();
        BATEND(P.IB);
    }
}

void PDONE(int32_t k) {
    g_arrived += g_pieces[k].NH;
    progress::show(g_arrived, int64_t(RUNDAT.NPERB) * NBATCH);
}

// The counter-based run: every piece, the first ones (those with debug lines) here, in
// order, the rest on RUNOPT.JOBS workers; then the run's tallies and counts as a serial run
// leaves them.
void PIECES() {
    Rundat& R = RUNDAT;
    g_piece_len = std::max<int32_t>(std::min(R.NPERB, PIECE_MIN), (R.NPERB + PIECES_PER_BATCH - 1) / PIECES_PER_BATCH);
    g_pieces.clear();
    // The histories of the debug lines (the first NLIST + 1 of the run) are pieces of their
    // own, so that the main process runs only them before the workers start.
    const int64_t ndebug = LINES.NLIST + 1;
    for (int32_t IB = 1; IB <= NBATCH; ++IB)
        for (int32_t H0 = 1; H0 <= R.NPERB;) {
            int32_t NH = std::min(g_piece_len, R.NPERB - H0 + 1);
            const int64_t first = (IB - 1) * int64_t(R.NPERB) + (H0 - 1);
            if (first < ndebug && first + NH > ndebug) NH = static_cast<int32_t>(ndebug - first);
            g_pieces.push_back({IB, H0, NH});
            H0 += NH;
        }
    g_fold.reset();
    g_arrived = 0;

    // The pieces that hold the debug lines of the first histories run first, here, so that
    // the listing has them in the order of a serial run.
    int32_t first = 0;
    std::vector<unsigned char> buf;
    const int32_t npieces = static_cast<int32_t>(g_pieces.size());
    while (first < npieces) {
        const Piece& P = g_pieces[first];
        if ((P.IB - 1) * int64_t(R.NPERB) + (P.H0 - 1) > LINES.NLIST) break;
        PRUN(first, buf);
        PFOLD(first, buf);
        PDONE(first);
        ++first;
    }
    WSDESC(&g_pieces);
    WSPLIT(first, npieces, RUNOPT.JOBS, PRUN, PFOLD, PDONE);

    // The run's tallies and counts, as the serial loop leaves them.
    g_fold.store_run();
    RNGSET(RNGSEL.KIND, RUNOPT.SEED);
    RNGSEL.NDRAW = g_fold.draws();
    LINES.NCOUNT = static_cast<int32_t>(g_fold.histories());
}

} // namespace

void BATCHS(Broaden RULE) {
    Rundat& R = RUNDAT;
    // Broadening threshold, single-precision constants widened.
    g_loop.EBMIN = RULE == Broaden::FromTenthKeV ? double(0.0001f) : double(0.001f);
    g_loop.STRICT = RULE == Broaden::AboveOneKeV;
    // sigma = RESOL * 0.00346227 * sqrt(EDET): with 0.00346227 = sqrt(0.662)/235, RESOL is
    // the full width at half maximum in percent of 0.662 MeV at 0.662 MeV, the width growing
    // as sqrt(E), FWHM = 2.35 sigma for a Gaussian.
    // (sigma_of: this, or the model of --fwhm.)
    g_loop.EFULL = FULLE();
    g_loop.SIGEI = sigma_of(g_loop.EFULL);
    // With a charged source the scoring routine hears of the interactions that make
    // products (it retags them): after bremsstrahlung, Moller and Bhabha scattering and
    // annihilation in flight and at rest. The calls draw nothing and score nothing.
    if (FACES.PRIM)
        for (int32_t IARG : {7, 9, 11, 13, 14}) EPCONT.IAUSON[IARG + 1] = 1;
    progress::start();

    if (RNGSEL.KIND == RNG_MCG) {
        // One sequence through the whole run: the histories one after the other.
        const int64_t total = int64_t(R.NPERB) * NBATCH;
        for (int32_t IB = 1; IB <= NBATCH; ++IB) {
            for (int32_t IH = 1; IH <= R.NPERB; ++IH) {
                HISTRY();
                R.IXXEND = RANDOM.IXX;
                progress::show(int64_t(IB - 1) * R.NPERB + IH, total);
            }
            BATEND(IB);
        }
    } else {
        PIECES();
    }
    PRGEND();
    // With a source of the options: the weighted kinetic energy of the particles that entered
    // (the lines differ, and a ray that misses brings nothing in).
    R.TOTKE = SOURCE.ON ? SRCCNT.ESRC : LINES.NCOUNT * R.AVKE;
}

double PHRUN(int32_t n) { return g_phrun[n]; }

bool WEIGHTED() { return RUNOPT.SRC.PTSRC; }

void RESFOR(const char* VORFMT) {
    const char* fmt = nullptr;
    if (RUNDAT.IQI == 0) fmt = "(' Results for ',G15.5,'MeV photon',/)";
    if (RUNDAT.IQI == 1) fmt = "(' Results for ',G15.5,'MeV positron',/)";
    if (RUNDAT.IQI == -1) fmt = "(' Results for ',G15.5,'MeV electron',/)";
    if (fmt == nullptr) return;
    fio::write(6, fmt, RUNDAT.EI);
    if (VORFMT == nullptr)
        fio::write_list(10, RUNDAT.EI);
    else
        fio::write(10, VORFMT, RUNDAT.EI);
}

namespace {
// A count as the descriptor I20 writes it (right-justified in 20 characters), for counts
// that the I/O library's 32-bit integer conversion cannot take.
std::string i20(int64_t n) {
    char b[32];
    std::snprintf(b, sizeof b, "%20lld", static_cast<long long>(n));
    return b;
}
} // namespace

void RESGEN() {
    if (RNGSEL.KIND == RNG_PHILOX) {
        char seed[24];
        std::snprintf(seed, sizeof seed, "%llu", static_cast<unsigned long long>(RUNOPT.SEED));
        fio::write(6, "(' GENERATOR: PHILOX4X32-10, SEED=',A)", fio::text(seed, int(std::strlen(seed))));
    }
    const int64_t n = RNGCNT();
    if (n <= INT32_MAX) {
        fio::write(6, "(' RANDOM NUMBERS DRAWN=',I20,/)", n);
    } else {
        // Beyond the I/O library's 32-bit integers: the same characters as I20, as text.
        const std::string t = i20(n);
        fio::write(6, "(' RANDOM NUMBERS DRAWN=',A,/)", fio::text(t.c_str(), int(t.size())));
    }
}

void RESEFF() {
    float m, e;
    BSTAT(BATCH.PKPB, m, e);
    fio::write(6, "(' Peak efficiency =',G15.5,'+-',G15.5,' %')", m * 100.0, e * 100.0);
    BSTAT(BATCH.TOTPB, m, e);
    fio::write(6, "(' Total efficiency =',G15.5,'+-',G15.5,' %')", m * 100.0, e * 100.0);
    // What the peak record does not say: the full-energy efficiency of the deposits as made,
    // and, with broadening, the share of the broadened spectrum in the window about EI.
    BSTAT(BATCH.FEPB, m, e);
    fio::write(6, "(' Full-energy efficiency =',G15.5,'+-',G15.5,' %  (deposit of at least 0.999 E0, not broadened)')",
               m * 100.0, e * 100.0);
    const double SIGEI = sigma_of(FULLE());
    if (SIGEI > 0.0) {
        BSTAT(BATCH.WNPB, m, e);
        fio::write(6,
                   "(' Window efficiency =',G15.5,'+-',G15.5,' %  (broadened deposit within E0 +- 3 SIGMA(E0), SIGMA(E0)"
                   "=',G12.5,' MEV)')",
                   m * 100.0, e * 100.0, SIGEI);
    }
    if (RUNOPT.SRC.PTSRC)
        fio::write(6, "(' (PER HISTORY OF THE POINT SOURCE, EMITTED INTO 4 PI)')");
    if (!RUNOPT.SRC.LINEE.empty()) {
        // The share of histories whose deposit, before broadening, lies within 0.1 % of each
        // line's energy (and of the cascade's sum of all lines): the peak areas per history.
        fio::write(6, "(' FULL-ENERGY PEAK OF EACH LINE (DEPOSIT WITHIN 0.1 % OF ITS ENERGY, BEFORE',"
                      "' BROADENING), PER HISTORY:')");
        const int32_t nl = SOURCE.NLINE + (RUNOPT.SRC.CASCAD ? 1 : 0);
        for (int32_t i = 1; i <= nl; ++i) {
            BSTAT(SRCCNT.LNPB[i], m, e);
            double E = 0.0;
            if (i <= SOURCE.NLINE) {
                E = SOURCE.E[i];
                fio::write(6, "(' LINE',I3,F12.6,' MEV =',G15.5,'+-',G15.5,' %')", i, E, m * 100.0, e * 100.0);
            } else {
                for (int32_t k = 1; k <= SOURCE.NLINE; ++k) E += SOURCE.E[k];
                fio::write(6, "(' SUM    ',F12.6,' MEV =',G15.5,'+-',G15.5,' %')", E, m * 100.0, e * 100.0);
            }
        }
        // The partial sum peaks of a cascade of three lines or more, named by their lines.
        for (int32_t k = 1; k <= SOURCE.NPSUM; ++k) {
            BSTAT(SRCCNT.LNPB[SOURCE.NLINE + 1 + k], m, e);
            const std::string name = PSNAME(k);
            fio::write(6, "(' SUM OF LINES ',A,F12.6,' MEV =',G15.5,'+-',G15.5,' %')",
                       fio::text(name.c_str(), int(name.size())), SOURCE.PSE[k], m * 100.0, e * 100.0);
        }
    }
    // Past its period the congruential generator repeats itself: the later histories are
    // copies of earlier ones, the batches are not independent and the errors are too small.
    if (RNGSEL.KIND == RNG_MCG && RNGCNT() > MCG_PERIOD) {
        const char* fmt = "(' WARNING: ',I20,' RANDOM NUMBERS WERE DRAWN, MORE THAN THE PERIOD OF THE MCG',"
                          "' GENERATOR (',I10,'):',/,' THE LATER HISTORIES REPEAT EARLIER ONES AND THE ERRORS ABOVE',"
                          "' ARE UNDERESTIMATED; RERUN WITH --generator philox')";
        if (RNGCNT() <= INT32_MAX) {
            fio::write(6, fmt, RNGCNT(), MCG_PERIOD);
            fio::write(0, fmt, RNGCNT(), MCG_PERIOD);
        } else {
            const std::string t = i20(RNGCNT());
            const char* fmta = "(' WARNING: ',A,' RANDOM NUMBERS WERE DRAWN, MORE THAN THE PERIOD OF THE MCG',"
                               "' GENERATOR (',I10,'):',/,' THE LATER HISTORIES REPEAT EARLIER ONES AND THE ERRORS ABOVE',"
                               "' ARE UNDERESTIMATED; RERUN WITH --generator philox')";
            fio::write(6, fmta, fio::text(t.c_str(), int(t.size())), MCG_PERIOD);
            fio::write(0, fmta, fio::text(t.c_str(), int(t.size())), MCG_PERIOD);
        }
    }
}

void RESPHD(const char* HEADER, const char* FMT10) {
    fio::write(6, "(/,' Pulse height distribution ')");
    fio::write(6, HEADER);
    for (int32_t n = 1; n <= NBINS; ++n) {
        if ((n - 1) * double(TOTALS.DELTAE) > RUNDAT.EMAXPH) break;
        float m, e;
        BSTAT(BATCH.PHPB[n], m, e);
        const double EUP = n * double(TOTALS.DELTAE);
        fio::write(6, "(G10.4,G15.5,G15.5)", EUP, double(m) * RUNDAT.NCASE, double(e) * RUNDAT.NCASE);
        fio::write(10, FMT10, EUP, double(m) * RUNDAT.NCASE, double(e) * RUNDAT.NCASE);
    }
}

void RESSPC() {
    fio::write(6, "(/,' Particle spectrum crossing the detector plane',/,30X,'particles/MeV/source photon',/,"
                  "' Upper energy',11X,'  Gamma',18X,' Electron',14X,' Positron')");
    const float AVKES = static_cast<float>(RUNDAT.AVKE);
    const double DE = TOTALS.DELTAE;
    for (int32_t n = 1; n <= NBINS; ++n) {
        if ((n - 1) * DE > AVKES) break;
        float gm, ge, em, ee, pm, pe;
        BSTAT(BATCH.SPGPB[n], gm, ge);
        BSTAT(BATCH.SPEPB[n], em, ee);
        BSTAT(BATCH.SPPPB[n], pm, pe);
        fio::write(6, "(G10.5,' MeV--',3(G12.5,'+-',G12.5))", n * DE, gm / DE, ge / DE, em / DE, ee / DE, pm / DE,
                   pe / DE);
    }
}

void RESTAL() {
    ECNSV1(1, RUNDAT.NREG, RUNDAT.TOTKE);
    NTALLY(1, RUNDAT.NREG);
}

std::string PSNAME(int32_t k) {
    std::string s;
    for (int32_t i = 1; i <= SOURCE.NLINE; ++i)
        if (SOURCE.PSMASK[k] & (1u << (i - 1))) s += (s.empty() ? "" : "+") + std::to_string(i);
    return s;
}


void RESFAC() {
    if (!FACES.PRIM || FACES.IRFACE[0] == 0) return;
    // Per incident particle: the number that leave through each face, and their energy
    // (kinetic for electrons and positrons) as a fraction of the incident kinetic energy T0.
    const double T0 = FACET0();
    fio::write(6, "(/,' PARTICLES LEAVING THE DETECTOR PER INCIDENT PARTICLE (BACKSCATTER THROUGH THE ENTRANCE FACE,',"
                  "' TRANSMISSION THROUGH THE BACK FACE)',/,' NUMBER, AND ENERGY (KINETIC FOR E-, E+) AS A FRACTION"
                  " OF T0 =',G15.7,' MEV:',/,22X,'ENTRANCE FACE',33X,'BACK FACE')",
               T0);
    const char* names[NFGRP] = {"PRIMARIES", "PHOTONS", "ELECTRONS", "POSITRONS", "ALL"};
    for (int g = 0; g < NFGRP; ++g) {
        float m[4], e[4];
        BSTAT(FACES.CNTPB[0][g], m[0], e[0]);
        BSTAT(FACES.CNTPB[1][g], m[2], e[2]);
        BSTAT(FACES.ENGPB[0][g], m[1], e[1]);
        BSTAT(FACES.ENGPB[1][g], m[3], e[3]);
        fio::write(6, "(1X,A10,' N',G12.5,'+-',G11.4,' E',G12.5,'+-',G11.4,' N',G12.5,'+-',G11.4,' E',G12.5,'+-',G11.4)",
                   fio::text(names[g], int(std::strlen(names[g]))), m[0], e[0], m[1] / T0, e[1] / T0, m[2], e[2],
                   m[3] / T0, e[3] / T0);
    }
}
