// The table of the program's geometry and scoring routines, and their registration. The
// entries start at routines that stop the run, so that a program that forgot to register
// gets a message instead of a jump through a null pointer.
#include "io/fio.h"
#include "kernel.h"

namespace {
[[noreturn]] void no_howfar() {
    fio::fatal("(' STOPPED: NO GEOMETRY ROUTINE (HOWFAR) REGISTERED BEFORE TRANSPORT')");
}
[[noreturn]] void no_ausgab(int32_t) {
    fio::fatal("(' STOPPED: NO SCORING ROUTINE (AUSGAB) REGISTERED BEFORE TRANSPORT')");
}
} // namespace

Hooks HOOKS{no_howfar, no_ausgab};

void USRSET(void (*howfar)(), void (*ausgab)(int32_t)) {
    HOOKS.HOWFAR = howfar ? howfar : no_howfar;
    HOOKS.AUSGAB = ausgab ? ausgab : no_ausgab;
}
