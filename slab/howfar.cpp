// HOWFAR of slabdet: shortens the step to the nearest plane of the particle's cell ahead and
// names the region beyond it, and sets the particle's DNEAR; discards particles in the vacuum
// regions around the detector.
#include "slab/howfar.h"

#include "driver/planes.h"
#include "driver/run/runsetup.h"
#include "kernel.h"
#include "slab/slabblocks.h"
#include <algorithm>
#include <cstring>
#include <initializer_list>

using slab::PASSIT;
using slab::PLADTA;

namespace {

// The bit pattern of a single-precision value; ONE that of 1.0f.
inline uint32_t bits(float x) {
    uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}
constexpr uint32_t ONE = 0x3f800000u;

// The same test for a pair whose two planes both have the unit normal along coordinate AX
// (1 x, 2 y, 3 z), as every pair of slabdet has; any other pair takes the general test
// PLANE2 (driver/planes.h). The result is
// the same to the last bit: in double, a product with an exact 0 is a zero and a product
// with an exact 1 is the other factor, and adding zeros to a non-zero value leaves it
// unchanged. So UDOTA is the direction cosine along AX when that is non-zero (when it is
// zero, both forms return, whatever the sign of the zero), and the numerator is the
// difference along AX when that is non-zero. A zero difference (the particle on the plane)
// goes to PLANE2, where the signs of the zero products decide the sign of the zero.
template <int AX>
inline void PLANE2AX(int32_t NPL1, int32_t NRG1, int32_t NPL2, int32_t NRG2, float X, float Y, float Z, float U,
                     float V, float W, float& USTEP, int32_t& IRNEW) {
    const auto& PC = PLADTA.PCOORD;
    const auto& PN = PLADTA.PNORM;
    constexpr int B = AX % 3 + 1, C = (AX + 1) % 3 + 1; // the two other coordinates
    // The normals are tested by their bit patterns, in one branch: 1.0f and +0.0f exactly
    // (a normal with a -0.0f component, also exact, merely takes PLANE2).
    if (((bits(PN[AX][NPL1]) ^ ONE) | bits(PN[B][NPL1]) | bits(PN[C][NPL1]) | (bits(PN[AX][NPL2]) ^ ONE) |
         bits(PN[B][NPL2]) | bits(PN[C][NPL2])) != 0) {
        PLANE2(PC, PN, NPL1, NRG1, NPL2, NRG2, X, Y, Z, U, V, W, USTEP, IRNEW);
        return;
    }
    const float UA = AX == 1 ? U : AX == 2 ? V : W; // the direction cosine along AX
    const float XA = AX == 1 ? X : AX == 2 ? Y : Z; // the position along AX
    if (UA == 0.0f) return;                         // parallel to the pair
    const int32_t NPL = UA > 0.0f ? NPL1 : NPL2;    // the plane ahead
    const double D = double(PC[AX][NPL]) - XA;
    if (D == 0.0) {
        PLANE2(PC, PN, NPL1, NRG1, NPL2, NRG2, X, Y, Z, U, V, W, USTEP, IRNEW);
        return;
    }
    const float TVAL = float(D / UA);
    if (TVAL <= USTEP) {
        USTEP = TVAL;
        IRNEW = UA > 0.0f ? NRG1 : NRG2;
    }
}

// The distance from the particle to the inside of a pair (the smaller of its distances to the
// two planes, negative when the particle lies beyond one of them), in double: along AX when
// both normals are the unit vector along AX, otherwise along the normals.
template <int AX>
inline double PAIRIN(int32_t NPL1, int32_t NPL2, float X, float Y, float Z) {
    const auto& PC = PLADTA.PCOORD;
    const auto& PN = PLADTA.PNORM;
    constexpr int B = AX % 3 + 1, C = (AX + 1) % 3 + 1;
    if (((bits(PN[AX][NPL1]) ^ ONE) | bits(PN[B][NPL1]) | bits(PN[C][NPL1]) | (bits(PN[AX][NPL2]) ^ ONE) |
         bits(PN[B][NPL2]) | bits(PN[C][NPL2])) == 0) {
        const double XA = AX == 1 ? X : AX == 2 ? Y : Z;
        return std::min(double(PC[AX][NPL1]) - XA, XA - double(PC[AX][NPL2]));
    }
    const double D1 = (double(PC[1][NPL1]) - X) * PN[1][NPL1] + (double(PC[2][NPL1]) - Y) * PN[2][NPL1] +
                      (double(PC[3][NPL1]) - Z) * PN[3][NPL1];
    const double D2 = (double(X) - PC[1][NPL2]) * PN[1][NPL2] + (double(Y) - PC[2][NPL2]) * PN[2][NPL2] +
                      (double(Z) - PC[3][NPL2]) * PN[3][NPL2];
    return std::min(D1, D2);
}

} // namespace

void slab::HOWFAR() {
    const int32_t NP = STACK.NSTK;
    const int32_t IRL = STACK.IR[NP];
    const int32_t NPERL = PASSIT.NPERL;
    const int32_t NCELL = PASSIT.NCELL;

    // Every region outside the 100 cells is a discard region, whatever the direction.
    if (IRL == 1 || IRL >= NCELL + 2) {
        EPCONT.IDROP = 1;
        return;
    }

    // Layer I, row J, column K of the cell (truncating integer division). The division by
    // the constant 25 cells per layer, which slabdet always has, is done by the compiler as a
    // multiplication: the same quotient, without the latency of a division instruction.
    const int32_t I = (NPERL == 25 ? (IRL - 2) / 25 : (IRL - 2) / NPERL) + 1;
    const int32_t r = (IRL - 2) - NPERL * (I - 1);
    const int32_t J = r / 5 + 1;
    const int32_t K = r - 5 * (J - 1) + 1;

    const float X = STACK.X[NP], Y = STACK.Y[NP], Z = STACK.Z[NP];
    const float U = STACK.U[NP], V = STACK.V[NP], W = STACK.W[NP];

    // USTEP and IRNEW are worked on in locals, which stay in registers from one pair to the
    // next, and stored once at the end; nothing else reads or writes them in between, so
    // the comparisons and the stored values are the same.
    float USTEP = EPCONT.USTEP;
    int32_t IRNEW = EPCONT.IRNEW;

    // DNEAR: the distance to the nearest plane of the cell, less DNEAR_MARGIN (kernel/user.h)
    // that covers the rounding of the distances along the ray and of the positions and DNEAR
    // as the kernel moves the particle. A step no longer than it reaches no plane: none of
    // the tests below would shorten it, so they are skipped, and the kernel skips the call
    // itself while the step stays within DNEAR.
    const double DIN = std::min(std::min(PAIRIN<3>(I + 1, I, X, Y, Z), PAIRIN<2>(J + 6, J + 5, X, Y, Z)),
                                PAIRIN<1>(K + 12, K + 11, X, Y, Z));
    const float DNEAR = float(DIN - DNEAR_MARGIN);
    STACK.DNEAR[NP] = DNEAR;
    if (USTEP <= DNEAR) return;

    // The pairs in the order z, y, x: with the test TVAL <= USTEP, of two planes at the
    // same distance the later pair wins (x over y over z). The last layer is fixed at 4.
    PLANE2AX<3>(I + 1, I <= 3 ? IRL + NPERL : NCELL + 2, I, I >= 2 ? IRL - NPERL : 1, X, Y, Z, U, V, W, USTEP,
                IRNEW);
    PLANE2AX<2>(J + 6, J <= 4 ? IRL + 5 : NCELL + 3, J + 5, J >= 2 ? IRL - 5 : NCELL + 4, X, Y, Z, U, V, W, USTEP,
                IRNEW);
    PLANE2AX<1>(K + 12, K <= 4 ? IRL + 1 : NCELL + 5, K + 11, K >= 2 ? IRL - 1 : NCELL + 6, X, Y, Z, U, V, W,
                USTEP, IRNEW);
    EPCONT.USTEP = USTEP;
    EPCONT.IRNEW = IRNEW;
}

int32_t slab::WHERE(float X, float Y, float Z, int32_t IR) {
    const auto& PC = PLADTA.PCOORD;
    const int32_t NPERL = PASSIT.NPERL, NCELL = PASSIT.NCELL;
    // The discard regions: in front (1), behind (102), beyond +y, -y, +x, -x (103 to 106),
    // each the half-space beyond the detector's face (a point beyond two faces lies in both).
    auto beyond = [&](int32_t r) {
        if (r == 1) return Z <= PC[3][1];
        if (r == NCELL + 2) return Z >= PC[3][5];
        if (r == NCELL + 3) return Y >= PC[2][11];
        if (r == NCELL + 4) return Y <= PC[2][6];
        if (r == NCELL + 5) return X >= PC[1][17];
        return X <= PC[1][12];
    };
    // Cell (layer I, row J, column K): between its planes, as HOWFAR decodes them.
    auto in_cell = [&](int32_t r) {
        const int32_t I = (r - 2) / NPERL + 1, rest = (r - 2) - NPERL * (I - 1);
        const int32_t J = rest / 5 + 1, K = rest - 5 * (J - 1) + 1;
        return PC[3][I] <= Z && Z <= PC[3][I + 1] && PC[2][J + 5] <= Y && Y <= PC[2][J + 6] &&
               PC[1][K + 11] <= X && X <= PC[1][K + 12];
    };
    if (IR >= 2 && IR <= NCELL + 1) {
        if (in_cell(IR)) return IR;
    } else if ((IR == 1 || (IR >= NCELL + 2 && IR <= NCELL + 6)) && beyond(IR)) {
        return IR;
    }
    // A point on the face of a cell is named by the cell.
    for (int32_t r = 2; r <= NCELL + 1; ++r)
        if (in_cell(r)) return r;
    for (int32_t r : {1, NCELL + 2, NCELL + 3, NCELL + 4, NCELL + 5, NCELL + 6})
        if (beyond(r)) return r;
    return 0; // not reached for a finite point
}
