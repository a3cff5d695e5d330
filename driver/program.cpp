// The main routine both programs share.
#include "driver/program.h"

#include "driver/score/detectors.h"
#include "driver/run/medlib.h"
#include "driver/parallel/mpirun.h"
#include "driver/run/options.h"
#include "driver/run/resjson.h"
#include "driver/parallel/worksplit.h"
#include "driver/stop.h"
#include "io/fio.h"

void DRIVE(int argc, char** argv, const Program& P) {
    fio::guard_std_streams(); // before anything can open a file
    RUNARG(argc, argv, {P.NAME, P.SUMMARY, P.PARFIL, P.NPARAM, P.OVERLAPS});
    SIGEND(P.NAME); // a signal ends the run with a message and a status, from here on
    fio::set_stop_path(DRVSTP); // a fatal stop anywhere below ends the run here
    MPISTA(argc, argv, P.NAME);
    if (RUNOPT.DESCRIBE) RDDESC(*P.DESC, P.NAME, P.PARFIL, P.PARAM, P.CHECK);
    if (MPIRNK() == 0) RDSTEP(*P.DESC, P.NAME, P.PARFIL);
    if (MPIRNK() == 0) material_library::add_missing_media(P.NAME);
    if (MPIRNK() == 0) RDWRIT(*P.DESC, P.NAME);
    MPIINP(INPFLS(*P.DESC, P.PARFIL));
    INPLOC(*P.DESC, P.NAME, P.PARFIL);
    P.SETUP();
    detectors::set_up(P.RULE, P.NAME, P.PARAM, P.NPARAM);
    BATCHS(P.RULE);
    if (MPIRNK() == 0) detectors::close_list_mode();
    P.RESULTS();
    detectors::write_listing();
    const bool ok = MPIRNK() > 0 || RESJSN({P.NAME, P.PARFIL, P.PARAM, P.NPARAM, P.INPUTS});
    MPIFIN();
    fio::stop(ok ? 0 : 2);
}
