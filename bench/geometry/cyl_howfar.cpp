// Micro-benchmark of cyldet's own geometry routine: one HOWFAR call through the kernel's hook
// table, for a particle in a ring
// that meets its inner cylinder (plane pair and one cylinder test) and one that misses it
// (plane pair and two cylinder tests).
#include "cylinder/cylblocks.h"
#include "cylinder/howfar.h"
#include "driver/score/ausgab.h"
#include "kernel.h"

#include <benchmark/benchmark.h>

using cylinder::CYLDTA;
using cylinder::PASSIT;
using cylinder::PLADTA;

namespace {

// Cylinders of radius 1 to 3 cm, eight slabs of 0.625 cm, as the set-up builds them.
void cyl_geometry() {
    PASSIT = {43, 9, 5, 40};
    for (int j = 1; j <= 9; ++j) {
        PLADTA.PCOORD[1][j] = PLADTA.PCOORD[2][j] = PLADTA.PNORM[1][j] = PLADTA.PNORM[2][j] = 0.0f;
        PLADTA.PCOORD[3][j] = 0.625f * float(j - 1);
        PLADTA.PNORM[3][j] = 1.0f;
    }
    for (int k = 1; k <= 5; ++k) {
        CYLDTA.CYRAD[k] = 0.5f + 0.5f * float(k);
        CYLDTA.CYRAD2[k] = CYLDTA.CYRAD[k] * CYLDTA.CYRAD[k];
    }
}

void run(benchmark::State& state, float x, float y, float u, float v) {
    cyl_geometry();
    USRSET(cylinder::HOWFAR, driver::AUSGAB);
    STACK.NSTK = 1;
    STACK.X[1] = x;
    STACK.Y[1] = y;
    STACK.Z[1] = 0.3f;
    STACK.U[1] = u;
    STACK.V[1] = v;
    STACK.W[1] = 0.8f;
    STACK.IR[1] = 4; // slab 1, ring 3
    for (auto _ : state) {
        EPCONT.USTEP = 5.0f;
        EPCONT.IRNEW = 4;
        HOWFAR();
        benchmark::DoNotOptimize(EPCONT.USTEP);
        benchmark::DoNotOptimize(EPCONT.IRNEW);
    }
}

void BM_CyldetHowfarInnerHit(benchmark::State& state) { run(state, 1.8f, 0.0f, -0.6f, 0.0f); }
void BM_CyldetHowfarOuter(benchmark::State& state) { run(state, 1.8f, 0.0f, 0.0f, 0.6f); }
BENCHMARK(BM_CyldetHowfarInnerHit);
BENCHMARK(BM_CyldetHowfarOuter);

} // namespace
