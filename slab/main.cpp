// slabdet: response of a detector of four layers of 5 x 5 rectangular cells to a beam of
// photons, electrons or positrons. Set-up, 50 batches of histories, results.
#include "driver/program.h"
#include "slab/setup.h"
#include "slab/slabdesc.h"
#include "slab/slabresults.h"

int main(int argc, char** argv) {
    DRIVE(argc, argv,
          {"slabdet", "response of a detector of four layers of 5 x 5 rectangular cells to a beam", "vaskslab.dat",
           126, &SLABRD, slab::SLABIN.PARAM, slab::SLCHEK, slab::SETUP, Broaden::FromTenthKeV, slab::SLRESU});
}
