// The set-up of gdmldet: its run parameters, its part of the run description (the GDML file,
// the detector volumes, the volume source), its words, its checks and the set-up steps.
#pragma once

#include "driver/run/rundesc.h"

#include <cstdint>
#include <string>

namespace gdml {

// The 11 run parameters of gdmldet, 1-based: EI, NCASE, DELTAE, EMAXPH, ISOURC, DETMED (0:
// the detectors are volumes), RESOL, IQI, and the start point XI, YI, ZI.
constexpr int32_t NPARAM = 11;
struct Gdmpar {
    double PARAM[NPARAM + 1];
};
extern Gdmpar GDMPAR;

extern const Rdprog GDMLRD; // what gdmldet's run description holds of its own

void GDCHEK();        // range checks of the run parameters
void SETUP();         // the whole set-up
void GDRESU();        // the results section of the listing
std::string GDJSON(); // the geometry for results.json

} // namespace gdml
