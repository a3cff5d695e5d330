// The results of slabdet: run summary, efficiencies, pulse-height distribution (listing and
// vordata.out), crossing spectra and the tally summaries.
#include "slab/slabresults.h"

#include "driver/history.h"
#include "io/fio.h"
#include "kernel.h"

namespace slab {

void SLRESU() {
    if (RNGSEL.KIND == RNG_MCG) {
        fio::write(6,
                   "('1',I10,' CASES COMPLETED',/,/,' IXXST=',I12,/,' IXXEND=',I12,/,/,' AVAILABLE K.E.=',G15.5,"
                   "' MEV',/,' TOTKE=',E15.5,' MEV',/,/)",
                   LINES.NCOUNT, RUNDAT.IXXST, RUNDAT.IXXEND, RUNDAT.AVKE, RUNDAT.TOTKE);
        RESGEN();
    } else {
        // The counter-based generator has no end state: its name, seed and draw count instead.
        fio::write(6, "('1',I10,' CASES COMPLETED',/)", LINES.NCOUNT);
        RESGEN();
        fio::write(6, "(' AVAILABLE K.E.=',G15.5,' MEV',/,' TOTKE=',E15.5,' MEV',/,/)", RUNDAT.AVKE, RUNDAT.TOTKE);
    }
    // The detector-size numbers of this record are fixed constants of the listing.
    fio::write(6,
               "(' Rectangular plane geometry',/,' Detector length=',G15.5,' cm',/,' Width of X-direction =',G15.5,"
               "' cm',/,' Width of Y-direction =',G15.5,' cm',/)",
               0.0076f, 1.0f, 1.0f);
    RESFOR(nullptr);
    RESEFF();
    RESPHD("(/,' E (MeV )   intensity  +- error (counts) ')", "(G10.4,G15.5,G15.5)");
    RESSPC();
    RESTAL();
    RESFAC();
}

} // namespace slab
