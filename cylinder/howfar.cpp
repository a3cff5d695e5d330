// HOWFAR of cyldet: the distance to the nearest boundary ahead among the two z-planes and
// the (at most two) cylinders of the particle's cell, and the region beyond it; particles in
// the vacuum around the detector are discarded. It also sets the particle's DNEAR.
#include "cylinder/howfar.h"

#include "cylinder/cylblocks.h"
#include "driver/planes.h"
#include "driver/run/runsetup.h"
#include "kernel.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

using cylinder::CYLDTA;
using cylinder::PASSIT;
using cylinder::PLADTA;

namespace {

// One cylinder test: does the ray from the top particle meet cylinder n (squared radius
// CYRAD2(n)) from inside (NOFCY = 1) or outside (NOFCY = 0), and at what distance TCYL.
// The ray's squared distance from the axis at transverse path length s = t*ACYL is
// X^2 + Y^2 + 2 s BCYL + s^2, so it meets the cylinder where s^2 + 2 BCYL s + CCYL = 0.
bool cylinder_hit(int32_t n, int32_t NOFCY, float& TCYL) {
    const int32_t np = STACK.NSTK;
    const float X = STACK.X[np], Y = STACK.Y[np], U = STACK.U[np], V = STACK.V[np];
    TCYL = 0.0f;
    // 1. Flight parallel to the axis.
    const float ACYL = float(std::sqrt(double(U) * U + double(V) * V));
    if (ACYL == 0.0f) return false;
    // 2. The line misses the cylinder.
    const float BCYL = float((double(X) * U + double(Y) * V) / ACYL);
    const float CCYL = float(double(X) * X + double(Y) * Y - CYLDTA.CYRAD2[n]);
    const float ARGCY = float(double(BCYL) * BCYL - CCYL);
    if (ARGCY < 0.0f) return false;
    const float TOL = 0.0001f; // tolerance on the squared radius, cm^2
    const bool on_surface = std::fabs(CCYL) < TOL;
    // 3. On the surface, tested from outside, moving outward or along it.
    if (on_surface && NOFCY == 0 && BCYL >= 0.0f) return false;
    // 4. On the surface, tested from inside, moving inward: the chord to the far side.
    if (on_surface && NOFCY == 1 && BCYL < 0.0f) {
        TCYL = float(-2.0 * BCYL / ACYL);
        return true;
    }
    // 5, 6. Position and region disagree: a fixed small step into the neighbour.
    if (NOFCY == 1 && CCYL >= 0.0f) {
        TCYL = 0.0001f;
        return true;
    }
    if (NOFCY == 0 && CCYL <= 0.0f) {
        TCYL = 0.0001f;
        return true;
    }
    // 7. The regular intersections.
    const float ROOTCY = float(std::sqrt(double(ARGCY)));
    if (CCYL < 0.0f) { // inside: the exit point
        TCYL = float((-double(BCYL) + ROOTCY) / ACYL);
        return true;
    }
    if (BCYL < 0.0f) { // outside, approaching: the nearer entry point
        TCYL = float((-double(BCYL) - ROOTCY) / ACYL);
        return true;
    }
    return false; // outside, moving away
}

// The distance from the top particle to cylinder n, on the side where its ring lies (INSIDE:
// the ring is within the cylinder), in double; negative when the particle lies within the
// tolerance on the squared radius that cylinder_hit applies (its tests there give distances
// shorter than the particle's true distance) or on the wrong side.
double cylinder_in(int32_t n, bool INSIDE) {
    const int32_t np = STACK.NSTK;
    const float X = STACK.X[np], Y = STACK.Y[np];
    const double R2 = double(X) * X + double(Y) * Y;
    const float CCYL = float(R2 - CYLDTA.CYRAD2[n]);
    if (std::fabs(CCYL) < 0.0001f || (CCYL < 0.0f) != INSIDE) return -1.0;
    const double R = std::sqrt(R2), RC = std::sqrt(double(CYLDTA.CYRAD2[n]));
    return INSIDE ? RC - R : R - RC;
}

} // namespace

void cylinder::HOWFAR() {
    const int32_t np = STACK.NSTK;
    const int32_t IRL = STACK.IR[np];
    // 1. Regions 1 (front), 42 (behind) and 43 (outside) discard the particle.
    if (IRL <= 1 || IRL >= PASSIT.NCELL + 2) {
        EPCONT.IDROP = 1;
        return;
    }
    // 2. Slab and ring of the cell.
    const int32_t NSLAB = (IRL - 2) / PASSIT.NCYL + 1;
    const int32_t NANNU = (IRL - 2) - PASSIT.NCYL * (NSLAB - 1) + 1;

    // DNEAR: the distance to the nearest surface of the cell (its two z-planes, its one or two
    // cylinders), less DNEAR_MARGIN (kernel/user.h). A step no longer than it meets none of
    // them: the tests below would not shorten it, so they are skipped, and the kernel skips
    // the call itself while the step stays within DNEAR.
    {
        const auto& PC = PLADTA.PCOORD;
        const auto& PN = PLADTA.PNORM;
        const int32_t NPL2 = NSLAB, NPL1 = NSLAB + 1;
        const double X = STACK.X[np], Y = STACK.Y[np], Z = STACK.Z[np];
        const double D1 = (PC[1][NPL1] - X) * PN[1][NPL1] + (PC[2][NPL1] - Y) * PN[2][NPL1] +
                          (PC[3][NPL1] - Z) * PN[3][NPL1];
        const double D2 = (X - PC[1][NPL2]) * PN[1][NPL2] + (Y - PC[2][NPL2]) * PN[2][NPL2] +
                          (Z - PC[3][NPL2]) * PN[3][NPL2];
        double DIN = std::min(std::min(D1, D2), cylinder_in(NANNU, true));
        if (NANNU > 1) DIN = std::min(DIN, cylinder_in(NANNU - 1, false));
        const float DNEAR = float(DIN - DNEAR_MARGIN);
        STACK.DNEAR[np] = DNEAR;
        if (EPCONT.USTEP <= DNEAR) return;
    }

    // 3. The two z-planes of the slab.
    {
        const int32_t NPL2 = NSLAB, NPL1 = NSLAB + 1;
        const int32_t NRG1 = NSLAB < PASSIT.NPLAN - 1 ? IRL + PASSIT.NCYL : PASSIT.NCELL + 2;
        const int32_t NRG2 = NSLAB >= 2 ? IRL - PASSIT.NCYL : 1;
        const float X = STACK.X[np], Y = STACK.Y[np], Z = STACK.Z[np];
        const float U = STACK.U[np], V = STACK.V[np], W = STACK.W[np];
        PLANE2(PLADTA.PCOORD, PLADTA.PNORM, NPL1, NRG1, NPL2, NRG2, X, Y, Z, U, V, W, EPCONT.USTEP, EPCONT.IRNEW);
    }

    // 4. The cylinders of the ring: the inner one first (from outside), then the outer.
    const int32_t NRG2 = NANNU < PASSIT.NCYL ? IRL + 1 : PASSIT.NCELL + 3;
    float TCYL;
    if (NANNU > 1) {
        const int32_t NRG1 = IRL - 1;
        const int32_t NCL1 = NANNU - 1, NCL2 = NANNU;
        if (cylinder_hit(NCL1, 0, TCYL)) {
            // The inner cylinder, when hit, is nearer than the outer one.
            if (TCYL <= EPCONT.USTEP) {
                EPCONT.USTEP = TCYL;
                EPCONT.IRNEW = NRG1;
            }
            return;
        }
        if (cylinder_hit(NCL2, 1, TCYL) && TCYL <= EPCONT.USTEP) {
            EPCONT.USTEP = TCYL;
            EPCONT.IRNEW = NRG2;
        }
    } else {
        if (cylinder_hit(1, 1, TCYL) && TCYL <= EPCONT.USTEP) {
            EPCONT.USTEP = TCYL;
            EPCONT.IRNEW = NRG2;
        }
    }
}

int32_t cylinder::WHERE(float X, float Y, float Z, int32_t IR) {
    const auto& PC = PLADTA.PCOORD;
    const int32_t NCYL = PASSIT.NCYL, NCELL = PASSIT.NCELL, NPLAN = PASSIT.NPLAN;
    // The squared distance from the axis and the tolerance on it, as HOWFAR forms them.
    const float R2 = float(double(X) * X + double(Y) * Y);
    const float TOL = 0.0001f;
    auto beyond = [&](int32_t r) {
        if (r == 1) return Z <= PC[3][1];
        if (r == NCELL + 2) return Z >= PC[3][NPLAN];
        return R2 >= CYLDTA.CYRAD2[NCYL] - TOL; // outside the outer cylinder
    };
    auto in_cell = [&](int32_t r) {
        const int32_t S = (r - 2) / NCYL + 1, R = (r - 2) - NCYL * (S - 1) + 1;
        return PC[3][S] <= Z && Z <= PC[3][S + 1] && (R == 1 || R2 >= CYLDTA.CYRAD2[R - 1] - TOL) &&
               R2 <= CYLDTA.CYRAD2[R] + TOL;
    };
    if (IR >= 2 && IR <= NCELL + 1) {
        if (in_cell(IR)) return IR;
    } else if ((IR == 1 || IR == NCELL + 2 || IR == NCELL + 3) && beyond(IR)) {
        return IR;
    }
    // A point on the face of a cell is named by the cell.
    for (int32_t r = 2; r <= NCELL + 1; ++r)
        if (in_cell(r)) return r;
    for (int32_t r : {1, NCELL + 2, NCELL + 3})
        if (beyond(r)) return r;
    return 0; // not reached for a finite point
}
