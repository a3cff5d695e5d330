// The batch statistics of every result.
#include "driver/score/batchstat.h"

#include "driver/blocks/progblocks.h"

#include <cmath>

void BSTAT(const float* X, float& m, float& e) {
    long double sx = 0.0L, sxx = 0.0L;
    for (int32_t i = 1; i <= NBATCH; ++i) {
        sx += X[i];
        sxx += static_cast<long double>(X[i]) * X[i];
    }
    BSTATS(sx, sxx, m, e);
}

void BSTATS(long double sx, long double sxx, float& m, float& e) {
    m = static_cast<float>(sx / NBATCH);
    const long double q = sxx / NBATCH;
    const long double var = q - static_cast<long double>(m) * m;
    // Equal batch values can leave a tiny negative variance through rounding: error 0.
    e = var > 0.0L ? static_cast<float>(std::sqrt(static_cast<double>(var / (NBATCH - 1)))) : 0.0f;
}
