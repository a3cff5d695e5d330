// The list of the live sums of a run, and what is done with it: clear, pack, fold, store,
// and the fractions per history of the batch's sums at its end.
#include "driver/score/sums.h"

#include "driver/score/detectors.h"
#include "driver/blocks/rundat.h"
#include "driver/score/batchstat.h"
#include "driver/source/source.h"
#include "kernel.h"

#include <algorithm>
#include <cstring>

namespace {

// The source's per-line counts: lines 1..MXLINE, the cascade's sum and its partial sums.
constexpr int32_t LINE_COUNTS = MXLINE + 1 + MXPSUM;

using BatchTable = float[NBATCH + 1];

// Every live sum of the run, once, in the order of the packed record. A visitor V has
//   spectrum(double* live, BatchTable* table)  bins 1..NBINS, table[bin][batch]
//   moments(double* live, long double* s1, long double* s2)
//                                              bins 1..NBINS; at the batch's end the batch's
//                                              value of each bin is added to s1, its square to s2
//   batch(double& live, float* table)          table[batch]
//   run(double& live), run(int64_t& live)      sums of the whole run
template <class V> void each_sum(V&& v) {
    // The pulse-height histogram and the crossing spectra of the batch.
    v.spectrum(BATCH.PH, BATCH.PHPB);
    v.spectrum(TOTALS.SPG, BATCH.SPGPB);
    v.spectrum(TOTALS.SPE, BATCH.SPEPB);
    v.spectrum(TOTALS.SPP, BATCH.SPPPB);
    // The peak, total, full-energy and window counts of the batch, and the source's line counts.
    v.batch(RUNDAT.PKCNT, BATCH.PKPB);
    v.batch(RUNDAT.TOTCNT, BATCH.TOTPB);
    v.batch(BATCH.FECNT, BATCH.FEPB);
    v.batch(BATCH.WNCNT, BATCH.WNPB);
    for (int32_t l = 1; l <= LINE_COUNTS; ++l) v.batch(SRCCNT.LNCNT[l], SRCCNT.LNPB[l]);
    // The particles leaving through the entrance and the back face: spectra by kind, and
    // numbers and energies by group.
    for (int f = 0; f < 2; ++f) {
        for (int k = 0; k < 3; ++k) v.moments(FACES.SP[f][k], FACES.SPS1[f][k], FACES.SPS2[f][k]);
        for (int g = 0; g < NFGRP; ++g) {
            v.batch(FACES.CNT[f][g], FACES.CNTPB[f][g]);
            v.batch(FACES.ENG[f][g], FACES.ENGPB[f][g]);
        }
    }
    // The run's energy and event tallies (charge rows 1..3; row 4 is formed when printed),
    // and the kinetic energy the source brought in.
    for (int32_t q = 1; q <= 3; ++q)
        for (int32_t r = 1; r <= RUNDAT.NREG; ++r)
            for (int32_t c = 1; c <= 5; ++c) {
                v.run(ETALY1.EDEPTB[q][r][c]);
                v.run(NTALY1.NEVTB[q][r][c]);
            }
    v.run(SRCCNT.ESRC);
    // The kernel's counts of the run.
    v.run(RUNCNT.IERUST);
    // The spectra and counts of the run's detectors (none without [[scoring.detector]]).
    detectors::each_sum(
        [&](double* live, float* table) { v.spectrum(live, reinterpret_cast<BatchTable*>(table)); },
        [&](double& live, float* table) { v.batch(live, table); });
}

// The packed record: a header of three 64-bit integers (NU, draws, histories), then the
// spectra's bins 1..NU and every other sum, eight bytes each, in the order of the list.
constexpr size_t HEADER = 3;

struct Counter {
    size_t spectra = 0, values = 0;
    void spectrum(double*, BatchTable*) { ++spectra; }
    void moments(double*, long double*, long double*) { ++spectra; }
    void batch(double&, float*) { ++values; }
    void run(double&) { ++values; }
    void run(int64_t&) { ++values; }
};

template <class T> void put(unsigned char*& p, T x) {
    static_assert(sizeof(T) == 8);
    std::memcpy(p, &x, 8);
    p += 8;
}
template <class T> T get(const unsigned char*& p) {
    T x;
    std::memcpy(&x, p, 8);
    p += 8;
    return x;
}

} // namespace

namespace live_sums {

void clear() {
    struct {
        void spectrum(double* s, BatchTable*) { std::fill(s + 1, s + NBINS + 1, 0.0); }
        void moments(double* s, long double*, long double*) { spectrum(s, nullptr); }
        void batch(double& x, float*) { x = 0.0; }
        void run(double& x) { x = 0.0; }
        void run(int64_t& x) { x = 0; }
    } v;
    each_sum(v);
}

void end_batch(int32_t IB, double N) {
    // The counts are exact in double; the quotient is rounded once to single (the same
    // digits as a single-precision division of counts below 2^24).
    struct {
        int32_t IB;
        double N;
        void spectrum(double* s, BatchTable* t) {
            for (int32_t n = 1; n <= NBINS; ++n) {
                t[n][IB] = static_cast<float>(s[n] / N);
                s[n] = 0.0;
            }
        }
        // The batch value as the tables hold it (single), summed as BSTAT sums a table.
        void moments(double* s, long double* s1, long double* s2) {
            for (int32_t n = 1; n <= NBINS; ++n) {
                const float x = static_cast<float>(s[n] / N);
                s1[n] += x;
                s2[n] += static_cast<long double>(x) * x;
                s[n] = 0.0;
            }
        }
        void batch(double& x, float* t) {
            t[IB] = static_cast<float>(x / N);
            x = 0.0;
        }
        void run(double&) {}
        void run(int64_t&) {}
    } v{IB, N};
    each_sum(v);
}

int32_t bins_sent(const std::vector<unsigned char>& packed) {
    const unsigned char* p = packed.data();
    return static_cast<int32_t>(get<int64_t>(p));
}

size_t packed_size(int32_t NU) {
    Counter c;
    each_sum(c);
    return 8 * (HEADER + c.spectra * size_t(NU) + c.values);
}

void pack(std::vector<unsigned char>& OUT, int64_t draws, int64_t histories) {
    // The highest bin that any spectrum reached: the bins above it are not sent.
    struct {
        int32_t NU = 0;
        void spectrum(double* s, BatchTable*) {
            for (int32_t n = NBINS; n > NU; --n)
                if (s[n] != 0.0) {
                    NU = n;
                    break;
                }
        }
        void moments(double* s, long double*, long double*) { spectrum(s, nullptr); }
        void batch(double&, float*) {}
        void run(double&) {}
        void run(int64_t&) {}
    } top;
    each_sum(top);
    OUT.resize(packed_size(top.NU));
    struct {
        int32_t NU;
        unsigned char* p;
        void spectrum(double* s, BatchTable*) {
            for (int32_t n = 1; n <= NU; ++n) put(p, s[n]);
        }
        void moments(double* s, long double*, long double*) { spectrum(s, nullptr); }
        void batch(double& x, float*) { put(p, x); }
        void run(double& x) { put(p, x); }
        void run(int64_t& x) { put(p, x); }
    } v{top.NU, OUT.data()};
    put(v.p, int64_t(top.NU));
    put(v.p, draws);
    put(v.p, histories);
    each_sum(v);
}

} // namespace live_sums

void Sums::reset() {
    struct {
        size_t nb = 0, nr = 0, nc = 0;
        void spectrum(double*, BatchTable*) { nb += NBINS; }
        void moments(double*, long double*, long double*) { nb += NBINS; }
        void batch(double&, float*) { ++nb; }
        void run(double&) { ++nr; }
        void run(int64_t&) { ++nc; }
    } n;
    each_sum(n);
    batch_.assign(n.nb, 0.0);
    run_.assign(n.nr, 0.0);
    counts_.assign(n.nc, 0);
    draws_ = histories_ = 0;
}

void Sums::fold(const std::vector<unsigned char>& packed) {
    const unsigned char* p = packed.data();
    const int32_t NU = static_cast<int32_t>(get<int64_t>(p));
    draws_ += get<int64_t>(p);
    histories_ += get<int64_t>(p);
    struct {
        int32_t NU;
        const unsigned char* p;
        double* b;
        double* r;
        int64_t* c;
        void spectrum(double*, BatchTable*) {
            for (int32_t n = 0; n < NU; ++n) b[n] += get<double>(p);
            b += NBINS;
        }
        void moments(double* s, long double*, long double*) { spectrum(s, nullptr); }
        void batch(double&, float*) { *b++ += get<double>(p); }
        void run(double&) { *r++ += get<double>(p); }
        void run(int64_t&) { *c++ += get<int64_t>(p); }
    } v{NU, p, batch_.data(), run_.data(), counts_.data()};
    each_sum(v);
}

void Sums::store_batch() {
    struct {
        double* b;
        void spectrum(double* s, BatchTable*) {
            std::memcpy(s + 1, b, NBINS * sizeof(double));
            b += NBINS;
        }
        void moments(double* s, long double*, long double*) { spectrum(s, nullptr); }
        void batch(double& x, float*) { x = *b++; }
        void run(double&) {}
        void run(int64_t&) {}
    } v{batch_.data()};
    each_sum(v);
    std::fill(batch_.begin(), batch_.end(), 0.0);
}

void Sums::store_run() const {
    struct {
        const double* r;
        const int64_t* c;
        void spectrum(double*, BatchTable*) {}
        void moments(double*, long double*, long double*) {}
        void batch(double&, float*) {}
        void run(double& x) { x = *r++; }
        void run(int64_t& x) { x = *c++; }
    } v{run_.data(), counts_.data()};
    each_sum(v);
}

int64_t Sums::folded(const int64_t& live) const {
    struct {
        const int64_t* want;
        const int64_t* c;
        int64_t value = 0;
        void spectrum(double*, BatchTable*) {}
        void moments(double*, long double*, long double*) {}
        void batch(double&, float*) {}
        void run(double&) {}
        void run(int64_t& x) {
            if (&x == want) value = *c;
            ++c;
        }
    } v{&live, counts_.data()};
    each_sum(v);
    return v.value;
}
