// COMPT: one Compton scattering of the top photon; the scattered photon and the recoil
// electron replace it on the stack, the lower energy on top. Three models (COMPIN.ICOMPT):
// a free electron at rest; bound electrons (the free-electron angle kept with probability
// S(x)/Z); bound electrons with the photon energy Doppler-broadened by the shell profiles.
#include "data/compin.h"
#include "kernel.h"
#include <algorithm>
#include <cmath>

// The energy of the scattered photon, k' = BR*k, is sampled from the Klein-Nishina cross
// section (O. Klein, Y. Nishina, Z. Phys. 52 (1929) 853):
//     dsigma/dBR ~ (1/BR + BR) * (1 - BR*sin^2(theta)/(1 + BR^2)),  BR in [1/(1+2k/m), 1],
// written as the sum of the two shapes 1/BR (weight ALPH1 = ln(1+2k/m)) and BR (weight
// ALPH2 = (k/m)(2k/m+2)/(2k/m+1)^2), each sampled directly, times the rejection factor
// REJF3 <= 1 (H. Kahn's method; see also Butcher and Messel, Nucl. Phys. 20 (1960) 15).
// Two-body kinematics: cos(theta) = 1 - m(1-BR)/k' for the photon, and for the electron
// cos(theta_e) = (E_e + k')(1-BR)/p_e with E_e = k - k' + m (all energies MeV).
//
// Bound electrons (both bound models): the Klein-Nishina cross section times the incoherent
// scattering function of the medium over its electrons per molecule, S(x)/Z, with
// x = sin(theta/2) k/(hc) (Waller-Hartree; J. H. Hubbell et al., J. Phys. Chem. Ref. Data 4
// (1975) 471), the shape whose integral is the incoherent cross section of the photon tables.
// Sampled by rejection: a Klein-Nishina sample that passed its own test is kept when a
// further draw r6 <= S(x)/Z; otherwise the whole sample starts again at a fresh r1. Draws of
// one attempt: those of the free model, then r6.
//
// Doppler broadening (impulse approximation; R. Ribberfors, Phys. Rev. B 12 (1975) 2067;
// D. Brusa et al., Nucl. Instrum. Meth. A 379 (1996) 167): the struck electron of shell i
// moves with projected momentum p_z along the momentum transfer, distributed as the shell's
// Compton profile J_i(p_z); the shell can give the photon k' only if k - k' >= U_i, its
// binding energy. For the accepted angle, pairs of draws: r7 picks shell i with probability
// n_i/Z (its share of the medium's electrons), r8 gives p_z = +-|p_z| (sign by r8 >= 1/2,
// |p_z| from the shell's tabulated inverse distribution at |2 r8 - 1|); the pair is kept if
// p_z does not exceed p_z,max of the shell (the p_z that gives k' = k - U_i), else a new pair
// is drawn. This samples shell and p_z with weights n_i J_i(p_z) Theta(k - k' - U_i), the
// double-differential cross section of the impulse approximation at the given angle. With
// t = (p_z / m c)^2, tau_c = 1/(1 + (k/m)(1 - cos theta)) the free ratio,
//     k'/k = tau_c / (1 - t tau_c^2) [(1 - t tau_c cos) +- sqrt((1 - t tau_c cos)^2
//            - (1 - t tau_c^2)(1 - t))],   sign of p_z,
// (the impulse approximation's relation between p_z and k', R. Ribberfors, Phys. Rev. B 12
// (1975) 2067, solved for k'). The electron takes the rest of
// the energy (binding included) and leaves along the momentum transfer k - k'.
namespace {

// Units of m c: p_z,max of a shell bound by U (MeV) for a photon of energy EK (MeV) scattered
// with cosine C, from p_z = (k k'(1 - cos) - m(k - k')) / (m |k - k'|) at k' = k - U.
inline double pzmax(double EK, double C, double U, double RM) {
    const double KP = EK - U;
    const double Q = ::sqrt(std::max(0.0, EK * EK + KP * KP - 2.0 * EK * KP * C));
    return Q > 0.0 ? (EK * KP * (1.0 - C) - RM * U) / (RM * Q) : (U > 0.0 ? -1.0e30 : 1.0e30);
}

} // namespace

// The Doppler-broadened photon energy for the accepted angle (cosine C), or the free-electron
// energy ESG itself if no shell gave one in NTRY pairs of draws (a guard: with the shells of
// a few eV always open above the photon cut-off, the pairs are kept with probability near
// S(x)/Z, which the angle has just passed).
float COMDOP(int32_t IM, float EIG, float C, float ESG) {
    // Energies in MeV, momenta in units of m c.
    constexpr int NTRY = 1000;
    const double RM = USEFUL.RMASS, K = EIG;
    const double TAUC = 1.0 / (1.0 + K / RM * (1.0 - double(C)));
    const int32_t N = COMPIN.NSHL[IM];
    for (int n = 0; n < NTRY; ++n) {
        const float R7 = RNDM();
        int32_t I = 1;
        while (I < N && R7 > COMPIN.SHCUM[IM][I]) ++I;
        const float R8 = RNDM();
        const double U = COMPIN.SHBIND[IM][I];
        if (U >= K) continue;
        // |p_z| at the probability 1 - exp(-y) = |2 r8 - 1|, linear between the table's nodes.
        const double A = std::fabs(2.0 * R8 - 1.0);
        double P;
        const double T = A < 1.0 ? -::log(1.0 - A) * double(COMPIN.PZ1) : double(MXPZ);
        if (T >= double(MXPZ)) {
            P = COMPIN.PZTAB[IM][I][MXPZ];
        } else {
            const int32_t J = static_cast<int32_t>(T);
            const double a = COMPIN.PZTAB[IM][I][J], b = COMPIN.PZTAB[IM][I][J + 1];
            P = a + (T - J) * (b - a);
        }
        if (R8 < 0.5f) P = -P;
        if (P > pzmax(K, C, U, RM)) continue;
        const double TT = P * P, B = 1.0 - TT * TAUC * C, D = 1.0 - TT * TAUC * TAUC;
        const double ROOT = ::sqrt(std::max(0.0, B * B - D * (1.0 - TT)));
        const double TAU = TAUC / D * (P < 0.0 ? B - ROOT : B + ROOT);
        if (!(TAU > 0.0)) continue;
        return float(TAU * K);
    }
    return ESG;
}

void COMPT() {
    static double PEIG, PESG, PESE;
    static float EIG, EGP, BR0I, ALPH1, ALPH2, SUMALP, BR, BRP, ESG, A1MIBR, TEMP, REJF3, ESE, PSQ;
    const float RMASS = USEFUL.RMASS;

    PEIG = STACK.E[STACK.NSTK];
    EIG = float(PEIG);
    EGP = float(double(EIG) / RMASS);                        // photon energy in units of m
    BR0I = float(2.0 * EGP + 1.0);                          // 1 / (smallest BR), backscatter
    ALPH1 = float(::log(double(BR0I)));
    ALPH2 = float(double(EGP) * (double(BR0I) + 1.0) / (double(BR0I) * BR0I));
    SUMALP = float(double(ALPH1) + ALPH2);

sample_ratio:
    if (double(SUMALP) * RNDM() <= ALPH1) {
        // 1/BR on [1/BR0I, 1].
        BR = float(::exp(double(ALPH1) * RNDM()) / BR0I);
    } else {
        // BR on [1/BR0I, 1]: a linear density, as the larger of two uniform numbers, mixed
        // with the flat part that the substitution BR = (1 + (BR0I-1)*BRP)/BR0I leaves.
        BRP = RNDM();
        if ((double(EGP) + 1.0) * RNDM() <= EGP) BRP = std::max(BRP, RNDM());
        BR = float((1.0 + (double(BR0I) - 1.0) * BRP) / BR0I);
    }
    ESG = float(double(BR) * EIG);
    A1MIBR = float(1.0 - BR);
    TEMP = float(double(RMASS) * A1MIBR / ESG); // 1 - cos(theta) of the photon
    // sin^2(theta) = (2 - TEMP)*TEMP; rounding may push it just below zero.
    UPHIOT.SINTH = float(std::max(0.0, (2.0 - TEMP) * double(TEMP)));
    REJF3 = float(1.0 - double(BR) * UPHIOT.SINTH / (1.0 + double(BR) * BR));
    if (RNDM() > REJF3) goto sample_ratio;
    // Bound electrons: the angle is kept with probability S(x)/Z.
    if (COMPIN.ICOMPT != ICOMPT_FREE && RNDM() > SZLOOK(USEFUL.MEDIUM, EIG, TEMP)) goto sample_ratio;

    // Photon: polar angle, energy; electron: the rest of the energy.
    UPHIOT.SINTH = float(::sqrt(double(UPHIOT.SINTH)));
    UPHIOT.COSTH = float(1.0 - TEMP);
    const float SING = UPHIOT.SINTH, COSG = UPHIOT.COSTH;
    if (COMPIN.ICOMPT == ICOMPT_DOPPLER) ESG = COMDOP(USEFUL.MEDIUM, EIG, COSG, ESG);
    PESG = ESG;
    PESE = PEIG - PESG + USEFUL.DRMASS;
    ESE = float(PESE);
    UPHI(2, 1);
    PUSHCK();
    STACK.NSTK = STACK.NSTK + 1;

    // Electron: at the opposite azimuth (negative sine), turned from the incoming direction.
    PSQ = float(double(ESE) * ESE - THRESH.RMASSQ);
    if (COMPIN.ICOMPT == ICOMPT_DOPPLER) {
        // Along the momentum transfer k - k' (the ion takes the struck electron's momentum).
        const double Q =
            ::sqrt(std::max(0.0, double(EIG) * EIG + double(ESG) * ESG - 2.0 * EIG * double(ESG) * COSG));
        if (Q > 0.0) {
            UPHIOT.COSTH = float(std::min(1.0, std::max(-1.0, (double(EIG) - double(ESG) * COSG) / Q)));
            UPHIOT.SINTH = float(-std::min(1.0, double(ESG) * SING / Q));
        } else {
            UPHIOT.COSTH = 0.0f;
            UPHIOT.SINTH = -1.0f;
        }
    } else if (PSQ <= 0.0f) {
        UPHIOT.COSTH = 0.0f;
        UPHIOT.SINTH = -1.0f;
    } else {
        UPHIOT.COSTH = float((double(ESE) + ESG) * A1MIBR / ::sqrt(double(PSQ)));
        UPHIOT.SINTH = float(-::sqrt(std::max(0.0, 1.0 - double(UPHIOT.COSTH) * UPHIOT.COSTH)));
    }
    UPHI(3, 2);

    // The lower energy on top; equal energies put the electron on top.
    const int32_t N = STACK.NSTK;
    if (ESE <= ESG) {
        STACK.IQ[N] = -1;
        STACK.E[N] = PESE;
        STACK.E[N - 1] = PESG;
    } else {
        STACK.IQ[N] = 0;
        STACK.E[N] = PESG;
        STACK.IQ[N - 1] = -1;
        STACK.E[N - 1] = PESE;
        std::swap(STACK.U[N], STACK.U[N - 1]);
        std::swap(STACK.V[N], STACK.V[N - 1]);
        std::swap(STACK.W[N], STACK.W[N - 1]);
    }
}
