// Micro-benchmarks of the photon side of the kernel: the generator, the table lookup, the
// direction rotation, a slab-like geometry step, one photon flight and the Compton sampler.
#include "harness.h"
#include "data/compin.h"
#include "kernel.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// A medium of constant mean free path 2 cm, photoabsorption only; fixed tables for the
// lookup benchmark (200 intervals in ln E from 1 keV to 100 MeV).
void setup_photon_medium() {
    SINTAB();
    USEFUL.DRMASS = USEFUL.RMASS;
    const double lo = std::log(1e-3), hi = std::log(100.0);
    PHOTIN.GE1[1] = float(200.0 / (hi - lo));
    PHOTIN.GE0[1] = float(1.0 - PHOTIN.GE1[1] * lo);
    for (int L = 1; L <= MXGE; ++L) {
        PHOTIN.GMFP0[1][L] = 2.0f;
        PHOTIN.GMFP1[1][L] = 0.0f;
        PHOTIN.GBR10[1][L] = PHOTIN.GBR11[1][L] = 0.0f;
        PHOTIN.GBR20[1][L] = PHOTIN.GBR21[1][L] = 0.0f;
    }
    PHOTIN.EBINDA[1] = 0.001f;
    MEDIA.RHO[1] = 1.0f;
    MISC.MEDREG[2] = 1;
    MISC.RHOREG[2] = 1.0f;
    BOUNDS.PCUT[2] = 0.01f;
    RANDOM.IXX = 17847465;
}

// Slab-like geometry stand-in: planes every 1 cm along z, regions counted along them.
void slab_howfar() {
    const int32_t N = STACK.NSTK;
    const float w = STACK.W[N];
    if (w == 0.0f) return;
    const float z = STACK.Z[N];
    const float plane = w > 0.0f ? std::floor(z) + 1.0f : std::ceil(z) - 1.0f;
    const float d = (plane - z) / w;
    if (d < EPCONT.USTEP) {
        EPCONT.USTEP = d;
        EPCONT.IRNEW = STACK.IR[N]; // same medium on both sides
    }
}

void BM_Generator(benchmark::State& state) {
    RNGSET(RNG_MCG, 17847465);
    for (auto _ : state) benchmark::DoNotOptimize(RNDM());
}
BENCHMARK(BM_Generator);

// One number of the counter-based generator (a block of four computed every fourth draw).
void BM_GeneratorPhilox(benchmark::State& state) {
    RNGSET(RNG_PHILOX, 17847465);
    RNGHIS(1, 1);
    for (auto _ : state) benchmark::DoNotOptimize(RNDM());
}
BENCHMARK(BM_GeneratorPhilox);

void BM_Lookup(benchmark::State& state) {
    setup_photon_medium();
    float GLE = -3.0f;
    for (auto _ : state) {
        const int32_t L = LOCATE(PHOTIN.GE0[1], PHOTIN.GE1[1], GLE);
        benchmark::DoNotOptimize(LOOKUP(PHOTIN.GMFP0[1], PHOTIN.GMFP1[1], L, GLE));
        GLE = GLE > 4.0f ? -6.0f : GLE + 0.01f;
    }
}
BENCHMARK(BM_Lookup);

void BM_Uphi(benchmark::State& state) {
    setup_photon_medium();
    STACK.NSTK = 1;
    STACK.U[1] = 0.36f;
    STACK.V[1] = 0.48f;
    STACK.W[1] = 0.8f;
    UPHIOT.SINTH = 0.1f;
    UPHIOT.COSTH = float(std::sqrt(1.0 - 0.01));
    for (auto _ : state) {
        UPHI(2, 1);
        benchmark::DoNotOptimize(STACK.W[1]);
    }
}
BENCHMARK(BM_Uphi);

void BM_SlabHowfar(benchmark::State& state) {
    harness::howfar = slab_howfar;
    STACK.NSTK = 1;
    STACK.Z[1] = 0.3f;
    STACK.W[1] = 0.8f;
    STACK.IR[1] = 2;
    for (auto _ : state) {
        EPCONT.USTEP = 5.0f;
        HOWFAR();
        benchmark::DoNotOptimize(EPCONT.USTEP);
    }
    harness::reset();
}
BENCHMARK(BM_SlabHowfar);

// One photon of 0.5 MeV from its start to its photoabsorption, through planes every 1 cm
// (about one boundary step per flight plus the interaction and the photoelectric sampler).
void BM_PhotonFlight(benchmark::State& state) {
    setup_photon_medium();
    harness::howfar = slab_howfar;
    for (auto _ : state) {
        STACK.NSTK = 1;
        STACK.E[1] = 0.5;
        STACK.IQ[1] = 0;
        STACK.X[1] = STACK.Y[1] = 0.0f;
        STACK.Z[1] = 0.5f;
        STACK.U[1] = 0.0f;
        STACK.V[1] = 0.6f;
        STACK.W[1] = 0.8f;
        STACK.IR[1] = 2;
        STACK.WT[1] = 1.0f;
        STACK.DNEAR[1] = 0.0f;
        int32_t ircode = 0;
        PHOTON(ircode);
        benchmark::DoNotOptimize(ircode);
    }
    harness::reset();
}
BENCHMARK(BM_PhotonFlight);

// Compton interactions of a 0.662 MeV photon along +z, one an iteration.
void compt_loop(benchmark::State& state) {
    for (auto _ : state) {
        STACK.NSTK = 1;
        STACK.E[1] = 0.662;
        STACK.IQ[1] = 0;
        STACK.U[1] = 0.0f;
        STACK.V[1] = 0.0f;
        STACK.W[1] = 1.0f;
        COMPT();
        benchmark::DoNotOptimize(STACK.E[2]);
    }
}

void BM_Compt(benchmark::State& state) {
    setup_photon_medium();
    compt_loop(state);
}
BENCHMARK(BM_Compt);

// One Compton interaction of a 0.662 MeV photon in copper under each model: 0 free (the
// same as BM_Compt), 1 bound angles (one more draw and a lookup per attempt, and the
// rejected attempts), 2 bound angles with Doppler broadening.
void BM_ComptModel(benchmark::State& state) {
    setup_photon_medium();
    MEDIA.NMED = 1;
    BREMPR.NE[1] = 1;
    BREMPR.ZELEM[1][1] = 29.0f;
    BREMPR.PZ[1][1] = 1.0f;
    USEFUL.MEDIUM = 1;
    COMPIN.ICOMPT = int32_t(state.range(0));
    COMSET();
    compt_loop(state);
    COMPIN.ICOMPT = ICOMPT_FREE;
}
BENCHMARK(BM_ComptModel)->Arg(ICOMPT_FREE)->Arg(ICOMPT_BOUND)->Arg(ICOMPT_DOPPLER);

} // namespace
