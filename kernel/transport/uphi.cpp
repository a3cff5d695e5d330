// UPHI: turns the direction of the top stack entry by the polar angle and azimuth in UPHIOT
// about an axis (its own direction, the remembered axis, or the direction of the entry below).
#include "io/fio.h"
#include "kernel.h"
#include <cmath>

namespace {
// sin x from the piecewise-linear sine table, x in [0, 5*pi/2].
inline float SINTBL(float x) {
    const int32_t L = LOCATE(UPHIIN.SNLOC0, UPHIIN.SNLOC1, x);
    return LOOKUP(UPHIIN.SNTAB0, UPHIIN.SNTAB1, L, x);
}
inline void event(int32_t IARG) {
    if (EPCONT.IAUSON[IARG + 1] != 0) AUSGAB(IARG);
}
} // namespace

void UPHI(int32_t IENTRY, int32_t LVL) {
    // The axis (A, B, C) is kept from one call to the next: LVL = 2 turns about the axis of
    // the previous call (two products of one interaction share it).
    static float A = 0.0f, B = 0.0f, C = 0.0f;
    // The other working values are set before they are used in every call: locals, which
    // the compiler keeps in registers.
    float PHI, SINPS2, SINPSI, SINDEL, COSDEL, US, VS;

    event(21);

    // Angles.
    switch (IENTRY) {
    case 1:
        UPHIOT.SINTH = SINTBL(UPHIOT.THETA);
        UPHIOT.COSTH = SINTBL(float(double(UPHIOT.FIVPI2) - double(UPHIOT.THETA)));
        [[fallthrough]];
    case 2:
        // Uniform azimuth on [0, 2*pi].
        PHI = float(double(RNDM()) * double(UPHIOT.TWOPI));
        UPHIOT.SINPH = SINTBL(PHI);
        UPHIOT.COSPH = SINTBL(float(double(UPHIOT.FIVPI2) - double(PHI)));
        break;
    case 3:
        break;
    default:
        fio::fatal("(' STOPPED IN UPHI WITH IENTRY,LVL=',2I6)", IENTRY, LVL);
    }

    // Axis and the entries involved.
    const int32_t N = STACK.NSTK;
    switch (LVL) {
    case 1:
        A = STACK.U[N];
        B = STACK.V[N];
        C = STACK.W[N];
        break;
    case 3:
        A = STACK.U[N - 1];
        B = STACK.V[N - 1];
        C = STACK.W[N - 1];
        [[fallthrough]];
    case 2:
        INHERIT(N);
        break;
    default:
        fio::fatal("(' STOPPED IN UPHI WITH IENTRY,LVL=',2I6)", IENTRY, LVL);
    }

    // Rotation: the new direction in the frame of the axis, then back to the lab frame.
    const double SINTH = UPHIOT.SINTH, COSTH = UPHIOT.COSTH;
    SINPS2 = float(double(A) * A + double(B) * B);
    if (SINPS2 < 1.0E-20f) {
        // Axis along +z or -z: the transverse part is not mirrored, only W follows C.
        STACK.U[N] = float(SINTH * UPHIOT.COSPH);
        STACK.V[N] = float(SINTH * UPHIOT.SINPH);
        STACK.W[N] = float(double(C) * COSTH);
    } else {
        SINPSI = float(::sqrt(double(SINPS2)));
        US = float(SINTH * UPHIOT.COSPH);
        VS = float(SINTH * UPHIOT.SINPH);
        SINDEL = float(double(B) / SINPSI);
        COSDEL = float(double(A) / SINPSI);
        STACK.U[N] = float(double(C) * COSDEL * US - double(SINDEL) * VS + double(A) * COSTH);
        STACK.V[N] = float(double(C) * SINDEL * US + double(COSDEL) * VS + double(B) * COSTH);
        STACK.W[N] = float(-double(SINPSI) * US + double(C) * COSTH);
    }

    event(22);
}
