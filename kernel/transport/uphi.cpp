// UPHI: turns the direction of the top stack entry by the polar angle and azimuth in UPHIOT
// about an axis (its own direction, the remembered axis, or the direction of the entry below).
// The pieces are in transport/uphi.h, shared with ELECTR's in-line UPHI(2, 1).
#include "transport/uphi.h"
#include "io/fio.h"

Uphiax UPHIAX{};

void UPHI(int32_t IENTRY, int32_t LVL) {
    uphi::event(21);

    // Angles.
    switch (IENTRY) {
    case 1:
        UPHIOT.SINTH = uphi::SINTBL(UPHIOT.THETA);
        UPHIOT.COSTH = uphi::SINTBL(float(double(UPHIOT.FIVPI2) - double(UPHIOT.THETA)));
        [[fallthrough]];
    case 2:
        uphi::AZIMUTH();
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
        UPHIAX.A = STACK.U[N];
        UPHIAX.B = STACK.V[N];
        UPHIAX.C = STACK.W[N];
        break;
    case 3:
        UPHIAX.A = STACK.U[N - 1];
        UPHIAX.B = STACK.V[N - 1];
        UPHIAX.C = STACK.W[N - 1];
        [[fallthrough]];
    case 2:
        INHERIT(N);
        break;
    default:
        fio::fatal("(' STOPPED IN UPHI WITH IENTRY,LVL=',2I6)", IENTRY, LVL);
    }

    // Rotation.
    uphi::ROTATE(N);

    uphi::event(22);
}
