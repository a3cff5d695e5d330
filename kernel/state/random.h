// The generator: a multiplicative congruential generator, multiplier 663608941, whose whole
// state is RANDOM.IXX. This is the only code that advances IXX.
#pragma once

#include "state/blocks.h"
#include <cstdint>

// One draw: IXX <- IXX * 663608941 (low 32 bits, two's-complement wrap), deviate =
// IXX * 2^-32 + 0.5 formed exactly in double and rounded once to single. Lies in [2^-32, 1];
// exactly 1.0 for the largest states, exactly 0.5 for the states nearest 0.
inline float RNDM() {
    uint32_t s = static_cast<uint32_t>(RANDOM.IXX) * 663608941u;
    RANDOM.IXX = static_cast<int32_t>(s);
    return static_cast<float>(static_cast<double>(RANDOM.IXX) * 0x1p-32 + 0.5);
}
