// The numbers of the results files.
#include "driver/score/resnumber.h"

#include <cstdio>
#include <cstdlib>

double results_float(float v) {
    char buf[32];
    // Nine significant digits bring back any finite float, so the loop returns by then.
    for (int p = 6; p <= 9; ++p) {
        std::snprintf(buf, sizeof buf, "%.*g", p, double(v));
        const double d = std::strtod(buf, nullptr);
        if (static_cast<float>(d) == v) return d;
    }
    // Only a NaN, unequal to itself, gets here.
    return v;
}

double results_round12(double v) {
    char buf[40];
    // 0.1 + 0.2 becomes 0.3 here.
    std::snprintf(buf, sizeof buf, "%.12g", v);
    return std::strtod(buf, nullptr);
}
