// The HOWFAR and AUSGAB that the kernel calls in the unit and physics tests.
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

void HOWFAR() {
    if (harness::howfar) harness::howfar();
}

void AUSGAB(int32_t IARG) {
    if (harness::ausgab) harness::ausgab(IARG);
}
