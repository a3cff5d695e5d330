// The results of cyldet: run summary, the electron-step algorithm and detector size, the
// efficiencies, the pulse-height distribution (listing and vordata.out, whose counts are
// fixed-point), the crossing spectra and the tally summaries.
#include "cylinder/cylresults.h"

#include "cylinder/cylblocks.h"
#include "driver/history.h"
#include "driver/run/runsetup.h"
#include "io/fio.h"
#include "kernel.h"
#include "driver/blocks/progblocks.h"

namespace cylinder {

void CYRESU() {
    fio::write(6, "(I10,' CASES COMPLETED',/,/)", LINES.NCOUNT);
    RESGEN();
    ESRESU();
    // The detector as built: its length is the sum of the slab thicknesses (the last plane,
    // the first being at z = 0), its radius that of the outer cylinder.
    fio::write(6, "(/,' Detector length=',G15.5,' cm',/,' Detector radius=',G15.5,' cm',/)",
               PLADTA.PCOORD[3][PASSIT.NPLAN], CYLDTA.CYRAD[PASSIT.NCYL]);
    RESFOR("(G10.3)");
    RESEFF();
    RESPHD("(/,' E (MeV )  .intensity  .+- error  (counts) ',/)", "(G10.4,F15.5,G15.5)");
    RESSPC();
    RESTAL();
    RESFAC();
}

} // namespace cylinder
