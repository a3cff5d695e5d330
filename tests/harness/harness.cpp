// The geometry and scoring routines that the unit and physics tests register with the kernel.
#include "harness.h"
#include "kernel.h"

namespace harness {
std::function<void()> howfar;
std::function<void(int32_t)> ausgab;

void record_events(std::vector<Event>& events) {
    events.clear();
    ausgab = [&events](int32_t iarg) {
        const int32_t n = STACK.NSTK;
        events.push_back({iarg, n, STACK.IQ[n], STACK.IR[n], STACK.E[n], EPCONT.DEPE});
    };
}

void reset() {
    howfar = nullptr;
    ausgab = nullptr;
}
} // namespace harness

namespace {
void howfar_hook() {
    if (harness::howfar) harness::howfar();
}
void ausgab_hook(int32_t IARG) {
    if (harness::ausgab) harness::ausgab(IARG);
}
// Registered before main: every test of the unit and physics tiers drives the kernel
// through these two, whatever it installs in harness::howfar and harness::ausgab.
const bool registered = (USRSET(howfar_hook, ausgab_hook), true);
} // namespace
