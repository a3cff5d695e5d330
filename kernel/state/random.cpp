// The counter-based engine behind RNDM: Philox4x32-10 of Random123 (Salmon, Moraes, Dror and
// Shaw, "Parallel random numbers: as easy as 1, 2, 3", SC11, 2011), and the set-up of the
// engine chosen for the run.
#include "state/random.h"

#include <Random123/philox.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

Rngsel RNGSEL{};

#if defined(__SSE2__)
namespace {
// The high and low 32 bits of the products M * A of the four 32-bit lanes of A (Random123's
// mulhilo32, lane by lane): the even and the odd lanes multiplied to 64 bits, then sorted.
inline void mulhilo4(__m128i M, __m128i A, __m128i& LO, __m128i& HI) {
    const __m128i EVEN = _mm_shuffle_epi32(_mm_mul_epu32(A, M), _MM_SHUFFLE(3, 1, 2, 0));
    const __m128i ODD = _mm_shuffle_epi32(_mm_mul_epu32(_mm_srli_epi64(A, 32), M), _MM_SHUFFLE(3, 1, 2, 0));
    LO = _mm_unpacklo_epi32(EVEN, ODD);
    HI = _mm_unpackhi_epi32(EVEN, ODD);
}
} // namespace

// The four blocks side by side: lane j of the vector Cw holds word w of block j, and every
// round is Random123's Philox round (philox4x32_R with R = 10: a round, then nine times a
// key bump and a round) on the four lanes at once. SSE2 is part of every x86-64 processor.
void RNGBLK() {
    static_assert(RNGBUF == 16, "four blocks of four numbers");
    alignas(16) uint32_t W0[4], W3[4];
    for (int j = 0; j < 4; ++j) {
        W0[j] = RNGSEL.CTR[0];
        W3[j] = RNGSEL.CTR[3];
        // The next block: the low word, carried into the high word (2^64 blocks a history).
        if (++RNGSEL.CTR[0] == 0) ++RNGSEL.CTR[3];
    }
    __m128i C0 = _mm_load_si128(reinterpret_cast<const __m128i*>(W0));
    __m128i C1 = _mm_set1_epi32(int32_t(RNGSEL.CTR[1]));
    __m128i C2 = _mm_set1_epi32(int32_t(RNGSEL.CTR[2]));
    __m128i C3 = _mm_load_si128(reinterpret_cast<const __m128i*>(W3));
    uint32_t K0 = RNGSEL.KEY[0], K1 = RNGSEL.KEY[1];
    const __m128i M0 = _mm_set1_epi32(int32_t(0xD2511F53u)), M1 = _mm_set1_epi32(int32_t(0xCD9E8D57u));
    for (int r = 0; r < 10; ++r) {
        if (r > 0) {
            K0 += 0x9E3779B9u;
            K1 += 0xBB67AE85u;
        }
        __m128i LO0, HI0, LO1, HI1;
        mulhilo4(M0, C0, LO0, HI0);
        mulhilo4(M1, C2, LO1, HI1);
        C0 = _mm_xor_si128(_mm_xor_si128(HI1, C1), _mm_set1_epi32(int32_t(K0)));
        C2 = _mm_xor_si128(_mm_xor_si128(HI0, C3), _mm_set1_epi32(int32_t(K1)));
        C1 = LO1;
        C3 = LO0;
    }
    // Back to block order: BUF[4 j + w] is word w of block j (a 4 x 4 transpose).
    const __m128i T0 = _mm_unpacklo_epi32(C0, C1), T1 = _mm_unpacklo_epi32(C2, C3);
    const __m128i T2 = _mm_unpackhi_epi32(C0, C1), T3 = _mm_unpackhi_epi32(C2, C3);
    __m128i* B = reinterpret_cast<__m128i*>(RNGSEL.BUF);
    _mm_storeu_si128(B + 0, _mm_unpacklo_epi64(T0, T1));
    _mm_storeu_si128(B + 1, _mm_unpackhi_epi64(T0, T1));
    _mm_storeu_si128(B + 2, _mm_unpacklo_epi64(T2, T3));
    _mm_storeu_si128(B + 3, _mm_unpackhi_epi64(T2, T3));
    RNGSEL.NLEFT = RNGBUF;
}
#else
void RNGBLK() {
    const r123::Philox4x32 philox;
    const r123::Philox4x32::key_type k = {{RNGSEL.KEY[0], RNGSEL.KEY[1]}};
    r123::Philox4x32::ctr_type c[RNGBUF / 4];
    for (auto& b : c) {
        b = {{RNGSEL.CTR[0], RNGSEL.CTR[1], RNGSEL.CTR[2], RNGSEL.CTR[3]}};
        // The next block: the low word, carried into the high word (2^64 blocks a history).
        if (++RNGSEL.CTR[0] == 0) ++RNGSEL.CTR[3];
    }
    for (int j = 0; j < RNGBUF / 4; ++j) {
        const r123::Philox4x32::ctr_type r = philox(c[j], k);
        for (int i = 0; i < 4; ++i) RNGSEL.BUF[4 * j + i] = r.v[i];
    }
    RNGSEL.NLEFT = RNGBUF;
}
#endif

void RNGSET(int32_t KIND, uint64_t SEED) {
    RNGSEL.KIND = KIND;
    RNGSEL.NDRAW = 0;
    RNGSEL.KEY[0] = static_cast<uint32_t>(SEED);
    RNGSEL.KEY[1] = static_cast<uint32_t>(SEED >> 32);
    for (uint32_t& c : RNGSEL.CTR) c = 0;
    RNGSEL.NLEFT = 0;
    if (KIND == RNG_MCG) RANDOM.IXX = static_cast<int32_t>(static_cast<uint32_t>(SEED));
}
