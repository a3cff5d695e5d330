// The room check of the particle stack: a push onto a full stack stops the run with a message
// naming the stack size; every push below the top is allowed.
#include "io/fio.h"
#include "kernel.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

TEST(Pushck, AllowsEveryPushUpToTheLastEntry) {
    const int32_t saved = STACK.NSTK;
    for (int32_t n = 0; n < MXSTK; ++n) {
        STACK.NSTK = n;
        PUSHCK(); // returns: entry n + 1 exists
    }
    STACK.NSTK = saved;
    SUCCEED();
}

using PushckDeathTest = ::testing::Test;

TEST_F(PushckDeathTest, FullStackStopsTheRunNamingItsSize) {
    testsupport::Scratch scratch;
    std::fflush(nullptr);
    EXPECT_EXIT(
        {
            fio::open(6, "vaskjob.out", fio::Status::Replace);
            STACK.NSTK = MXSTK;
            PUSHCK();
            fio::write(6, "(' NOT REACHED')");
            fio::stop(0);
        },
        ::testing::ExitedWithCode(1),
        "STOPPED: THE PARTICLE STACK IS FULL \\( 125 ENTRIES\\); A PRODUCT CANNOT BE PUSHED");
    EXPECT_EQ(testsupport::read_file("vaskjob.out"),
              " STOPPED: THE PARTICLE STACK IS FULL ( 125 ENTRIES); A PRODUCT CANNOT BE PUSHED\n");
}

} // namespace
