// The results section of the cyldet listing and vordata.out, after the last batch.
#pragma once

namespace cylinder {

void CYRESU();

} // namespace cylinder
