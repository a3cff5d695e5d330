// The history loop and the results shared by slabdet and cyldet: 50 batches of histories,
// Gaussian broadening of the detector energy, pulse-height histogram, peak and total counts,
// per-batch normalisation, batch statistics and the result sections.
#include "driver/history.h"

#include "driver/options.h"
#include "io/fio.h"
#include "kernel.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <unistd.h>

Rundat RUNDAT{};
Batch BATCH{};

namespace {

// The progress line on standard error: only when it is a terminal, rewritten at most four
// times a second, never in the listing.
struct Progress {
    bool on = false;
    bool shown = false;
    std::chrono::steady_clock::time_point start, last;
};
Progress g_progress;

void progress_start() {
    g_progress.on = isatty(2) != 0;
    g_progress.shown = false;
    g_progress.start = g_progress.last = std::chrono::steady_clock::now();
}

void progress_show(int32_t IB, int64_t done, int64_t total) {
    if (!g_progress.on) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - g_progress.last < std::chrono::milliseconds(250)) return;
    g_progress.last = now;
    const double secs = std::chrono::duration<double>(now - g_progress.start).count();
    const double rate = secs > 0 ? done / secs : 0.0;
    const double left = rate > 0 ? (total - done) / rate : 0.0;
    const long l = static_cast<long>(left + 0.5);
    std::fprintf(stderr, "\rbatch %2d/%d  %10.0f histories/s  %3ld:%02ld:%02ld left ", IB, NBATCH, rate, l / 3600,
                 (l / 60) % 60, l % 60);
    std::fflush(stderr);
    g_progress.shown = true;
}

// Pulse-height or crossing-spectrum bin of an energy: n = integer part of (E/DELTAE + 1),
// formed in double and tested before the conversion; 0 when outside 1..10000.
inline int32_t bin_of(double q) { return (q >= 1.0 && q < NBINS + 1.0) ? static_cast<int32_t>(q) : 0; }

} // namespace

void PRGEND() {
    if (g_progress.shown) {
        std::fprintf(stderr, "\r%60s\r", "");
        std::fflush(stderr);
        g_progress.shown = false;
    }
}

void RUNINI() {
    LINES.NCOUNT = 0;
    LINES.NLINES = 0;
    TOTALS.EDET = 0.0;
    RUNDAT.PKCNT = 0.0;
    RUNDAT.TOTCNT = 0.0;
    for (int32_t n = 1; n <= NBINS; ++n) {
        BATCH.PH[n] = 0.0;
        TOTALS.SPG[n] = 0.0;
        TOTALS.SPE[n] = 0.0;
        TOTALS.SPP[n] = 0.0;
    }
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

void BATCHS(Broaden RULE) {
    Rundat& R = RUNDAT;
    // Broadening threshold, single-precision constants widened.
    const double EBMIN = RULE == Broaden::FromTenthKeV ? double(0.0001f) : double(0.001f);
    const bool STRICT = RULE == Broaden::AboveOneKeV;
    // sigma = RESOL * 0.00346227 * sqrt(EDET): with 0.00346227 = sqrt(0.662)/235, RESOL is
    // the relative full width at half maximum in percent at 0.662 MeV, the width growing as
    // sqrt(E), FWHM = 2.35 sigma for a Gaussian.
    const double SIGK = R.RESOL * double(0.00346227f);
    const int64_t total = int64_t(R.NPERB) * NBATCH;
    progress_start();

    for (int32_t IB = 1; IB <= NBATCH; ++IB) {
        for (int32_t IH = 1; IH <= R.NPERB; ++IH) {
            // 1. Direction: isotropic by rejection from the cube, three fresh draws a trial;
            //    s = 0 (all three draws exactly 0.5) is rejected like s > 1.
            if (R.ISOURC == 2.0) {
            isotropic_trial:
                const double a = 2.0 * RNDM() - 1.0;
                const double b = 2.0 * RNDM() - 1.0;
                const double c = 2.0 * RNDM() - 1.0;
                const float s = static_cast<float>(std::sqrt(a * a + b * b + c * c));
                if (s > 1.0f || s == 0.0f) goto isotropic_trial;
                R.UI = static_cast<float>(a / s);
                R.VI = static_cast<float>(b / s);
                R.WI = static_cast<float>(c / s);
            }
            // 2. Debug line of the incident particle (-1 in the event-code column).
            if (LINES.NCOUNT <= LINES.NLIST && LINES.NLINES <= LINES.NWRITE) {
                fio::write(6, "(7G15.7,3I5)", R.EI, R.XI, R.YI, R.ZI, R.UI, R.VI, R.WI, R.IQI, R.IRI, int32_t(-1));
                LINES.NLINES += 1;
            }
            // 3. The shower.
            SHOWER(R.IQI, R.EI, R.XI, R.YI, R.ZI, R.UI, R.VI, R.WI, R.IRI, R.WTI);
            // 4. Broadening and scoring of a history with energy in the detector.
            if (TOTALS.EDET > 0.0) {
                const double EDET = TOTALS.EDET;
                if (STRICT ? EDET > EBMIN : EDET >= EBMIN) {
                    const double SIGMA = SIGK * std::sqrt(EDET);
                    double x;
                broaden_trial:
                    {
                        const float r1 = RNDM();
                        const float r2 = RNDM();
                        if (SIGMA > 0.0) {
                            x = EDET + (10.0 * r1 - 5.0) * SIGMA; // uniform over EDET +- 5 sigma
                            // Accept with the Gaussian's relative height; the constant
                            // 0.398942 = 1/sqrt(2 pi) cancels but is kept as in the test.
                            const double c = double(0.398942f) / SIGMA;
                            const double d = x - EDET;
                            if (!(r2 * c <= c * std::exp(-(d * d) / (2.0 * SIGMA * SIGMA)))) goto broaden_trial;
                        } else {
                            x = EDET; // no resolution: the first pair is accepted unchanged
                        }
                    }
                    TOTALS.EDET = x;
                }
                const int32_t n = bin_of(TOTALS.EDET / TOTALS.DELTAE + 1.0);
                if (n != 0) BATCH.PH[n] += R.WTI;
                if (TOTALS.EDET >= double(0.999f) * R.EI) R.PKCNT += R.WTI;
                R.TOTCNT += R.WTI;
            }
            // 5. Next history.
            TOTALS.EDET = 0.0;
            LINES.NCOUNT += 1;
            R.IXXEND = RANDOM.IXX;
            progress_show(IB, int64_t(IB - 1) * R.NPERB + IH, total);
        }
        // End of the batch: store it per history and clear the accumulators.
        // The counts are exact in double; the quotient is rounded once to single (the same
        // digits as a single-precision division of counts below 2^24).
        const double N = R.NPERB;
        for (int32_t n = 1; n <= NBINS; ++n) {
            BATCH.PHPB[n][IB] = static_cast<float>(BATCH.PH[n] / N);
            BATCH.PH[n] = 0.0;
        }
        BATCH.PKPB[IB] = static_cast<float>(R.PKCNT / N);
        BATCH.TOTPB[IB] = static_cast<float>(R.TOTCNT / N);
        R.PKCNT = 0.0;
        R.TOTCNT = 0.0;
        for (int32_t n = 1; n <= NBINS; ++n) {
            BATCH.SPGPB[n][IB] = static_cast<float>(TOTALS.SPG[n] / N);
            BATCH.SPEPB[n][IB] = static_cast<float>(TOTALS.SPE[n] / N);
            BATCH.SPPPB[n][IB] = static_cast<float>(TOTALS.SPP[n] / N);
            TOTALS.SPG[n] = 0.0;
            TOTALS.SPE[n] = 0.0;
            TOTALS.SPP[n] = 0.0;
        }
    }
    PRGEND();
    R.TOTKE = LINES.NCOUNT * R.AVKE;
}

void BSTAT(const float* X, float& m, float& e) {
    long double sx = 0.0L, sxx = 0.0L;
    for (int32_t i = 1; i <= NBATCH; ++i) {
        sx += X[i];
        sxx += static_cast<long double>(X[i]) * X[i];
    }
    m = static_cast<float>(sx / NBATCH);
    const long double q = sxx / NBATCH;
    const long double var = q - static_cast<long double>(m) * m;
    // Equal batch values can leave a tiny negative variance through rounding: error 0.
    e = var > 0.0L ? static_cast<float>(std::sqrt(static_cast<double>(var / (NBATCH - 1)))) : 0.0f;
}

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

void RESEFF() {
    float m, e;
    BSTAT(BATCH.PKPB, m, e);
    fio::write(6, "(' Peak efficiency =',G15.5,'+-',G15.5,' %')", m * 100.0, e * 100.0);
    BSTAT(BATCH.TOTPB, m, e);
    fio::write(6, "(' Total efficiency =',G15.5,'+-',G15.5,' %')", m * 100.0, e * 100.0);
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
