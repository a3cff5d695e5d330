// The test harness's geometry and scoring: each test installs the HOWFAR and AUSGAB it
// needs (a medium without boundaries, a stack of layers, a recording scorer).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace harness {

// The routines the kernel's HOWFAR() and AUSGAB() forward to. The defaults: no boundary at
// all (the step is never shortened) and a scorer that records nothing.
extern std::function<void()> howfar;
extern std::function<void(int32_t)> ausgab;

// One AUSGAB call as the scorer saw it.
struct Event {
    int32_t iarg;
    int32_t nstk;
    int32_t iq;
    int32_t ir;
    double e;
    double depe;
};
// Installs a scorer that records every call into `events` (cleared first).
void record_events(std::vector<Event>& events);
// Restores the defaults.
void reset();

} // namespace harness
