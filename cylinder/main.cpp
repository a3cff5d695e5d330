// cyldet: response of a detector of eight slabs along the beam axis, each cut into five
// coaxial rings, to a beam of photons, electrons or positrons. Set-up, 50 batches of
// histories, results.
#include "cylinder/cylblocks.h"
#include "cylinder/cylresults.h"
#include "cylinder/cyldesc.h"
#include "cylinder/setup.h"
#include "driver/program.h"

int main(int argc, char** argv) {
    DRIVE(argc, argv,
          {"cyldet", "response of a detector of eight slabs cut into five coaxial rings to a beam", "vaskcylind.dat",
           65, &CYLRD, cylinder::CYLIN.PARAM, cylinder::CYCHEK, cylinder::CYSETP, Broaden::AboveOneKeV,
           cylinder::CYRESU});
}
