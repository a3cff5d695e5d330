// cyldet: response of a detector of eight slabs along the beam axis, each cut into five
// coaxial rings, to a beam of photons, electrons or positrons. Set-up, 50 batches of
// histories, results.
#include "cylinder/cylblocks.h"
#include "cylinder/cylresults.h"
#include "cylinder/setup.h"
#include "driver/history.h"
#include "driver/mpirun.h"
#include "driver/options.h"
#include "driver/resjson.h"
#include "driver/rundesc.h"
#include "driver/worksplit.h"
#include "io/fio.h"

int main(int argc, char** argv) {
    fio::guard_std_streams(); // before anything can open a file
    RUNARG(argc, argv,
           {"cyldet", "response of a detector of eight slabs cut into five coaxial rings to a beam", "vaskcylind.dat",
            65});
    fio::set_stop_path(DRVSTP); // a fatal stop anywhere below ends the run here
    MPISTA(argc, argv, "cyldet");
    if (RUNOPT.DESCRIBE) RDDESC(Geom::Cylinder, "cyldet", "vaskcylind.dat", cylinder::CYLIN.PARAM, cylinder::CYCHEK);
    if (MPIRNK() == 0) RDSTEP(Geom::Cylinder, "cyldet", "vaskcylind.dat");
    MPIINP(INPFLS("vaskcylind.dat"));
    INPLOC(Geom::Cylinder, "cyldet", "vaskcylind.dat");
    cylinder::CYSETP();
    BATCHS(Broaden::AboveOneKeV);
    cylinder::CYRESU();
    const bool ok = MPIRNK() > 0 || RESJSN({"cyldet", "vaskcylind.dat", cylinder::CYLIN.PARAM, 65});
    MPIFIN();
    fio::stop(ok ? 0 : 2);
}
