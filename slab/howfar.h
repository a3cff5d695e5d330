// The geometry routine of slabdet, registered with the kernel at set-up.
#pragma once

#include <cstdint>

namespace slab {

// Shortens EPCONT.USTEP to the nearest plane of the top particle's cell ahead and sets
// EPCONT.IRNEW to the region beyond; discards particles outside the 100 cells (IDROP).
void HOWFAR();

// The region that holds the point (X, Y, Z): IR when the point lies in it (its boundary
// included), otherwise the region found; from the same planes as HOWFAR.
int32_t WHERE(float X, float Y, float Z, int32_t IR);

} // namespace slab
