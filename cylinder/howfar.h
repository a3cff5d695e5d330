// The geometry routine of cyldet, registered with the kernel at set-up.
#pragma once

#include <cstdint>

namespace cylinder {

// Shortens EPCONT.USTEP to the nearest z-plane or cylinder of the top particle's cell ahead
// and sets EPCONT.IRNEW to the region beyond; discards particles outside the 40 cells.
void HOWFAR();

// The region that holds the point (X, Y, Z): IR when the point lies in it (its boundary
// included), otherwise the region found; from the same planes and cylinders as HOWFAR.
int32_t WHERE(float X, float Y, float Z, int32_t IR);

} // namespace cylinder
