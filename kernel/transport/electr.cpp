// ELECTR: condensed-history transport of the electron or positron on top of the stack, with
// its discrete interactions, cut-offs, discards, range rejection, annihilation at rest and
// optional bremsstrahlung splitting.
#include "io/fio.h"
#include "kernel.h"
#include "transport/estep.h"
#include "transport/uphi.h"
#include <algorithm>
#include <cmath>
#include <vector>

namespace {
inline void event(int32_t IARG) {
    if (EPCONT.IAUSON[IARG + 1] != 0) AUSGAB(IARG);
}

// Exchanges the particle-describing fields of two stack entries (position, region and
// DNEAR are equal for the products of one interaction).
inline void swap_entries(int32_t i, int32_t j) {
    Stack &S = STACK;
    std::swap(S.U[i], S.U[j]);
    std::swap(S.V[i], S.V[j]);
    std::swap(S.W[i], S.W[j]);
    std::swap(S.E[i], S.E[j]);
    std::swap(S.WT[i], S.WT[j]);
    std::swap(S.IQ[i], S.IQ[j]);
    std::swap(S.ITAG[i], S.ITAG[j]);
}
} // namespace

// The top particle moves by the step taken, ASTEP, along its direction; its bound on the
// distance to a boundary shrinks by as much, and the region of this step becomes IROLD.
static inline void move_top() {
    Stack& S = STACK;
    Epcont& P = EPCONT;
    const int32_t N = S.NSTK;
    S.X[N] = float(double(S.X[N]) + double(S.U[N]) * double(P.ASTEP));
    S.Y[N] = float(double(S.Y[N]) + double(S.V[N]) * double(P.ASTEP));
    S.Z[N] = float(double(S.Z[N]) + double(S.W[N]) * double(P.ASTEP));
    S.DNEAR[N] = float(double(S.DNEAR[N]) - double(P.ASTEP));
    P.IROLD = S.IR[N];
}

// A straight move of the random-hinge step over USTEP (as the geometry left it), losing energy
// at the step's stopping power DEDX: the scoring call, the move, the new energy in PEIE and
// on the stack. Returns true when the electron has fallen to its region's cut-off.
static inline bool hinge_move(float DEDX, double& PEIE, float& EIE, int32_t IRL) {
    Stack& S = STACK;
    Epcont& P = EPCONT;
    P.ASTEP = P.USTEP;
    P.APSTEP = P.USTEP;
    P.DEPE = double(float(double(DEDX) * double(P.USTEP)));
    event(0);
    move_top();
    PEIE = PEIE - P.DEPE;
    EIE = float(PEIE);
    S.E[S.NSTK] = PEIE;
    return EIE <= BOUNDS.ECUT[IRL];
}

static void negative_step();

// The geometry's answer for a straight move of USTEP (as set): IRNEW the present region,
// no discard, HOWFAR asked when the move may reach a boundary (USTEP beyond DNEAR); with
// RANGE_TEST, range rejection (the particle cannot leave the region before it reaches the
// cut-off and its energy is low enough that its progeny are of no interest there). Returns
// true when the particle is to be discarded; otherwise a step of zero or less is taken as 0.
static inline bool ask_geometry(bool RANGE_TEST) {
    Stack& S = STACK;
    Epcont& P = EPCONT;
    Elwork& W = ELWORK;
    const int32_t N = S.NSTK;
    P.IRNEW = S.IR[N];
    P.IDROP = 0;
    W.USTEP0 = P.USTEP;
    if (P.USTEP > S.DNEAR[N]) HOWFAR();
    if (RANGE_TEST && W.RANGE < S.DNEAR[N] && S.E[N] <= double(USERSC.ERNGRJ[W.IRL]) && USEFUL.MEDIUM != 0)
        P.IDROP = W.LELEC == -1 ? 1 : 99;
    if (P.IDROP > 0) return true;
    if (P.USTEP <= 0.0f) negative_step();
    return false;
}

// A step of zero or less from the geometry is taken as zero; one below -1.0E-4 is reported
// (counted in RUNCNT.IERUST, of the run or of its piece, and more than 1000 stop it).
static void negative_step() {
    Stack& S = STACK;
    Epcont& P = EPCONT;
    if (P.USTEP < -1.0E-4f) {
        RUNCNT.IERUST = RUNCNT.IERUST + 1;
        const int32_t N = S.NSTK;
        fio::write(6, "(I6,' NEGATIVE USTEP=',E12.6,' IR,IRNEW,IROLD=',3I4,'X,Y,Z,R=',4E10.3)",
                   int32_t(RUNCNT.IERUST), P.USTEP, S.IR[N], P.IRNEW, P.IROLD, S.X[N], S.Y[N], S.Z[N],
                   float(::sqrt(double(S.X[N]) * S.X[N] + double(S.Y[N]) * S.Y[N])));
        IERCHK(RUNCNT.IERUST);
    }
    P.USTEP = 0.0f;
}

void ELECTR(int32_t &IRCODE) {
    static double PEIE;
    static int32_t IDR;
    // The random-hinge step: planned path, hinge distance, path taken, mean stopping power,
    // mid-step energy, and whether the first straight part ended on a boundary.
    static float HS, HTAU, HPATH, HDEDX, HEMID;
    static bool HCROSS;
    static float SIGF, RFICT, EBR1, PBR1, PBR2, FRSTBR;
    static int32_t NPSTRT, ICSPLT;
    Stack &S = STACK;
    Epcont &P = EPCONT;
    Useful &U = USEFUL;
    Elwork &W = ELWORK;
    Brempr &BR = BREMPR;

    // 1. Entry.
    IRCODE = 1;
    P.IROLD = S.IR[S.NSTK];
    W.IRL = P.IROLD;
    U.MEDIUM = MISC.MEDREG[W.IRL];

new_particle: // 2-3. A new charged particle on top.
    W.LELEC = S.IQ[S.NSTK];
    PEIE = S.E[S.NSTK];
    W.EIE = float(PEIE);
    if (W.EIE <= BOUNDS.ECUT[W.IRL]) goto cut_off;
    U.MEDIUM = MISC.MEDREG[W.IRL];

start_flight: // 4-5.
    if (U.MEDIUM == 0) {
        P.DSTEP = BOUNDS.VACSTP;
        P.PSTEP = BOUNDS.VACSTP;
        P.USTEP = BOUNDS.VACSTP;
        goto geometry;
    }
    ENEWMF();

continue_flight: // 6.
    if (ESTOPT.IESALG != ESALG_CLASSIC) goto hinge_step;
    ESTEPL();

geometry: // 7-10. The geometry is asked only when the step may reach a boundary: DNEAR is the
    // bound that the last HOWFAR call left, less the steps taken since. Range rejection.
    if (ask_geometry(true)) goto discard;

    // 11.
    if (P.USTEP == 0.0f) goto region_update;
    if (U.MEDIUM != 0) goto medium_step;

    // 12. Vacuum step: straight flight, nothing deposited.
    P.ASTEP = P.USTEP;
    P.APSTEP = P.USTEP;
    P.DEPE = 0.0;
    event(0);
    move_top();

region_update: // 13. After a vacuum step or a zero step.
    S.IR[S.NSTK] = P.IRNEW;
    W.IRL = P.IRNEW;
    U.MEDIUM = MISC.MEDREG[W.IRL];
    if (W.EIE <= BOUNDS.ECUT[W.IRL]) goto cut_off;
    if (P.USTEP != 0.0f) event(5);
    // A discard requested after the step (negative IDROP from the geometry or from the
    // scoring routine at code 5) is honoured here as after a medium step.
    if (P.IDROP < 0) goto discard;
    goto start_flight;

medium_step: // 14-18.
    P.ASTEP = P.USTEP;
    EPATH();
    ELOSS();
    MSCAT();
    event(0); // position, direction and energy still those of the start of the step
    move_top();
    UPHI_OWN_AXIS(); // UPHI(2, 1), in line

    // 19. The energy after the step: DEPE as the scoring routine left it.
    PEIE = PEIE - P.DEPE;
    W.EIE = float(PEIE);
    S.E[S.NSTK] = PEIE;
    if (W.EIE <= BOUNDS.ECUT[W.IRL]) goto cut_off;

step_end: // 20-21.
    U.MEDPRV = U.MEDIUM;
    EINDEX();
    if (P.IRNEW != P.IROLD) {
        S.IR[S.NSTK] = P.IRNEW;
        W.IRL = P.IRNEW;
        U.MEDIUM = MISC.MEDREG[P.IRNEW];
    }

    // 22.
    if (W.EIE <= BOUNDS.ECUT[W.IRL]) goto cut_off;
    event(5);
    if (P.IDROP < 0) goto discard;

    // 23. A new medium: a new flight (the mean free paths of the old one are dropped).
    if (U.MEDIUM != U.MEDPRV) goto start_flight;

    // 24.
    W.DEMFP = float(std::max(0.0, double(W.DEMFP) - double(P.APSTEP) * double(W.SIG)));
    if (W.DEMFP >= 1.0E-6f) goto continue_flight;

    // 25. Interaction point. SIG0 was taken where the flight began; the rejection with the
    // coefficient at the present energy makes the surplus interactions fictitious.
    {
        const int32_t M = U.MEDIUM;
        if (W.LELEC < 0)
            SIGF = LOOKUP(ELECIN.ESIG0[M], ELECIN.ESIG1[M], W.LELKE, P.ELKE);
        else
            SIGF = LOOKUP(ELECIN.PSIG0[M], ELECIN.PSIG1[M], W.LELKE, P.ELKE);
        RFICT = RNDM();
        if (double(RFICT) > double(SIGF) / double(W.SIG0)) goto start_flight;

        if (W.LELEC < 0) {
            // 26. Electron: bremsstrahlung or Moller scattering.
            if (P.EKE <= THRESH.AP[MISC.MEDREG[W.IRL]])
                EBR1 = 0.0f;
            else
                EBR1 = LOOKUP(ELECIN.EBR10[M], ELECIN.EBR11[M], W.LELKE, P.ELKE);
            const float R = RNDM();
            if (R <= EBR1) goto bremsstrahlung;
            if (S.E[S.NSTK] > double(THRESH.THKNOC[M])) {
                event(8);
                MOLLER();
                event(9);
                goto new_particle;
            }
            if (EBR1 > 0.0f) goto bremsstrahlung;
            goto new_particle; // no interaction possible
        }

        // 27. Positron: bremsstrahlung, Bhabha scattering or annihilation in flight.
        if (P.EKE <= THRESH.AP[MISC.MEDREG[W.IRL]])
            PBR1 = 0.0f;
        else
            PBR1 = LOOKUP(ELECIN.PBR10[M], ELECIN.PBR11[M], W.LELKE, P.ELKE);
        const float R = RNDM();
        if (R < PBR1) goto bremsstrahlung;
        PBR2 = LOOKUP(ELECIN.PBR20[M], ELECIN.PBR21[M], W.LELKE, P.ELKE);
        if (R < PBR2) {
            event(10);
            BHABHA();
            event(11);
            goto new_particle;
        }
        event(12);
        ANNIH();
        event(13);
        IRCODE = 1;
        return;
    }

hinge_step:
    // The random-hinge step (kernel/transport/hinge.cpp), and the mixed step on the same
    // hinge: the limits of the classic step (and ESTEPE; for the mixed step, DNEAR in place
    // of 0.3 SCLEN away from boundaries), the path HS taken as it is, no chord; the energy
    // lost at the mean of the stopping powers at the start and the middle of the planned
    // path, everywhere along it. The deflection at the hinge: HDEFL, or MDEFL for the mixed
    // step.
    ESTEPL();
    HS = P.PSTEP;
    P.APSTEP = HS;
    if ((ESTOPT.IESALG == ESALG_MIXED && ESTOPT.MELOSS == 1) || ESTOPT.MELOSS == 2)
        ELOSSM();
    else
        ELOSS();
    HDEDX = W.DEDX;
    HEMID = float(double(W.EIE) - 0.5 * double(W.DE));
    if (ESTOPT.IESALG == ESALG_MIXED && ESTOPT.MPOS == 1) goto mixed_path;
    HTAU = float(double(RNDM()) * double(HS));

    // The first straight part, up to the hinge, and the geometry's answer for it.
    P.USTEP = HTAU;
    if (ask_geometry(true)) goto discard;
    if (P.USTEP == 0.0f) goto region_update;
    HCROSS = P.IRNEW != S.IR[S.NSTK] || P.USTEP < HTAU;
    HPATH = P.USTEP;
    if (hinge_move(HDEDX, PEIE, W.EIE, W.IRL)) goto cut_off;

    if (!HCROSS) {
        // At the hinge: the deflection of the whole planned path, at its mid-step energy.
        P.APSTEP = HS;
        P.ESTART = HEMID;
        P.BETASQ = float(std::max(1.0 - double(THRESH.RMASSQ) / (double(HEMID) * double(HEMID)), double(1.0E-8f)));
        if (ESTOPT.IESALG == ESALG_MIXED)
            MDEFL();
        else
            HDEFL();
        // The rest of the path along the new direction (no range rejection: the step is
        // under way).
        P.USTEP = float(double(HS) - double(HTAU));
        if (ask_geometry(false)) goto discard;
        if (P.USTEP > 0.0f) {
            HPATH = float(double(HPATH) + double(P.USTEP));
            if (hinge_move(HDEDX, PEIE, W.EIE, W.IRL)) goto cut_off;
        }
    }
    // The path taken counts against the mean free paths of the flight (step 24).
    P.APSTEP = HPATH;
    goto step_end;

mixed_path:
    // The mixed step with its deflections where they happen: the soft one at a uniform point
    // of the planned path, each hard collision at a uniform point of its own, all sampled at
    // the mid-step energy; straight moves between them. A boundary met on any move ends the
    // step there, and the deflections beyond it are not made (the next step starts at the
    // boundary, as the random hinge's does).
    {
        P.APSTEP = HS;
        P.ESTART = HEMID;
        P.BETASQ = float(std::max(1.0 - double(THRESH.RMASSQ) / (double(HEMID) * double(HEMID)), double(1.0E-8f)));
        const int32_t NK = MKICKS(true);
        const std::vector<Mkick>& K = MKICKV();
        double DONE = 0.0; // planned path covered
        bool FIRST = true;
        HPATH = 0.0f;
        for (int32_t I = 0; I <= NK; ++I) {
            const double TO = I < NK ? std::min(K[size_t(I)].T, double(HS)) : double(HS);
            if (TO > DONE || (I == NK && FIRST)) {
                const float SEG = float(TO - DONE);
                P.USTEP = SEG;
                if (ask_geometry(FIRST)) goto discard;
                if (FIRST && P.USTEP == 0.0f) goto region_update;
                FIRST = false;
                const bool CROSS = P.IRNEW != S.IR[S.NSTK] || P.USTEP < SEG;
                if (P.USTEP > 0.0f) {
                    HPATH = float(double(HPATH) + double(P.USTEP));
                    if (hinge_move(HDEDX, PEIE, W.EIE, W.IRL)) goto cut_off;
                }
                if (CROSS) break;
                DONE = TO;
            }
            if (I < NK) MKTURN(I);
        }
    }
    P.APSTEP = HPATH;
    goto step_end;

bremsstrahlung: // 28-30.
    event(6);
    BREMS();
    if (BR.ISPLIT == 1) {
        // Splitting 1. Room on the stack for NBRSPL photons; reduced for the rest of the run
        // when the stack is too full, and shut off when one photon is all that fits.
        if (BR.NBRSPL > 1) {
            while (BR.NBRSPL + S.NSTK > MXSTK - 1) {
                const int32_t NEW = (2 * BR.NBRSPL + 1) / 3;
                fio::write(6,
                           "('0*** WARNING ***. STACK SIZE = ',I4,' MIGHT OVERFLOW',/,'                 "
                           "NBRSPL BEING REDUCED, ',I4,'-->',I4,/)",
                           MXSTK, BR.NBRSPL, NEW);
                BR.NBRSPL = NEW;
                BR.WTBRSP = float(1.0 / double(BR.NBRSPL));
                if (BR.NBRSPL == 1) {
                    fio::write(6,
                               "('0*** WARNING ***. STACK SIZE = ',I4,' IS TOO SMALL',/,'                 "
                               "BREMSSTRAHLUNG SPLITTING NOW SHUT OFF',/)",
                               MXSTK);
                    BR.ISPLIT = 0;
                    break;
                }
            }
        }
        // 2. The electron on top; NPSTRT is where the first call left it.
        if (S.IQ[S.NSTK] == 0) {
            NPSTRT = S.NSTK - 1;
            swap_entries(S.NSTK, S.NSTK - 1);
        } else {
            NPSTRT = S.NSTK;
        }
        // 3. The first photon takes its share of the weight; the electron gets back the
        // energy it had before the emission, so that every photon is sampled from it.
        S.WT[S.NSTK - 1] = float(double(S.WT[S.NSTK - 1]) * double(BR.WTBRSP));
        FRSTBR = float(S.E[S.NSTK - 1]);
        S.E[S.NSTK] = S.E[S.NSTK] + S.E[S.NSTK - 1];
        event(7);
        // 4. The other photons.
        for (ICSPLT = 2; ICSPLT <= BR.NBRSPL; ++ICSPLT) {
            event(6);
            BREMS();
            if (S.IQ[S.NSTK] == 0) swap_entries(S.NSTK, S.NSTK - 1);
            S.WT[S.NSTK - 1] = float(double(S.WT[S.NSTK - 1]) * double(BR.WTBRSP));
            S.E[S.NSTK] = S.E[S.NSTK] + S.E[S.NSTK - 1];
            event(7);
        }
        // 5. The electron continues as after the first emission, from where that left it.
        S.E[S.NSTK] = S.E[S.NSTK] - double(FRSTBR);
        swap_entries(S.NSTK, NPSTRT);
    }
    event(7);
    if (S.IQ[S.NSTK] == 0) {
        IRCODE = 1;
        return;
    }
    goto new_particle;

cut_off: // 31. At or below the region's cut-off: the kinetic energy is deposited here.
    if (U.MEDIUM == 0)
        IDR = 1;
    else
        IDR = W.EIE <= THRESH.AE[U.MEDIUM] ? 2 : 1;
    P.DEPE = PEIE - U.DRMASS;
    event(IDR);

positron_check: // 32. A positron whose total energy the scoring has not taken annihilates.
    if (W.LELEC > 0 && P.DEPE < PEIE) goto annihilation_at_rest;
    S.NSTK = S.NSTK - 1;
    IRCODE = 2;
    return;

discard: // 33-35. Dropped on request.
    if (P.IDROP < 0) P.IDROP = -P.IDROP;
    if (W.LELEC < 0 || P.IDROP == 99)
        P.DEPE = PEIE - U.DRMASS;
    else
        P.DEPE = PEIE + U.DRMASS; // the annihilation energy deposited on the spot
    event(3);
    if (P.IDROP == 99) goto positron_check;
    S.NSTK = S.NSTK - 1;
    IRCODE = 2;
    return;

annihilation_at_rest : // 36-39. Two photons of the rest energy, back to back, isotropic.
{
    float C = RNDM();
    const float F = RNDM();
    if (F <= 0.5f) C = -C;
    UPHIOT.COSTH = C;
    UPHIOT.SINTH = float(::sqrt(std::max(0.0, 1.0 - double(C) * double(C))));
    int32_t N = S.NSTK;
    S.E[N] = U.DRMASS;
    S.IQ[N] = 0;
    S.U[N] = 0.0f;
    S.V[N] = 0.0f;
    S.W[N] = 1.0f;
    UPHI(2, 1);
    PUSHCK();
    S.NSTK = S.NSTK + 1;
    N = S.NSTK;
    S.E[N] = U.DRMASS;
    S.IQ[N] = 0;
    INHERIT(N);
    S.U[N] = -S.U[N - 1];
    S.V[N] = -S.V[N - 1];
    S.W[N] = -S.W[N - 1];
    event(14);
    IRCODE = 1;
    return;
}
}
