// The one instance of each geometry block of cyldet (filled at set-up).
#include "cylinder/cylblocks.h"

namespace cylinder {

CylPassit PASSIT{};
CylPladta PLADTA{};
Cyldta CYLDTA{};

} // namespace cylinder
