// The counter-based engine behind RNDM: Philox4x32-10 of Random123 (Salmon, Moraes, Dror and
// Shaw, "Parallel random numbers: as easy as 1, 2, 3", SC11, 2011), and the set-up of the
// engine chosen for the run.
#include "state/random.h"

#include <Random123/philox.h>

Rngsel RNGSEL{};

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

void RNGSET(int32_t KIND, uint64_t SEED) {
    RNGSEL.KIND = KIND;
    RNGSEL.NDRAW = 0;
    RNGSEL.KEY[0] = static_cast<uint32_t>(SEED);
    RNGSEL.KEY[1] = static_cast<uint32_t>(SEED >> 32);
    for (uint32_t& c : RNGSEL.CTR) c = 0;
    RNGSEL.NLEFT = 0;
    if (KIND == RNG_MCG) RANDOM.IXX = static_cast<int32_t>(static_cast<uint32_t>(SEED));
}
