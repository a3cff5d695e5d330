// cyldet: response of a detector of eight slabs along the beam axis, each cut into five
// coaxial rings, to a beam of photons, electrons or positrons. Set-up, 50 batches of
// histories, results.
#include "cylinder/cylresults.h"
#include "driver/history.h"
#include "driver/mpirun.h"
#include "driver/options.h"
#include "io/fio.h"
#include "cylinder/setup.h"

int main(int argc, char** argv) {
    fio::guard_std_streams(); // before anything can open a file
    RUNARG(argc, argv,
           {"cyldet", "response of a detector of eight slabs cut into five coaxial rings to a beam", "vaskcylind.dat",
            65});
    MPISTA(argc, argv, "cyldet");
    MPIINP({"vaskcylind.dat", "vaskjob.xse"});
    cylinder::CYSETP();
    BATCHS(Broaden::AboveOneKeV);
    cylinder::CYRESU();
    MPIFIN();
    fio::stop(0);
}
