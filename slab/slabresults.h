// The results section of the slabdet listing and vordata.out, after the last batch.
#pragma once

namespace slab {

void SLRESU();

} // namespace slab
