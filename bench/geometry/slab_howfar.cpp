// Micro-benchmark of slabdet's own geometry routine: one HOWFAR call through the kernel's hook
// table, for a particle inside a cell of the 4 x 5 x 5 grid, heading across a corner region
// (all three plane pairs tested).
#include "driver/score/ausgab.h"
#include "kernel.h"
#include "slab/howfar.h"
#include "slab/slabblocks.h"

#include <benchmark/benchmark.h>

using slab::PASSIT;
using slab::PLADTA;

namespace {

// Planes of a detector of 1 cm rows and columns and 1.25 cm layers, as the set-up builds them.
void slab_planes() {
    PASSIT = {106, 25, 100};
    for (int j = 1; j <= 17; ++j)
        for (int i = 1; i <= 3; ++i) PLADTA.PCOORD[i][j] = PLADTA.PNORM[i][j] = 0.0f;
    for (int j = 1; j <= 5; ++j) {
        PLADTA.PNORM[3][j] = 1.0f;
        PLADTA.PCOORD[3][j] = 1.25f * float(j - 1);
    }
    for (int j = 6; j <= 11; ++j) {
        PLADTA.PNORM[2][j] = 1.0f;
        PLADTA.PCOORD[2][j] = -2.5f + float(j - 6);
    }
    for (int j = 12; j <= 17; ++j) {
        PLADTA.PNORM[1][j] = 1.0f;
        PLADTA.PCOORD[1][j] = -2.5f + float(j - 12);
    }
}

void BM_SlabdetHowfar(benchmark::State& state) {
    slab_planes();
    USRSET(slab::HOWFAR, driver::AUSGAB);
    STACK.NSTK = 1;
    STACK.X[1] = 0.1f;
    STACK.Y[1] = -0.2f;
    STACK.Z[1] = 0.6f;
    STACK.U[1] = 0.48f;
    STACK.V[1] = -0.6f;
    STACK.W[1] = 0.64f;
    STACK.IR[1] = 14; // layer 1, row 3, column 3
    for (auto _ : state) {
        EPCONT.USTEP = 5.0f;
        EPCONT.IRNEW = 14;
        HOWFAR();
        benchmark::DoNotOptimize(EPCONT.USTEP);
        benchmark::DoNotOptimize(EPCONT.IRNEW);
    }
}
BENCHMARK(BM_SlabdetHowfar);

} // namespace
