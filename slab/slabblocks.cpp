// The one instance of each slab geometry block (zero at load, filled by the set-up).
#include "slab/slabblocks.h"

namespace slab {

SlabPassit PASSIT{};
SlabPladta PLADTA{};

} // namespace slab
