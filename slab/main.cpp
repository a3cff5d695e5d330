// slabdet: response of a detector of four layers of 5 x 5 rectangular cells to a beam of
// photons, electrons or positrons. Set-up, 50 batches of histories, results.
#include "driver/history.h"
#include "driver/mpirun.h"
#include "driver/options.h"
#include "driver/resjson.h"
#include "driver/rundesc.h"
#include "driver/worksplit.h"
#include "io/fio.h"
#include "slab/setup.h"
#include "slab/slabresults.h"

int main(int argc, char** argv) {
    fio::guard_std_streams(); // before anything can open a file
    RUNARG(argc, argv,
           {"slabdet", "response of a detector of four layers of 5 x 5 rectangular cells to a beam", "vaskslab.dat",
            126});
    fio::set_stop_path(DRVSTP); // a fatal stop anywhere below ends the run here
    MPISTA(argc, argv, "slabdet");
    if (RUNOPT.DESCRIBE) RDDESC(Geom::Slab, "slabdet", "vaskslab.dat", slab::SLABIN.PARAM, slab::SLCHEK);
    if (MPIRNK() == 0) RDSTEP(Geom::Slab, "slabdet", "vaskslab.dat");
    MPIINP(INPFLS("vaskslab.dat"));
    INPLOC(Geom::Slab, "slabdet", "vaskslab.dat");
    slab::SETUP();
    BATCHS(Broaden::FromTenthKeV);
    slab::SLRESU();
    const bool ok = MPIRNK() > 0 || RESJSN({"slabdet", "vaskslab.dat", slab::SLABIN.PARAM, 126});
    MPIFIN();
    fio::stop(ok ? 0 : 2);
}
