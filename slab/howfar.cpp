// HOWFAR of slabdet: shortens the step to the nearest plane of the particle's cell ahead and
// names the region beyond it; discards particles in the vacuum regions around the detector.
#include "kernel.h"
#include "slabblocks.h"

namespace {

// The plane test of one pair: NPL1 the high plane (region NRG1 beyond), NPL2 the low plane
// (region NRG2 beyond). The values are single precision; each expression is evaluated in
// double and rounded once where it is stored. IHIT: 1 crossing ahead,
// 0 moving away, 2 parallel (kept for the reader; the caller needs only USTEP and IRNEW).
inline void PLANE2(int32_t NPL1, int32_t NRG1, int32_t NPL2, int32_t NRG2, float X, float Y, float Z, float U,
                   float V, float W) {
    const auto& PC = PLADTA.PCOORD;
    const auto& PN = PLADTA.PNORM;
    int32_t IHIT;
    float TVAL;
    float UDOTA = float(double(PN[1][NPL1]) * U + double(PN[2][NPL1]) * V + double(PN[3][NPL1]) * W);
    float UDOTAP = UDOTA;
    if (UDOTA == 0.0f) {
        IHIT = 2; // parallel to the pair: neither plane is crossed
        (void)IHIT;
        return;
    }
    if (UDOTAP > 0.0f) {
        IHIT = 1;
        TVAL = float(((double(PC[1][NPL1]) - X) * PN[1][NPL1] + (double(PC[2][NPL1]) - Y) * PN[2][NPL1] +
                      (double(PC[3][NPL1]) - Z) * PN[3][NPL1]) /
                     UDOTA);
        if (TVAL <= EPCONT.USTEP) {
            EPCONT.USTEP = TVAL;
            EPCONT.IRNEW = NRG1;
        }
        return;
    }
    // Moving away from NPL1: test NPL2 with its normal reversed. Numerator and UDOTA are
    // both negative, so the distance comes out positive (or marginally negative when the
    // particle has just passed the plane; no clamping).
    IHIT = 0;
    (void)IHIT;
    UDOTA = float(double(PN[1][NPL2]) * U + double(PN[2][NPL2]) * V + double(PN[3][NPL2]) * W);
    UDOTAP = -UDOTA;
    if (UDOTA == 0.0f) return;
    if (UDOTAP > 0.0f) {
        TVAL = float(((double(PC[1][NPL2]) - X) * PN[1][NPL2] + (double(PC[2][NPL2]) - Y) * PN[2][NPL2] +
                      (double(PC[3][NPL2]) - Z) * PN[3][NPL2]) /
                     UDOTA);
        if (TVAL <= EPCONT.USTEP) {
            EPCONT.USTEP = TVAL;
            EPCONT.IRNEW = NRG2;
        }
    }
}

} // namespace

void HOWFAR() {
    const int32_t NP = STACK.NSTK;
    const int32_t IRL = STACK.IR[NP];
    const int32_t NPERL = PASSIT.NPERL;
    const int32_t NCELL = PASSIT.NCELL;

    // Every region outside the 100 cells is a discard region, whatever the direction.
    if (IRL == 1 || IRL >= NCELL + 2) {
        EPCONT.IDROP = 1;
        return;
    }

    // Layer I, row J, column K of the cell (truncating integer division).
    const int32_t I = (IRL - 2) / NPERL + 1;
    const int32_t r = (IRL - 2) - NPERL * (I - 1);
    const int32_t J = r / 5 + 1;
    const int32_t K = r - 5 * (J - 1) + 1;

    const float X = STACK.X[NP], Y = STACK.Y[NP], Z = STACK.Z[NP];
    const float U = STACK.U[NP], V = STACK.V[NP], W = STACK.W[NP];

    // The pairs in the order z, y, x: with the test TVAL <= USTEP, of two planes at the
    // same distance the later pair wins (x over y over z). The last layer is fixed at 4.
    PLANE2(I + 1, I <= 3 ? IRL + NPERL : NCELL + 2, I, I >= 2 ? IRL - NPERL : 1, X, Y, Z, U, V, W);
    PLANE2(J + 6, J <= 4 ? IRL + 5 : NCELL + 3, J + 5, J >= 2 ? IRL - 5 : NCELL + 4, X, Y, Z, U, V, W);
    PLANE2(K + 12, K <= 4 ? IRL + 1 : NCELL + 5, K + 11, K >= 2 ? IRL - 1 : NCELL + 6, X, Y, Z, U, V, W);
}
