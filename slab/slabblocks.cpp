// The one instance of each slab geometry block (zero at load, filled by the set-up).
#include "slab/slabblocks.h"

SlabPassit PASSIT{};
SlabPladta PLADTA{};
