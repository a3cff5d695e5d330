// cyldet: response of a detector of eight slabs along the beam axis, each cut into five
// coaxial rings, to a beam of photons, electrons or positrons. Set-up, 50 batches of
// histories, results.
#include "cylresults.h"
#include "history.h"
#include "io/fio.h"
#include "setup.h"

int main() {
    CYSETP();
    BATCHS(Broaden::AboveOneKeV);
    CYRESU();
    fio::stop(0);
}
