// The electron slab experiment of the step-size studies and tests: a pencil beam of
// electrons at normal incidence on a laterally unbounded slab of one medium (thickness T cm
// from z = 0, cut into NLAY equal layers, regions 2 .. NLAY+1) with vacuum in front (region
// 1) and behind (region NLAY+2). Per history: the energy deposited in the slab, the
// electrons that leave through the front face (backscatter) and through the back face
// (transmission), every electron counted, knock-ons included. Drives the kernel through the
// test harness's HOWFAR and AUSGAB; the media must be loaded (HATCH) first.
#pragma once

#include "harness.h"
#include "kernel.h"
#include "state/random.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace eslab {

// Electron-step settings of one run.
struct Steps {
    int32_t alg = ESALG_CLASSIC; // ESALG_CLASSIC or ESALG_HINGE
    float estepe = 0.0f;         // largest fractional energy loss per step, 0 = none
    float smax = 0.0f;           // largest step, cm (0 = none)
    float tmxfac = 0.0f;         // factor on the tabulated TMXS (0 = none)
    float omgss = 1000.0f;        // hinge: OMEGA0 below which single scattering is used
    int32_t mott = 1;            // hinge: Mott spin factor on the single scatterings (0 = off)
    float hard = 2.0f;           // mixed: mean number of hard collisions a step
    float ssmix = 10.0f;         // mixed: collision by collision up to this many a step
    float gmax = 0.0f;           // mixed: largest 1 - <cos theta> of a step (0 = none)
    int32_t meloss = 1;          // mixed: energy loss by the midpoint rule (1) or as the hinge's (0)
    int32_t mpos = 1;            // mixed: hard collisions at their own points (1) or at the hinge (0)
    int32_t ddn = 0;             // depth-dose bins (0 = none), each ddz cm deep from the front face
    float ddz = 0.0f;
};

// A per-history quantity: sum and sum of squares.
struct Tally {
    double s = 0, s2 = 0;
    void add(double x) { s += x, s2 += x * x; }
    double mean(long n) const { return s / n; }
    // standard error of the mean
    double err(long n) const {
        const double m = s / n;
        return std::sqrt(std::max(0.0, s2 / n - m * m) / (n > 1 ? n - 1 : 1));
    }
};

struct Result {
    long n = 0;
    Tally dep, back, trans; // MeV; electrons per history
    long steps = 0;         // electron code-0 events in the slab
    int64_t draws = 0;      // random numbers drawn
    std::vector<Tally> dd;  // energy deposited in each depth bin, MeV per history
};

// The slab of NLAY layers of medium MD, T cm thick, for a run with the step settings ST:
// every region setting and kernel switch a run of the slab depends on (so that nothing is
// left from an earlier run or test), and the slab's HOWFAR. The media must be loaded.
inline void prepare(int32_t MD, float T, int32_t NLAY, const Steps& st) {
    const int32_t IRBACK = NLAY + 2;
    for (int32_t r = 1; r <= IRBACK; ++r) {
        const bool in = r >= 2 && r <= NLAY + 1;
        MISC.MEDREG[r] = in ? MD : 0;
        MISC.RHOREG[r] = in ? MEDIA.RHO[MD] : 0.0f;
        MISC.IRAYRG[r] = 0;
        BOUNDS.ECUT[r] = in ? THRESH.AE[MD] : 0.0f;
        BOUNDS.PCUT[r] = in ? THRESH.AP[MD] : 0.0f;
        USERSC.TMXFAC[r] = in ? st.tmxfac : 0.0f;
        USERSC.SMAXR[r] = st.smax > 0.0f ? st.smax : 1.0E10f;
        USERSC.ERNGRJ[r] = 0.0f;
        EDGE.KEDGEZ[r] = 0;
        USERXT.IPEANG[r] = 0;
    }
    USERSC.ISTPSW = 0;
    USERVR.XFORMC = 0.0f;
    BREMPR.ISPLIT = 0;
    BREMPR.IBRFLG = 0;
    BREMPR.IPRFLG = 0;
    BOUNDS.VACSTP = 1.0E8f;
    ESTOPT.IESALG = st.alg;
    ESTOPT.ESTEPE = st.estepe;
    ESTOPT.OMGSS = st.omgss;
    ESTOPT.IMOTT = st.mott;
    ESTOPT.HARD = st.hard;
    ESTOPT.SSMIX = st.ssmix;
    ESTOPT.GMAX = st.gmax;
    ESTOPT.MPOS = st.mpos;
    ESTOPT.MELOSS = st.meloss;
    for (int k = 1; k <= 25; ++k) EPCONT.IAUSON[k] = k <= 5 ? 1 : 0;

    const float DZ = T / float(NLAY);
    harness::howfar = [=] {
        const int n = STACK.NSTK;
        const int32_t ir = STACK.IR[n];
        if (ir < 2 || ir > NLAY + 1) {
            EPCONT.IDROP = 1; // vacuum around the slab: discard
            return;
        }
        const float zlo = float(ir - 2) * DZ, zhi = ir == NLAY + 1 ? T : float(ir - 1) * DZ;
        const float w = STACK.W[n], z = STACK.Z[n];
        // DNEAR: the distance to the nearer face of the layer, less the margin of kernel/user.h.
        STACK.DNEAR[n] = float(std::min(double(z) - zlo, double(zhi) - z) - DNEAR_MARGIN);
        if (w > 0.0f) {
            const float d = (zhi - z) / w;
            if (d <= EPCONT.USTEP) EPCONT.USTEP = std::max(d, 0.0f), EPCONT.IRNEW = ir + 1;
        } else if (w < 0.0f) {
            const float d = (zlo - z) / w;
            if (d <= EPCONT.USTEP) EPCONT.USTEP = std::max(d, 0.0f), EPCONT.IRNEW = ir - 1;
        }
    };
}

// After a run of prepare(..., NLAY, ...): the harness's routines, the step limits and the
// step algorithm back to their defaults.
inline void restore(int32_t NLAY) {
    harness::reset();
    for (int32_t r = 1; r <= NLAY + 2; ++r) USERSC.TMXFAC[r] = 0.0f, USERSC.SMAXR[r] = 1.0E10f;
    ESTOPT = Estopt{ESALG_CLASSIC, 0.0f, 1000.0f, 1};
}

// Runs N histories of electrons of kinetic energy TKIN (MeV) on NLAY layers of medium MD of
// total thickness T (cm), with the Philox engine keyed by SEED (history i of batch 1 draws
// stream i, so a run is reproducible and independent of what ran before it).
inline Result run(int32_t MD, float T, int32_t NLAY, double TKIN, long N, uint64_t SEED, const Steps& st) {
    const int32_t IRBACK = NLAY + 2;
    prepare(MD, T, NLAY, st);
    Result res;
    double edep = 0, nback = 0, ntrans = 0;
    // Depth dose: the deposit of a straight move spread evenly over the depths it crosses
    // (from the position before the move to that after it); cut-off and other deposits where
    // they happen. The transport does not see the bins.
    res.dd.assign(size_t(st.ddn), Tally{});
    std::vector<double> ddh(size_t(st.ddn), 0.0);
    auto ddscore = [&](double z, double e) {
        if (st.ddn <= 0 || z < 0) return;
        const long k = long(z / st.ddz);
        if (k < st.ddn) ddh[size_t(k)] += e;
    };
    auto ddspread = [&](double z0, double z1, double e) {
        if (z1 < z0) std::swap(z0, z1);
        const double dz = z1 - z0;
        if (dz < 1e-3 * st.ddz) return ddscore(0.5 * (z0 + z1), e);
        const long k0 = long(std::max(0.0, z0) / st.ddz), k1 = long(std::max(0.0, z1) / st.ddz);
        for (long k = k0; k <= k1 && k < st.ddn; ++k) {
            const double lo = std::max(z0, k * double(st.ddz)), hi = std::min(z1, (k + 1) * double(st.ddz));
            if (hi > lo) ddh[size_t(k)] += e * (hi - lo) / dz;
        }
    };
    harness::ausgab = [&](int32_t iarg) {
        const int n = STACK.NSTK;
        const int32_t ir = STACK.IR[n];
        const bool in = ir >= 2 && ir <= NLAY + 1;
        if (in && iarg != 3) {
            edep += EPCONT.DEPE;
            if (iarg == 0)
                ddspread(STACK.Z[n], STACK.Z[n] + double(STACK.W[n]) * EPCONT.ASTEP, EPCONT.DEPE);
            else
                ddscore(STACK.Z[n], EPCONT.DEPE);
        }
        if (iarg == 3 && STACK.IQ[n] == -1) {
            if (ir == 1) nback += 1;
            if (ir == IRBACK) ntrans += 1;
        }
        if (iarg == 0 && STACK.IQ[n] != 0 && in) ++res.steps;
    };
    RNGSET(RNG_PHILOX, SEED);
    const float EI = float(TKIN + double(USEFUL.RMASS));
    for (long i = 0; i < N; ++i) {
        RNGHIS(1, int32_t(i + 1));
        edep = nback = ntrans = 0;
        std::fill(ddh.begin(), ddh.end(), 0.0);
        SHOWER(-1, EI, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 2, 1.0f);
        res.dep.add(edep);
        res.back.add(nback);
        res.trans.add(ntrans);
        for (size_t k = 0; k < ddh.size(); ++k) res.dd[k].add(ddh[k]);
    }
    res.n = N;
    res.draws = RNGCNT();
    restore(NLAY);
    return res;
}

} // namespace eslab
