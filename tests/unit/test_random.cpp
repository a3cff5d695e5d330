// The generator behind RNDM: the counter-based engine against Random123's published
// known-answer values, the deviate at its ends, the streams of histories (a history's
// numbers depend on seed, batch and history only), and the congruential engine unchanged.
#include "kernel.h"

#include <Random123/philox.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Known-answer values of Philox4x32-10 from the Random123 distribution (kat_vectors): key
// (k0, k1), counter (c0..c3), output (r0..r3).
struct Kat {
    uint32_t c[4], k[2], r[4];
};
const Kat KATS[] = {
    {{0, 0, 0, 0}, {0, 0}, {0x6627e8d5, 0xe169c58d, 0xbc57ac4c, 0x9b00dbd8}},
    {{0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff},
     {0xffffffff, 0xffffffff},
     {0x408f276d, 0x41c83b0e, 0xa20bc7c6, 0x6d5451fd}},
    {{0x243f6a88, 0x85a308d3, 0x13198a2e, 0x03707344},
     {0xa4093822, 0x299f31d0},
     {0xd16cfe09, 0x94fdcceb, 0x5001e420, 0x24126ea1}},
};

class KnownAnswer : public ::testing::TestWithParam<int> {};

TEST_P(KnownAnswer, PhiloxBlockMatchesPublishedValues) {
    const Kat& t = KATS[GetParam()];
    RNGSET(RNG_PHILOX, uint64_t(t.k[0]) | uint64_t(t.k[1]) << 32);
    for (int i = 0; i < 4; ++i) RNGSEL.CTR[i] = t.c[i];
    RNGBLK();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(RNGSEL.BUF[i], t.r[i]) << "word " << i;
    // RNDM hands the block out in order, as deviates (x + 1) 2^-32.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(RNDM(), float((double(t.r[i]) + 1.0) * 0x1p-32));
}
INSTANTIATE_TEST_SUITE_P(Random123, KnownAnswer, ::testing::Range(0, 3));

// RNGBLK makes its blocks side by side (in vector lanes where the processor has them): every
// word of every block is Random123's Philox4x32-10 of that block's counter, for keys and
// counters of all bit patterns, across the carry of the block counter into its high word.
TEST(PhiloxBlocks, EveryBlockIsRandom123s) {
    const r123::Philox4x32 philox;
    uint64_t mix = 0x9E3779B97F4A7C15ull;
    auto next = [&mix] {
        mix ^= mix << 13;
        mix ^= mix >> 7;
        mix ^= mix << 17;
        return uint32_t(mix >> 16);
    };
    for (int t = 0; t < 200; ++t) {
        const uint32_t k0 = next(), k1 = next();
        uint32_t c[4] = {next(), next(), next(), next()};
        if (t % 4 == 0) c[0] = 0xffffffffu - uint32_t(t % 3); // a carry inside the blocks made together
        RNGSET(RNG_PHILOX, uint64_t(k0) | uint64_t(k1) << 32);
        for (int i = 0; i < 4; ++i) RNGSEL.CTR[i] = c[i];
        RNGBLK();
        for (int j = 0; j < RNGBUF / 4; ++j) {
            const r123::Philox4x32::ctr_type r = philox({{c[0], c[1], c[2], c[3]}}, {{k0, k1}});
            for (int i = 0; i < 4; ++i) ASSERT_EQ(RNGSEL.BUF[4 * j + i], r.v[i]) << "case " << t << " block " << j;
            if (++c[0] == 0) ++c[3];
        }
        EXPECT_EQ(RNGSEL.CTR[0], c[0]);
        EXPECT_EQ(RNGSEL.CTR[3], c[3]);
    }
}

// The deviate lies in [2^-32, 1] like the congruential generator's: never 0 (a logarithm of
// it is finite), exactly 1 only for the top 129 outputs (about one draw in 2^25), and
// never decreasing.
TEST(PhiloxDeviate, EndsAndMonotone) {
    EXPECT_EQ(rng_deviate(0u), 0x1p-32f);
    EXPECT_GT(rng_deviate(0u), 0.0f);
    EXPECT_EQ(rng_deviate(0xffffffffu), 1.0f);
    EXPECT_EQ(rng_deviate(0xffffff7fu), 1.0f) << "(x + 1) 2^-32 = 1 - 2^-25 rounds to 1 (ties to even)";
    EXPECT_LT(rng_deviate(0xffffff7eu), 1.0f);
    EXPECT_EQ(rng_deviate(0xffffff7eu), 1.0f - 0x1p-24f);
    float last = 0.0f;
    for (uint64_t x = 0; x <= 0xffffffffu; x += 0x10001u) {
        const float u = rng_deviate(uint32_t(x));
        EXPECT_GE(u, last);
        last = u;
    }
}

// The numbers of a history depend only on (seed, batch, history): whatever was drawn before,
// RNGHIS gives the same sequence; other histories, batches and seeds give other sequences.
TEST(PhiloxStreams, HistoryNumbersDependOnSeedBatchAndHistoryOnly) {
    auto draws = [](uint64_t seed, int32_t ib, int32_t ih, int before) {
        RNGSET(RNG_PHILOX, seed);
        for (int i = 0; i < before; ++i) RNDM();
        RNGHIS(ib, ih);
        std::vector<float> v;
        for (int i = 0; i < 11; ++i) v.push_back(RNDM());
        return v;
    };
    const auto a = draws(7, 3, 12, 0);
    EXPECT_EQ(a, draws(7, 3, 12, 5)) << "earlier draws changed the history's numbers";
    EXPECT_EQ(a, draws(7, 3, 12, 4096));
    EXPECT_NE(a, draws(7, 3, 13, 0));
    EXPECT_NE(a, draws(7, 4, 12, 0));
    EXPECT_NE(a, draws(8, 3, 12, 0));
    EXPECT_NE(a, draws(uint64_t(7) | uint64_t(1) << 32, 3, 12, 0)) << "the seed's high word is part of the key";
    EXPECT_EQ(RNGCNT(), 11);
}

// A history's stream is 2^64 blocks long: the block counter carries into the high word, and
// the blocks made together are the consecutive blocks of the stream.
TEST(PhiloxStreams, BlocksAreConsecutiveAndTheCounterCarries) {
    auto block = [](uint32_t lo, uint32_t hi, std::vector<uint32_t>& out) {
        RNGSET(RNG_PHILOX, 5);
        RNGHIS(2, 3);
        RNGSEL.CTR[0] = lo;
        RNGSEL.CTR[3] = hi;
        RNGBLK();
        out.assign(RNGSEL.BUF, RNGSEL.BUF + 4);
    };
    RNGSET(RNG_PHILOX, 5);
    RNGHIS(2, 3);
    RNGSEL.CTR[0] = 0xfffffffeu;
    RNGBLK();
    EXPECT_EQ(RNGSEL.CTR[0], uint32_t(RNGBUF / 4 - 2));
    EXPECT_EQ(RNGSEL.CTR[3], 1u);
    EXPECT_EQ(RNGSEL.CTR[1], 3u);
    const std::vector<uint32_t> all(RNGSEL.BUF, RNGSEL.BUF + RNGBUF);
    std::vector<uint32_t> b;
    block(0xfffffffeu, 0, b);
    EXPECT_TRUE(std::equal(b.begin(), b.end(), all.begin()));
    block(0xffffffffu, 0, b);
    EXPECT_TRUE(std::equal(b.begin(), b.end(), all.begin() + 4));
    block(0u, 1, b);
    EXPECT_TRUE(std::equal(b.begin(), b.end(), all.begin() + 8)) << "the block after 2^32 - 1 is (0, high word 1)";
}

// The congruential engine is the Part's: IXX <- IXX * 663608941 and the deviate
// IXX 2^-32 + 0.5, whatever the counter-based engine did before; the draws are counted.
TEST(McgEngine, SequenceAndCount) {
    RNGSET(RNG_PHILOX, 99);
    RNDM();
    RNGSET(RNG_MCG, 17847465);
    EXPECT_EQ(RANDOM.IXX, 17847465);
    uint32_t s = 17847465u;
    for (int i = 0; i < 1000; ++i) {
        s *= 663608941u;
        const float want = float(double(int32_t(s)) * 0x1p-32 + 0.5);
        ASSERT_EQ(RNDM(), want) << "draw " << i;
    }
    EXPECT_EQ(RANDOM.IXX, int32_t(s));
    EXPECT_EQ(RNGCNT(), 1000);
    RNGSET(RNG_MCG, 17847465);
    EXPECT_EQ(RNGCNT(), 0);
}

} // namespace
