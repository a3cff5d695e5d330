// Starting a test particle: one entry on an otherwise empty stack, and the generator seeded.
#pragma once

#include "kernel.h"

#include <cstdint>

namespace testsupport {

// A particle of charge iq and total energy e (MeV); by default at the origin in region 1,
// moving along +z, weight 1, no distance bound to a boundary, tag 0.
struct Particle {
    int32_t iq;
    double e;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    int32_t ir = 1;
    float u = 0.0f, v = 0.0f, w = 1.0f;
    float wt = 1.0f, dnear = 0.0f;
    int32_t itag = 0;

    Particle(int32_t charge, double energy) : iq(charge), e(energy) {}
    Particle& at(float X, float Y, float Z, int32_t IR) { return x = X, y = Y, z = Z, ir = IR, *this; }
    Particle& in(int32_t IR) { return ir = IR, *this; }
    Particle& along(float U, float V, float W) { return u = U, v = V, w = W, *this; }
    Particle& weight(float WT) { return wt = WT, *this; }
    Particle& near(float DNEAR) { return dnear = DNEAR, *this; }
    Particle& tag(int32_t ITAG) { return itag = ITAG, *this; }
};

// The stack holds p alone, in entry 1.
inline void start(const Particle& p) {
    STACK.NSTK = 1;
    STACK.IQ[1] = p.iq;
    STACK.E[1] = p.e;
    STACK.X[1] = p.x;
    STACK.Y[1] = p.y;
    STACK.Z[1] = p.z;
    STACK.IR[1] = p.ir;
    STACK.U[1] = p.u;
    STACK.V[1] = p.v;
    STACK.W[1] = p.w;
    STACK.WT[1] = p.wt;
    STACK.DNEAR[1] = p.dnear;
    STACK.ITAG[1] = p.itag;
}

// The programs' congruential generator from state IXX (the run's draw count cleared);
// returns IXX.
inline int32_t seed(int32_t IXX) {
    RNGSET(RNG_MCG, uint64_t(uint32_t(IXX)));
    return RANDOM.IXX;
}

} // namespace testsupport
