// Shared pieces of the interaction-sampler tests: kernel set-up, a particle on the stack,
// the generator's sequence from a seed (the statistics are in tests/support/stats.h).
#pragma once

#include "kernel.h"
#include "particle.h"
#include "stats.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace samp {

using testsupport::Chi2;
using testsupport::chi_square;
using testsupport::simpson;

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
    testsupport::start(testsupport::Particle(iq, e)
                           .at(1.5f, -2.25f, 3.0f, 7)
                           .along(u, v, w)
                           .weight(0.25f)
                           .near(0.125f)
                           .tag(42));
}

// The first n deviates the generator gives from `seed` (IXX is restored).
inline std::vector<float> draws(int32_t seed, int n) {
    const int32_t keep = RANDOM.IXX;
    testsupport::seed(seed);
    std::vector<float> t(n);
    for (int i = 0; i < n; ++i)
        t[i] = RNDM();
    RANDOM.IXX = keep;
    return t;
}

// The generator state n draws after `seed` (IXX is restored).
inline int32_t advanced(int32_t seed, int n) {
    const int32_t keep = RANDOM.IXX;
    testsupport::seed(seed);
    for (int i = 0; i < n; ++i)
        RNDM();
    const int32_t r = RANDOM.IXX;
    RANDOM.IXX = keep;
    return r;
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

// N samples of a variable t (ln x, say), each made by `draw`, in nb equal bins on [t0, t1]
// against the density of t (integrated over each bin by Simpson's rule with n intervals):
// the chi-square, to be compared with its 1E-4 limit. Samples outside fall in the end bins.
inline Chi2 binned_chi2(double t0, double t1, int nb, int N, const std::function<double(double)> &density,
                        const std::function<double()> &draw, int n = 64) {
    std::vector<double> prob(nb);
    for (int b = 0; b < nb; ++b)
        prob[b] = simpson(density, t0 + (t1 - t0) * b / nb, t0 + (t1 - t0) * (b + 1) / nb, n);
    std::vector<long> obs(nb, 0);
    for (int k = 0; k < N; ++k) {
        int b = int((draw() - t0) / (t1 - t0) * nb);
        b = b < 0 ? 0 : (b >= nb ? nb - 1 : b);
        ++obs[b];
    }
    testsupport::chi2_axis() = testsupport::Chi2Axis{t0, t1, nb, "t"};
    return chi_square(obs, prob);
}

// One attempt of the free-electron Compton sampler, replayed from the draws d[n], d[n+1], ...
// for a photon of energy EIG (MeV): the two draws of the 1/BR branch or the three or four of
// the other, then one for the rejection test. Gives the ratio BR, 1 - cos(theta) and whether
// the attempt passed its test; n is advanced past its draws.
struct ComptAttempt {
    float BR, TEMP;
    bool kept;
};
inline ComptAttempt compt_attempt(const std::vector<float>& d, size_t& n, float EIG) {
    const float RMASS = USEFUL.RMASS;
    const float EGP = float(double(EIG) / RMASS), BR0I = float(2.0 * EGP + 1.0);
    const float ALPH1 = float(std::log(double(BR0I)));
    const float ALPH2 = float(double(EGP) * (double(BR0I) + 1.0) / (double(BR0I) * BR0I));
    const float SUMALP = float(double(ALPH1) + ALPH2);
    float BR;
    if (double(SUMALP) * d[n++] <= ALPH1) {
        BR = float(std::exp(double(ALPH1) * d[n++]) / BR0I);
    } else {
        float BRP = d[n++];
        if ((double(EGP) + 1.0) * d[n++] <= EGP) BRP = std::max(BRP, d[n++]);
        BR = float((1.0 + (double(BR0I) - 1.0) * BRP) / BR0I);
    }
    const float ESG = float(double(BR) * EIG);
    const float TEMP = float(double(RMASS) * float(1.0 - BR) / ESG);
    const float S2 = float(std::max(0.0, (2.0 - TEMP) * double(TEMP)));
    const bool kept = d[n++] <= float(1.0 - double(BR) * S2 / (1.0 + double(BR) * BR));
    return {BR, TEMP, kept};
}

// Direction of stack entry n as a vector.
struct Dir {
    double u, v, w;
};
inline Dir dir(int n) {
    return {STACK.U[n], STACK.V[n], STACK.W[n]};
}

} // namespace samp
