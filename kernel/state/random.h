// The generator behind every draw, RNDM(), with two engines chosen at set-up:
//  - the multiplicative congruential generator, multiplier 663608941, whose whole state is
//    RANDOM.IXX (the default; period 2^30 draws from an odd start);
//  - Philox4x32-10 (Random123), counter-based: the key is a 64-bit seed and the counter
//    names the history, so that the numbers a history draws depend on (seed, batch, history)
//    only, never on what ran before it in the process.
// Both give single-precision deviates in [2^-32, 1]: never 0, exactly 1.0 for the largest
// 32-bit outputs (about one draw in 2^25). This is the only code that advances IXX.
#pragma once

#include "state/blocks.h"
#include <cstdint>

// The engines of RNGSEL.KIND.
constexpr int32_t RNG_MCG = 0;
constexpr int32_t RNG_PHILOX = 1;
// Philox blocks are made RNGBUF / 4 at a time: their independent chains of multiplications
// overlap in the processor, about twice as fast as one block at a time. The numbers are the
// same, in the same order.
constexpr int32_t RNGBUF = 16;
// The period of the congruential generator from an odd start, in draws.
constexpr int64_t MCG_PERIOD = int64_t(1) << 30;

// RNGSEL: the engine, the draw count of the run, and the counter-based engine's stream.
// The Philox counter of a block of four numbers is (block, history, batch, block high word):
// a history has 2^64 blocks of its own, so no two histories of a run ever share a number,
// and a batch can be cut into pieces that run anywhere and still draw the same numbers.
// Batch 0 is the set-up's stream (no history uses it).
struct Rngsel {
    int32_t KIND;     // RNG_MCG or RNG_PHILOX
    int32_t NLEFT;    // Philox: numbers of BUF not yet used
    int64_t NDRAW;    // numbers drawn so far (Philox: before the current stream; see RNGCNT)
    uint32_t KEY[2];  // Philox key: the seed, low word first
    uint32_t CTR[4];  // Philox counter of the next block
    uint32_t BUF[RNGBUF]; // Philox: the current blocks, used from BUF[RNGBUF - NLEFT]
};
extern Rngsel RNGSEL;

// Philox: the next RNGBUF / 4 blocks of four numbers into BUF (NLEFT = RNGBUF), the block
// counter advanced past them.
void RNGBLK();

// Selects the engine at set-up: RNG_MCG starts IXX at SEED (low 32 bits, as a two's-
// complement integer); RNG_PHILOX keys the engine with SEED and starts the set-up stream.
// The draw count starts at 0.
void RNGSET(int32_t KIND, uint64_t SEED);

// The numbers drawn so far in the run. Philox counts them from its counter (4 a block made,
// less those not yet used), so that a draw costs no count of its own.
inline int64_t RNGCNT() {
    if (RNGSEL.KIND == RNG_MCG) return RNGSEL.NDRAW;
    const uint64_t blocks = uint64_t(RNGSEL.CTR[3]) << 32 | RNGSEL.CTR[0];
    return RNGSEL.NDRAW + int64_t(4 * blocks) - RNGSEL.NLEFT;
}

// Philox: starts the stream of history IH (1-based within its batch) of batch IB. The
// congruential engine has one sequence and ignores it.
inline void RNGHIS(int32_t IB, int32_t IH) {
    RNGSEL.NDRAW = RNGCNT();
    RNGSEL.CTR[0] = 0;
    RNGSEL.CTR[1] = static_cast<uint32_t>(IH);
    RNGSEL.CTR[2] = static_cast<uint32_t>(IB);
    RNGSEL.CTR[3] = 0;
    RNGSEL.NLEFT = 0;
}

// Deviate of a 32-bit Philox output x: (x + 1) * 2^-32, formed exactly in double and rounded
// once to single; lies in [2^-32, 1], like the congruential generator's.
inline float rng_deviate(uint32_t x) { return static_cast<float>((static_cast<double>(x) + 1.0) * 0x1p-32); }

// One draw. Congruential: IXX <- IXX * 663608941 (low 32 bits, two's-complement wrap),
// deviate = IXX * 2^-32 + 0.5 formed exactly in double and rounded once to single; exactly
// 1.0 for the largest states, exactly 0.5 for the states nearest 0.
inline float RNDM() {
    if (RNGSEL.KIND == RNG_MCG) {
        ++RNGSEL.NDRAW;
        uint32_t s = static_cast<uint32_t>(RANDOM.IXX) * 663608941u;
        RANDOM.IXX = static_cast<int32_t>(s);
        return static_cast<float>(static_cast<double>(RANDOM.IXX) * 0x1p-32 + 0.5);
    }
    if (RNGSEL.NLEFT == 0) RNGBLK();
    return rng_deviate(RNGSEL.BUF[RNGBUF - RNGSEL.NLEFT--]);
}
