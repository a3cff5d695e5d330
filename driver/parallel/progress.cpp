// The progress line of a run on standard error.
#include "driver/parallel/progress.h"

#include <chrono>
#include <cstdio>
#include <unistd.h>

namespace {

// Prints a throttled progress line from one shared record: start must run first to set the clocks,
// show measures against the last line printed, and PRGEND erases what a terminal still displays.
struct Progress {
    bool tty = false;
    bool shown = false;
    int64_t lastdone = 0;
    std::chrono::steady_clock::time_point start, last;
};
Progress g_progress;

} // namespace

void progress::start() {
    g_progress.tty = isatty(2) != 0;
    g_progress.shown = false;
    g_progress.lastdone = 0;
    // Setting last as well makes the first line wait a full interval.
    g_progress.start = g_progress.last = std::chrono::steady_clock::now();
}

void progress::show(int64_t done, int64_t total) {
    const auto now = std::chrono::steady_clock::now();
    if (g_progress.tty) {
        // A skipped call leaves last alone, so frequent calls cannot postpone the next line.
        if (now - g_progress.last < std::chrono::milliseconds(250)) return;
    } else if (now - g_progress.last < std::chrono::seconds(60) || 20 * (done - g_progress.lastdone) < total ||
               done >= total) {
        // With total 1000, a log line needs 50 more histories; none is printed at completion.
        return;
    }
    g_progress.last = now;
    g_progress.lastdone = done;
    const double secs = std::chrono::duration<double>(now - g_progress.start).count();
    // Averaged since start; zero gives 0 left, not a division by zero.
    const double rate = secs > 0 ? done / secs : 0.0;
    const double left = rate > 0 ? (total - done) / rate : 0.0;
    // Rounded to whole seconds: 3661.4 gives 1:01:01.
    const long l = static_cast<long>(left + 0.5);
    std::fprintf(stderr, "%s%lld/%lld histories (%3.0f %%)  %10.0f histories/s  %ld:%02ld:%02ld left%s",
                 g_progress.tty ? "\r" : "", static_cast<long long>(done), static_cast<long long>(total),
                 100.0 * double(done) / double(total), rate, l / 3600, (l / 60) % 60, l % 60,
                 g_progress.tty ? " " : "\n");
    std::fflush(stderr);
    // Log lines end in a newline and need no erasing.
    g_progress.shown = g_progress.tty;
}

void PRGEND() {
    if (g_progress.shown) {
        std::fprintf(stderr, "\r%79s\r", "");
        std::fflush(stderr);
        g_progress.shown = false;
    }
}
