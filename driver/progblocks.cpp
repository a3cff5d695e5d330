// The one instance of each program block shared by slabdet and cyldet (zero at load; the
// set-up gives the limits their values).
#include "driver/progblocks.h"

Totals TOTALS{};
Lines LINES{};
