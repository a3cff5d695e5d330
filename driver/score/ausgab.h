// The scoring routine that slabdet and cyldet share, registered with the kernel at set-up.
#pragma once

#include <cstdint>

namespace driver {

// Adds event IARG of the top particle to the energy and event-count tallies, sums the
// history's detector energy, scores entries into detector regions in the crossing spectra
// and writes the debug lines of the first histories.
void AUSGAB(int32_t IARG);

} // namespace driver
