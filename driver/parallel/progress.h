// The progress of the run on standard error (never in the listing): the histories done, the
// rate and the time left. On a terminal one line rewritten in place at most four times a
// second; otherwise (a log) a line of its own when at least 5 % of the run and at least a
// minute have passed since the last one. The count only grows: it is the histories whose
// sums have arrived, in whatever order the pieces of a parallel run end.
#pragma once

#include <cstdint>

namespace progress {
// The start of the run's histories: the clock and the count from 0.
void start();
// DONE of TOTAL histories have arrived.
void show(int64_t done, int64_t total);
} // namespace progress

// Clears the progress line on standard error (if one was shown).
void PRGEND();
