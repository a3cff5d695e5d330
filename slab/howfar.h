// The geometry routine of slabdet, registered with the kernel at set-up.
#pragma once

namespace slab {

// Shortens EPCONT.USTEP to the nearest plane of the top particle's cell ahead and sets
// EPCONT.IRNEW to the region beyond; discards particles outside the 100 cells (IDROP).
void HOWFAR();

} // namespace slab
