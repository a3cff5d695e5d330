// The lookup rule of the medium tables: interval by truncation of a linear map of the
// variable, value linear in the variable inside an interval.
#include "data/media.h"

#include <gtest/gtest.h>

namespace {

TEST(Lookup, LocatorTruncatesIntoTheIntervalOfTheVariable) {
    // A1 = 10, A0 = 31: interval L holds x from (L - 31)/10 to (L - 30)/10.
    struct Case {
        float x;
        int32_t L;
    } cases[] = {{-2.95f, 1}, {-2.85f, 2}, {-3.05f, 0}, {-2.001f, 10}, {-1.95f, 11}};
    for (const Case &c : cases)
        EXPECT_EQ(LOCATE(31.0f, 10.0f, c.x), c.L) << "x = " << c.x;
}

TEST(Lookup, ValueUsesThePairOfItsIntervalAndIsLinearInside) {
    float Q0[4] = {0.0f, 1.0f, -3.0f, 7.0f};
    float Q1[4] = {0.0f, 2.0f, 0.5f, -1.0f};
    // x = -2.95 uses the pair of interval 1, x = -2.85 the pair of interval 2.
    const float x1 = -2.95f, x2 = -2.85f;
    EXPECT_FLOAT_EQ(LOOKUP(Q0, Q1, LOCATE(31.0f, 10.0f, x1), x1), 2.0f * x1 + 1.0f);
    EXPECT_FLOAT_EQ(LOOKUP(Q0, Q1, LOCATE(31.0f, 10.0f, x2), x2), 0.5f * x2 - 3.0f);
    // Three points of interval 2: same pair, and the middle value is the mean of the ends.
    const float a = -2.89f, b = -2.81f, m = -2.85f;
    ASSERT_EQ(LOCATE(31.0f, 10.0f, a), 2);
    ASSERT_EQ(LOCATE(31.0f, 10.0f, b), 2);
    const float va = LOOKUP(Q0, Q1, 2, a), vb = LOOKUP(Q0, Q1, 2, b), vm = LOOKUP(Q0, Q1, 2, m);
    EXPECT_NEAR(vm, 0.5 * (double(va) + double(vb)), 1e-6);
    // The step between intervals: the value jumps to the next pair at the boundary.
    EXPECT_EQ(LOCATE(31.0f, 10.0f, -2.8001f), 2);
    EXPECT_EQ(LOCATE(31.0f, 10.0f, -2.7999f), 3);
}

} // namespace
