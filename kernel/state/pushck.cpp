// The stop of a run whose particle stack is full: a shower that would hold more than MXSTK
// particles at once cannot be followed, and writing past the stack would corrupt the blocks.
#include "io/fio.h"
#include "kernel.h"

void STKFUL() {
    fio::fatal("(' STOPPED: THE PARTICLE STACK IS FULL (',I4,' ENTRIES); A PRODUCT CANNOT BE PUSHED')",
               MXSTK);
}
