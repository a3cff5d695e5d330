// slabdet: response of a detector of four layers of 5 x 5 rectangular cells to a beam of
// photons, electrons or positrons. Set-up, 50 batches of histories, results.
#include "history.h"
#include "io/fio.h"
#include "setup.h"
#include "slabresults.h"

int main() {
    SETUP();
    BATCHS(Broaden::FromTenthKeV);
    SLRESU();
    fio::stop(0);
}
