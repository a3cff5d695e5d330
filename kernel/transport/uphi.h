// The pieces of UPHI (the azimuth, the axis kept between calls, the rotation), in line, so
// that ELECTR can turn the electron after every step without a call: UPHI(2, 1) is
// UPHI_OWN_AXIS(), made of the same pieces in the same order.
#pragma once

#include "kernel.h"
#include <cmath>

// The axis (A, B, C) of the last rotation, kept from one call to the next: LVL = 2 turns
// about the axis of the previous call (two products of one interaction share it).
struct Uphiax {
    float A, B, C;
};
extern Uphiax UPHIAX;

namespace uphi {
// sin x from the piecewise-linear sine table, x in [0, 5*pi/2].
inline float SINTBL(float x) {
    const int32_t L = LOCATE(UPHIIN.SNLOC0, UPHIIN.SNLOC1, x);
    return LOOKUP(UPHIIN.SNTAB0, UPHIIN.SNTAB1, L, x);
}
inline void event(int32_t IARG) {
    if (EPCONT.IAUSON[IARG + 1] != 0) AUSGAB(IARG);
}

// Entry 2 (and the second half of entry 1): a uniform azimuth on [0, 2*pi], its sine and
// cosine (the cosine as the sine of the complement to 5 pi/2).
inline void AZIMUTH() {
    const float PHI = float(double(RNDM()) * double(UPHIOT.TWOPI));
    UPHIOT.SINPH = SINTBL(PHI);
    UPHIOT.COSPH = SINTBL(float(double(UPHIOT.FIVPI2) - double(PHI)));
}

// Rotation of entry N: the new direction in the frame of the axis UPHIAX, then back to the
// lab frame.
inline void ROTATE(int32_t N) {
    const float A = UPHIAX.A, B = UPHIAX.B, C = UPHIAX.C;
    const double SINTH = UPHIOT.SINTH, COSTH = UPHIOT.COSTH;
    const float SINPS2 = float(double(A) * A + double(B) * B);
    if (SINPS2 < 1.0E-20f) {
        // Axis along +z or -z: the transverse part is not mirrored, only W follows C.
        STACK.U[N] = float(SINTH * UPHIOT.COSPH);
        STACK.V[N] = float(SINTH * UPHIOT.SINPH);
        STACK.W[N] = float(double(C) * COSTH);
    } else {
        const float SINPSI = float(::sqrt(double(SINPS2)));
        const float US = float(SINTH * UPHIOT.COSPH);
        const float VS = float(SINTH * UPHIOT.SINPH);
        const float SINDEL = float(double(B) / SINPSI);
        const float COSDEL = float(double(A) / SINPSI);
        STACK.U[N] = float(double(C) * COSDEL * US - double(SINDEL) * VS + double(A) * COSTH);
        STACK.V[N] = float(double(C) * SINDEL * US + double(COSDEL) * VS + double(B) * COSTH);
        STACK.W[N] = float(-double(SINPSI) * US + double(C) * COSTH);
    }
}
} // namespace uphi

// UPHI(2, 1): a new azimuth about the top entry's own direction, in line.
inline void UPHI_OWN_AXIS() {
    uphi::event(21);
    uphi::AZIMUTH();
    const int32_t N = STACK.NSTK;
    UPHIAX.A = STACK.U[N];
    UPHIAX.B = STACK.V[N];
    UPHIAX.C = STACK.W[N];
    uphi::ROTATE(N);
    uphi::event(22);
}
