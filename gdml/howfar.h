// The geometry routine of gdmldet, registered with the kernel at set-up.
#pragma once

namespace gdml {

// Shortens EPCONT.USTEP to the distance to the next boundary of the top particle's region
// along its direction (VecGeom's navigator of the region's logical volume) and sets
// EPCONT.IRNEW to the region beyond; sets DNEAR to the navigator's safety; discards particles
// beyond the world (IDROP).
void HOWFAR();

} // namespace gdml
