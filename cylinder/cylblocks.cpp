// The one instance of each geometry block of cyldet (filled at set-up).
#include "cylblocks.h"

CylPassit PASSIT{};
CylPladta PLADTA{};
Cyldta CYLDTA{};
