// The kernel's table of the program's routines: the kernel calls what the program registered,
// and a kernel used before anything was registered stops with a message naming the routine.
#include "kernel.h"

#include <gtest/gtest.h>

namespace {

int howfar_calls = 0;
int last_iarg = -1;
void count_howfar() { ++howfar_calls; }
void keep_iarg(int32_t IARG) { last_iarg = IARG; }

// Puts back whatever the test binary had registered (the harness's routines).
struct KeepHooks {
    Hooks saved = HOOKS;
    ~KeepHooks() { HOOKS = saved; }
};

TEST(Hooks, KernelCallsTheRegisteredRoutines) {
    KeepHooks keep;
    USRSET(count_howfar, keep_iarg);
    howfar_calls = 0;
    HOWFAR();
    HOWFAR();
    AUSGAB(3);
    EXPECT_EQ(howfar_calls, 2);
    EXPECT_EQ(last_iarg, 3);
}

TEST(HooksDeathTest, UnregisteredRoutineStopsTheRun) {
    KeepHooks keep;
    USRSET(nullptr, nullptr);
    EXPECT_EXIT(HOWFAR(), ::testing::ExitedWithCode(1), "NO GEOMETRY ROUTINE \\(HOWFAR\\) REGISTERED");
    EXPECT_EXIT(AUSGAB(0), ::testing::ExitedWithCode(1), "NO SCORING ROUTINE \\(AUSGAB\\) REGISTERED");
}

} // namespace
