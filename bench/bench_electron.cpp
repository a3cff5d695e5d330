// Micro-benchmarks of the electron side of the kernel: the arithmetic of one electron step
// with its multiple-scattering deflection and rotation, MSCAT alone, and a whole electron
// history in an infinite medium (steps per second).
#include "harness.h"
#include "kernel.h"
#include "transport/estep.h"

#include <benchmark/benchmark.h>

namespace {

// A water-like medium 1 in region 1: 2 MeV/cm, no discrete interactions, Moliere constants
// of water (b_c = 8.16E3 /cm, chi_c constant 0.814 MeV/sqrt(cm); H. A. Bethe, Phys. Rev. 89
// (1953) 1256), radiation length 36.08 cm; cut-off at 0.521 MeV total energy.
void setup_electron_medium() {
    harness::reset();
    SINTAB();
    USEFUL.DRMASS = USEFUL.RMASS;
    MEDIA.RHO[1] = 1.0f;
    MEDIA.RLCUSR[1] = 36.08f;
    ELECIN.EKE0[1] = 60.0f;
    ELECIN.EKE1[1] = 10.0f;
    ELECIN.TEFF0[1] = 1.0E3f;
    ELECIN.BLCC[1] = 8.16E3f;
    ELECIN.XCC[1] = 0.814f;
    for (int L = 1; L <= MXEKE; ++L) {
        ELECIN.EDEDX0[1][L] = 2.0f;
        ELECIN.EDEDX1[1][L] = -0.1f;
        ELECIN.ESIG0[1][L] = 0.0f;
        ELECIN.TMXS0[1][L] = 1.0E5f;
    }
    THRESH.AE[1] = 0.521f;
    THRESH.AP[1] = 0.01f;
    USERSC.SMAXG = 1.0E10f;
    USERSC.SMAXR[1] = 1.0E10f;
    MISC.MEDREG[1] = 1;
    MISC.RHOREG[1] = 1.0f;
    BOUNDS.ECUT[1] = 0.521f;
    USEFUL.MEDIUM = 1;
    RANDOM.IXX = 17847465;
}

void put_electron(double t) {
    STACK.NSTK = 1;
    STACK.IQ[1] = -1;
    STACK.E[1] = t + double(USEFUL.RMASS);
    STACK.X[1] = STACK.Y[1] = STACK.Z[1] = 0.0f;
    STACK.U[1] = STACK.V[1] = 0.0f;
    STACK.W[1] = 1.0f;
    STACK.IR[1] = 1;
    STACK.WT[1] = 1.0f;
    STACK.DNEAR[1] = 0.0f;
}

// One step of a 1 MeV electron: energy indices, step limits, curved path, energy loss,
// deflection and rotation, as ELECTR does them for each step in a medium.
void BM_ElectronStep(benchmark::State &state) {
    setup_electron_medium();
    put_electron(1.0);
    ELWORK.IRL = 1;
    ELWORK.LELEC = -1;
    ELWORK.SIG0 = 0.0f;
    ELWORK.DEMFP = 1.0f;
    for (auto _ : state) {
        ELWORK.EIE = 1.5110034f;
        EINDEX();
        ESTEPL();
        ELWORK.USTEP0 = EPCONT.USTEP;
        EPCONT.ASTEP = EPCONT.USTEP;
        EPATH();
        ELOSS();
        MSCAT();
        UPHI(2, 1);
        benchmark::DoNotOptimize(STACK.U[1]);
        benchmark::DoNotOptimize(EPCONT.DEPE);
    }
}
BENCHMARK(BM_ElectronStep);

// The multiple-scattering sampler for a typical step (Moliere's B about 8).
void BM_MSCAT(benchmark::State &state) {
    setup_electron_medium();
    EPCONT.APSTEP = 0.05f;
    EPCONT.DENSF = 1.0f;
    EPCONT.BETASQ = 0.89f;
    EPCONT.ESTART = 1.5110034f;
    for (auto _ : state) {
        MSCAT();
        benchmark::DoNotOptimize(UPHIOT.THETA);
    }
}
BENCHMARK(BM_MSCAT);

// A whole 1 MeV electron history (to the cut-off); the counter gives electron steps per second.
void BM_ElectronHistory(benchmark::State &state) {
    setup_electron_medium();
    int64_t steps = 0;
    harness::ausgab = [&steps](int32_t iarg) { steps += iarg == 0; };
    for (auto _ : state) {
        put_electron(1.0);
        int32_t ircode = 0;
        ELECTR(ircode);
        benchmark::DoNotOptimize(ircode);
    }
    state.counters["steps"] = benchmark::Counter(double(steps), benchmark::Counter::kIsRate);
    harness::reset();
}
BENCHMARK(BM_ElectronHistory);

} // namespace
