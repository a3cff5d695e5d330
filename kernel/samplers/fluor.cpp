// Photoabsorption by shells and the K and L X-rays of every element (see fluor.h).
#include "samplers/fluor.h"
#include "samplers/photoel.h"

#include "io/fio.h"
#include "kernel.h"

#include <xraylib/xraylib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

Fluor FLUOR;

namespace {

inline void event(int32_t IARG) {
    if (EPCONT.IAUSON[IARG + 1] != 0) AUSGAB(IARG);
}

// An xraylib value, 0 where the library has none (a shell or line the element lacks).
template <class F> double xrl(F f) {
    xrl_error* err = nullptr;
    const double v = f(&err);
    if (err) {
        xrl_clear_error(&err);
        return 0.0;
    }
    return std::isfinite(v) && v > 0 ? v : 0.0;
}

// The radiative lines of a shell's vacancy: line macros FIRST down to LAST (xraylib numbers
// them negative, K lines -1..-29, L1 -30..-58, L2 -59..-85, L3 -86..-113).
void lines_of(int Z, int shell, Flshel& S) {
    static const int first[4] = {KL1_LINE, L1L2_LINE, L2L3_LINE, L3M1_LINE};
    static const int last[4] = {KP5_LINE, L1P5_LINE, L2Q1_LINE, L3Q1_LINE};
    double sum = 0;
    S.NL = 0;
    for (int line = first[shell]; line >= last[shell] && S.NL < 64; --line) {
        const double rate = xrl([&](xrl_error** e) { return RadRate(Z, line, e); });
        const double e = xrl([&](xrl_error** e) { return LineEnergy(Z, line, e); });
        if (rate <= 0 || e <= 0) continue;
        S.EL[S.NL] = e / 1000.0;
        sum += rate;
        S.CUM[S.NL] = sum;
        // a K line from an L subshell leaves a vacancy there, which relaxes in turn
        S.NEXT[S.NL] = shell == 0 && line >= KL3_LINE ? -line : -1;
        ++S.NL;
    }
    for (int j = 0; j < S.NL; ++j) S.CUM[j] /= sum;
    if (S.NL > 0) S.CUM[S.NL - 1] = 1.0;
}

void atom_set(int Z) {
    Flatom& A = FLUOR.ATOM[Z];
    if (A.SET) return;
    for (int s = 0; s < 4; ++s) {
        Flshel& S = A.SH[s];
        S.EDGE = xrl([&](xrl_error** e) { return EdgeEnergy(Z, s, e); }) / 1000.0;
        if (S.EDGE <= 0) continue;
        S.OMEGA = xrl([&](xrl_error** e) { return FluorYield(Z, s, e); });
        if (s == 1) {
            S.CK1 = xrl([&](xrl_error** e) { return CosKronTransProb(Z, FL12_TRANS, e); });
            S.CK2 = xrl([&](xrl_error** e) { return CosKronTransProb(Z, FL13_TRANS, e); });
        } else if (s == 2) {
            S.CK1 = xrl([&](xrl_error** e) { return CosKronTransProb(Z, FL23_TRANS, e); });
        }
        lines_of(Z, s, S);
        if (S.NL == 0) S.OMEGA = 0; // no line to emit: every vacancy relaxes without an X-ray
        if (S.OMEGA + S.CK1 + S.CK2 > 1.0) {
            fio::fatal("(' STOPPED IN FLUSET: ELEMENT Z=',I4,', SHELL',I2,': YIELD AND COSTER-KRONIG ',"
                       "'PROBABILITIES SUM ABOVE 1')",
                       Z, s);
        }
    }
    A.EM1 = xrl([&](xrl_error** e) { return EdgeEnergy(Z, M1_SHELL, e); }) / 1000.0;
    // the ends of the library's tables, on steps of 5 % in energy from 1 keV
    auto total = [&](double E) { return xrl([&](xrl_error** e) { return CS_Photo(Z, E, e); }); };
    auto partial = [&](int s, double E) { return xrl([&](xrl_error** e) { return CS_Photo_Partial(Z, s, E, e); }); };
    A.ETOT = 1.0;
    for (double E = 1.0; E < 1.0e6 && total(E) > 0; E *= 1.05) A.ETOT = E;
    A.EHOLD = A.ETOT;
    const double EK = A.SH[0].EDGE * 1000.0;
    if (EK > 0 && EK * 1.01 < A.ETOT) {
        const double first = partial(0, EK * 1.01) / total(EK * 1.01);
        A.EHOLD = EK * 1.01;
        for (double E = EK * 1.01; E <= A.ETOT; E *= 1.05) {
            const double share = partial(0, E) / total(E);
            if (!(share >= 0.5 * first)) break;
            A.EHOLD = E;
        }
    }
    for (int s = 0; s < 4; ++s) {
        const double t = total(A.EHOLD);
        A.SHARE[s] = A.SH[s].EDGE > 0 && A.EHOLD > A.SH[s].EDGE * 1000.0 && t > 0 ? partial(s, A.EHOLD) / t : 0.0;
    }
    A.SET = true;
}

} // namespace

void FLUSET() {
    for (int32_t m = 1; m <= MEDIA.NMED; ++m) {
        FLUOR.NEL[m] = BREMPR.NE[m];
        double wsum = 0;
        for (int32_t i = 1; i <= BREMPR.NE[m]; ++i) {
            const int32_t Z = static_cast<int32_t>(BREMPR.ZELEM[m][i]);
            if (Z < 1 || Z > 100)
                fio::fatal("(' STOPPED IN FLUSET: MEDIUM',I3,' HAS AN ELEMENT OF Z=',I6,'; Z = 1 TO 100 ARE KNOWN')", m, Z);
            FLUOR.Z[m][i] = Z;
            // mass fraction from the relative atom number and the atomic weight
            FLUOR.W[m][i] = double(BREMPR.PZ[m][i]) * double(BREMPR.AELEM[m][i]);
            wsum += FLUOR.W[m][i];
            atom_set(Z);
        }
        for (int32_t i = 1; i <= BREMPR.NE[m]; ++i) FLUOR.W[m][i] /= wsum;
    }
}

// Draw order of one absorption: the channel (element and shell); then for each vacancy in
// turn one number for its fate (X-ray, Coster-Kronig move, or Auger electrons) and, for an
// X-ray, one for its line; then the photo-electron's direction (PHANGL, when the region asks
// for it); then, for each X-ray pushed, its polar cosine and azimuth.
void PHOTSH() {
    static double PEIG;
    const int32_t N = STACK.NSTK;
    const int32_t MEDIUM = USEFUL.MEDIUM;
    const int32_t IR = STACK.IR[N];
    PEIG = STACK.E[N];
    const double EKEV = PEIG * 1000.0;

    // Partial photoabsorption cross sections, cm2/g of the medium: K, L1, L2, L3 of every
    // element above their edges, and the rest of the element's photoabsorption (outer shells).
    double P[MXEL + 1][5];
    double PSUM = 0;
    for (int32_t i = 1; i <= FLUOR.NEL[MEDIUM]; ++i) {
        const int Z = FLUOR.Z[MEDIUM][i];
        const Flatom& A = FLUOR.ATOM[Z];
        // above the end of the library's totals, the elements in the ratio of their totals there
        const double ET = std::min(EKEV, A.ETOT);
        const double tot = xrl([&](xrl_error** e) { return CS_Photo(Z, ET, e); }) * (ET / EKEV);
        double inner = 0;
        for (int s = 0; s < 4; ++s) {
            P[i][s] = 0;
            if (A.SH[s].EDGE > 0 && PEIG > A.SH[s].EDGE)
                P[i][s] = EKEV <= A.EHOLD ? xrl([&](xrl_error** e) { return CS_Photo_Partial(Z, s, EKEV, e); })
                                          : tot * A.SHARE[s];
            inner += P[i][s];
        }
        P[i][4] = tot > inner ? tot - inner : 0.0;
        for (int s = 0; s < 5; ++s) {
            P[i][s] *= FLUOR.W[MEDIUM][i];
            PSUM += P[i][s];
        }
    }
    if (!(PSUM > 0)) {
        // no shell the library knows at this energy: absorbed whole, on the spot
        EPCONT.DEPE = float(PEIG);
        USEFUL.IPHKIL = 1;
        event(4);
        STACK.E[N] = 0.0;
        return;
    }

    const double R = double(RNDM()) * PSUM;
    int32_t IEL = FLUOR.NEL[MEDIUM], ISH = 4;
    {
        double c = 0;
        bool found = false;
        for (int32_t i = 1; i <= FLUOR.NEL[MEDIUM] && !found; ++i)
            for (int s = 0; s < 5; ++s) {
                if (P[i][s] <= 0) continue;
                c += P[i][s];
                IEL = i, ISH = s;
                if (R <= c) {
                    found = true;
                    break;
                }
            }
    }
    const Flatom& A = FLUOR.ATOM[FLUOR.Z[MEDIUM][IEL]];
    const double B = ISH < 4 ? A.SH[ISH].EDGE : (A.EM1 > 0 && A.EM1 < PEIG ? A.EM1 : 0.0);

    // Relaxation of the vacancy: X-rays above the region's photon cut-off are followed; the
    // rest of the binding energy (Auger electrons, X-rays below the cut-off) stays on the spot.
    double EX[4];
    int32_t NX = 0;
    double REST = B;
    int32_t V = ISH < 4 ? ISH : -1;
    for (int step = 0; step < 4 && V >= 0; ++step) {
        const Flshel& S = A.SH[V];
        if (S.EDGE <= 0) break;
        const double F = RNDM();
        if (F < S.OMEGA) {
            const double RL = RNDM();
            int32_t j = 0;
            while (j < S.NL - 1 && RL > S.CUM[j]) ++j;
            const double e = S.EL[j];
            if (e >= REST) break; // the line would take more than the vacancy holds: kept local
            if (e > BOUNDS.PCUT[IR] && e > THRESH.AP[MEDIUM]) {
                EX[NX++] = e;
                REST -= e;
            }
            V = S.NEXT[j];
        } else if (F < S.OMEGA + S.CK1) {
            V = V + 1;
        } else if (F < S.OMEGA + S.CK1 + S.CK2) {
            V = 3;
        } else {
            break;
        }
    }

    EPCONT.DEPE = float(REST);
    STACK.E[N] = EPCONT.DEPE;
    USEFUL.IPHKIL = 0;
    event(4);

    // Photo-electron, total energy, in the photon's direction unless its angle is sampled.
    STACK.IQ[N] = -1;
    STACK.E[N] = PEIG - B + USEFUL.DRMASS;
    const float EELEC = float(STACK.E[N]);
    if (USERXT.IPEANG[IR] == 1 && EELEC > BOUNDS.ECUT[IR]) PHANGL(EELEC);

    // The X-rays, isotropic, on top of the photo-electron.
    for (int32_t k = 0; k < NX; ++k) PHXRAY(EX[k]);
}
