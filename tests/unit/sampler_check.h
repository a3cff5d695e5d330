// Shared pieces of the interaction-sampler tests: kernel set-up, a particle on the stack,
// the generator's sequence from a seed, numerical integration and a chi-square test.
#pragma once

#include "kernel.h"
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace samp {

// The sine table and HALFPW (built once), the double rest energy as the set-up makes it.
inline void kernel_setup() {
    static bool done = false;
    if (!done) {
        SINTAB();
        done = true;
    }
    USEFUL.DRMASS = double(USEFUL.RMASS);
    USEFUL.DRMAS2 = 2.0 * double(USEFUL.RMASS);
    USEFUL.MEDIUM = 1;
}

// Stack entry 1 holds a particle of charge iq and total energy e at a fixed point, moving
// along (u, v, w), with per-particle fields that products must inherit.
inline void put_particle(int32_t iq, double e, float u = 0.0f, float v = 0.0f, float w = 1.0f) {
    STACK.NSTK = 1;
    STACK.E[1] = e;
    STACK.IQ[1] = iq;
    STACK.X[1] = 1.5f;
    STACK.Y[1] = -2.25f;
    STACK.Z[1] = 3.0f;
    STACK.U[1] = u;
    STACK.V[1] = v;
    STACK.W[1] = w;
    STACK.IR[1] = 7;
    STACK.WT[1] = 0.25f;
    STACK.DNEAR[1] = 0.125f;
    STACK.ITAG[1] = 42;
}

// The first n deviates the generator gives from `seed` (IXX is restored).
inline std::vector<float> draws(int32_t seed, int n) {
    const int32_t keep = RANDOM.IXX;
    RANDOM.IXX = seed;
    std::vector<float> t(n);
    for (int i = 0; i < n; ++i)
        t[i] = RNDM();
    RANDOM.IXX = keep;
    return t;
}

// The number of draws that lead from `seed` to `state` (-1 if more than nmax).
inline int draws_between(int32_t seed, int32_t state, int nmax = 100000) {
    uint32_t s = uint32_t(seed);
    for (int n = 0; n <= nmax; ++n) {
        if (int32_t(s) == state) return n;
        s *= 663608941u;
    }
    return -1;
}

// Composite Simpson rule with n (even) intervals.
inline double simpson(const std::function<double(double)> &f, double a, double b, int n = 64) {
    const double h = (b - a) / n;
    double s = f(a) + f(b);
    for (int i = 1; i < n; ++i)
        s += (i % 2 ? 4.0 : 2.0) * f(a + i * h);
    return s * h / 3.0;
}

// Pearson chi-square of observed counts against bin probabilities (normalised here), with
// neighbouring bins merged until each expects at least 10 counts. Bins of probability 0 must
// be empty; a count there is returned as an infinite chi-square.
struct Chi2 {
    double chi2 = 0;
    int ndf = 0;
    // Upper limit that a correct sampler exceeds with probability 1e-4 (Wilson-Hilferty
    // approximation of the chi-square quantile, z = 3.719).
    double limit() const {
        const double k = ndf, z = 3.719;
        const double c = 1.0 - 2.0 / (9.0 * k) + z * std::sqrt(2.0 / (9.0 * k));
        return k * c * c * c;
    }
};
inline Chi2 chi_square(const std::vector<long> &obs, std::vector<double> prob) {
    double ptot = 0;
    long ntot = 0;
    for (double p : prob)
        ptot += p;
    for (long o : obs)
        ntot += o;
    Chi2 r;
    double e = 0;
    long o = 0;
    int bins = 0;
    for (size_t i = 0; i < obs.size(); ++i) {
        if (prob[i] <= 0 && obs[i] > 0) {
            r.chi2 = INFINITY;
            return r;
        }
        e += prob[i] / ptot * double(ntot);
        o += obs[i];
        if (e >= 10 || i + 1 == obs.size()) {
            if (e > 0) {
                r.chi2 += (o - e) * (o - e) / e;
                ++bins;
            }
            e = 0;
            o = 0;
        }
    }
    r.ndf = bins - 1;
    return r;
}

// Direction of stack entry n as a vector.
struct Dir {
    double u, v, w;
};
inline Dir dir(int n) {
    return {STACK.U[n], STACK.V[n], STACK.W[n]};
}

} // namespace samp
