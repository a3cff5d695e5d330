// gdmldet: response of any detector described in GDML (navigated by VecGeom) to a source of
// photons, electrons or positrons: a point anywhere, a beam, or a volume source. Set-up, 50
// batches of histories, results.
#include "driver/program.h"
#include "gdml/setup.h"

int main(int argc, char **argv) {
    Program P{"gdmldet",
              "response of a detector described in GDML (geometry navigated by VecGeom)",
              "vaskgdml.dat",
              gdml::NPARAM,
              &gdml::GDMLRD,
              gdml::GDMPAR.PARAM,
              gdml::GDCHEK,
              gdml::SETUP,
              Broaden::AboveOneKeV,
              gdml::GDRESU,
              gdml::GDJSON,
              true};
    DRIVE(argc, argv, P);
}
