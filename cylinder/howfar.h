// The geometry routine of cyldet, registered with the kernel at set-up.
#pragma once

namespace cylinder {

// Shortens EPCONT.USTEP to the nearest z-plane or cylinder of the top particle's cell ahead
// and sets EPCONT.IRNEW to the region beyond; discards particles outside the 40 cells.
void HOWFAR();

} // namespace cylinder
