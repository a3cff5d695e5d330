// The plane-pair test that the geometry routines of slabdet and cyldet share: the distance
// along the top particle's direction to the one plane of a pair that lies ahead.
#pragma once

#include <cstdint>

// Planes are given by a point PC[i][j] and a unit normal PN[i][j] (i = 1, 2, 3 for x, y, z;
// plane j). NPL1 is the pair's high plane (region NRG1 beyond it), NPL2 the low plane
// (region NRG2 beyond). The particle moving along the normal of NPL1 (U.n > 0) can cross
// only NPL1; moving against it, only NPL2, tested with its normal reversed; moving parallel
// (U.n exactly 0), neither. A crossing at a distance TVAL <= USTEP shortens USTEP to it and
// names the region beyond. The values are single precision; each expression is evaluated in
// double and rounded once where it is stored. A particle that has just passed the plane ahead
// gets a marginally negative distance (no clamping).
template <int NP>
inline void PLANE2(const float (&PC)[4][NP], const float (&PN)[4][NP], int32_t NPL1, int32_t NRG1, int32_t NPL2,
                   int32_t NRG2, float X, float Y, float Z, float U, float V, float W, float& USTEP,
                   int32_t& IRNEW) {
    float UDOTA = float(double(PN[1][NPL1]) * U + double(PN[2][NPL1]) * V + double(PN[3][NPL1]) * W);
    float UDOTAP = UDOTA;
    if (UDOTA == 0.0f) return; // parallel to the pair
    if (UDOTAP > 0.0f) {
        const float TVAL = float(((double(PC[1][NPL1]) - X) * PN[1][NPL1] + (double(PC[2][NPL1]) - Y) * PN[2][NPL1] +
                                  (double(PC[3][NPL1]) - Z) * PN[3][NPL1]) /
                                 UDOTA);
        if (TVAL <= USTEP) {
            USTEP = TVAL;
            IRNEW = NRG1;
        }
        return;
    }
    // Moving away from NPL1: numerator and UDOTA of NPL2 are both negative, so the distance
    // comes out positive.
    UDOTA = float(double(PN[1][NPL2]) * U + double(PN[2][NPL2]) * V + double(PN[3][NPL2]) * W);
    UDOTAP = -UDOTA;
    if (UDOTA == 0.0f) return;
    if (UDOTAP > 0.0f) {
        const float TVAL = float(((double(PC[1][NPL2]) - X) * PN[1][NPL2] + (double(PC[2][NPL2]) - Y) * PN[2][NPL2] +
                                  (double(PC[3][NPL2]) - Z) * PN[3][NPL2]) /
                                 UDOTA);
        if (TVAL <= USTEP) {
            USTEP = TVAL;
            IRNEW = NRG2;
        }
    }
}
