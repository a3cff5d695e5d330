// The run's settings: RUNOPT as no option changes it, the program's name in the messages, the
// output paths and the version.
#include "driver/blocks/runopt.h"

#include "state/random.h"

#include <filesystem>

#ifndef SHOWER_VERSION
#define SHOWER_VERSION "unknown"
#endif

const char* PRGNAM = "SLABDET";

Runopt RUNOPT{RNG_MCG, false, MCG_DEFAULT_SEED, 1, {}, RAYL_OFF, {}, ESALG_MIXED, 0.0f, 0.0f};

std::string OUTPTH(const char* NAME) {
    if (RUNOPT.OUTDIR.empty()) return NAME;
    return (std::filesystem::path(RUNOPT.OUTDIR) / NAME).string();
}

const char* VERSION() { return SHOWER_VERSION; }
