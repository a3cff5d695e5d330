// The run values and the energies that follow from them.
#include "driver/blocks/rundat.h"

#include "kernel.h"

Rundat RUNDAT{};
Batch BATCH{};
Faces FACES{};

double FULLE() {
    const int32_t IQI = RUNDAT.IQI;
    return (IQI == -1 || IQI == 1) ? RUNDAT.AVKE : double(RUNDAT.EI);
}

double FACET0() { return RUNDAT.IQI == -1 || RUNDAT.IQI == 1 ? RUNDAT.EI - double(USEFUL.DRMASS) : double(RUNDAT.EI); }
