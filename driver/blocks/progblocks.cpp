// The one instance of each program block shared by slabdet and cyldet (zero at load; the
// set-up gives the limits their values).
#include "driver/blocks/progblocks.h"

#include "kernel.h"

Totals TOTALS{};
Lines LINES{};

void DETMRK(int32_t NREG) {
    if (TOTALS.DETMED == 0.0f) return;
    for (int32_t r = 1; r <= NREG; ++r) TOTALS.DETREG[r] = INDET(MISC.MEDREG[r]);
}
