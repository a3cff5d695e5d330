// The five operations of one electron or positron step in a medium (energy indices, new
// interaction distance, step limits, curved path, continuous energy loss), used by ELECTR.
#include "transport/estep.h"
#include "io/fio.h"
#include "kernel.h"
#include <algorithm>
#include <cfloat>
#include <cmath>

Elwork ELWORK{};

namespace {
// A table value at the current energy, in double: used inside a longer expression, so that
// it is rounded only with the result that is stored.
inline double TABD(const float *Q0, const float *Q1, int32_t L, float x) {
    return double(Q1[L]) * double(x) + double(Q0[L]);
}
} // namespace

void EINDEX() {
    Elwork &W = ELWORK;
    const int32_t M = USEFUL.MEDIUM;
    EPCONT.EKE = float(double(W.EIE) - double(USEFUL.RMASS));
    EPCONT.ELKE = float(::log(double(EPCONT.EKE)));
    W.LELKE = LOCATE(ELECIN.EKE0[M], ELECIN.EKE1[M], EPCONT.ELKE);
}

void ENEWMF() {
    Elwork &W = ELWORK;
    const int32_t M = USEFUL.MEDIUM;
    // The number of mean free paths to the next interaction is exponentially distributed.
    float R = RNDM();
    if (R == 0.0f) R = 1.0E-30f;
    W.DEMFP = float(std::max(-::log(double(R)), double(1.0E-6f)));
    EINDEX();
    if (W.LELEC < 0)
        W.SIG0 = LOOKUP(ELECIN.ESIG0[M], ELECIN.ESIG1[M], W.LELKE, EPCONT.ELKE);
    else
        W.SIG0 = LOOKUP(ELECIN.PSIG0[M], ELECIN.PSIG1[M], W.LELKE, EPCONT.ELKE);
}

void ESTEPL() {
    Elwork &W = ELWORK;
    Epcont &P = EPCONT;
    const int32_t M = USEFUL.MEDIUM;
    const int32_t IRL = W.IRL;
    const float ELKE = P.ELKE;
    const int32_t L = W.LELKE;

    // 1-2. Density scaling and the distance to the next discrete interaction. A region at
    // the nominal density of its medium has DENSF = 1 exactly (a finite non-zero value
    // divided by itself is 1 in IEEE arithmetic), and then the divisions by DENSF below are
    // skipped: a division by exactly 1 returns its operand unchanged, so the values are the
    // same to the last bit; only the latency of the divisions on the step's critical path
    // is saved.
    const float RHOR = MISC.RHOREG[IRL], RHOM = MEDIA.RHO[M];
    const bool NOMINAL = RHOR == RHOM && RHOM > 0.0f && RHOM <= FLT_MAX;
    P.DENSF = NOMINAL ? 1.0f : float(double(RHOR) / double(RHOM));
    W.SIG = float(double(W.SIG0) * double(P.DENSF));
    P.DSTEP = W.SIG > 0.0f ? float(double(W.DEMFP) / double(W.SIG)) : BOUNDS.VACSTP;

    // 3-5. Largest multiple-scattering step: tabulated, bounded by 200 TEFF0 of the medium
    // and by the user limits; all four are lengths at nominal density.
    W.TMXS = LOOKUP(ELECIN.TMXS0[M], ELECIN.TMXS1[M], L, ELKE);
    W.TP = float(200.0f * double(ELECIN.TEFF0[M]));
    if (USERSC.TMXFAC[IRL] != 0.0f) W.TMXS = float(double(W.TMXS) * double(USERSC.TMXFAC[IRL]));
    {
        const double TMIN = std::min(std::min(double(W.TMXS), double(W.TP)),
                                     std::min(double(USERSC.SMAXG), double(USERSC.SMAXR[IRL])));
        W.TMXS = float(NOMINAL ? TMIN : TMIN / double(P.DENSF));
    }
    P.PSTEP = std::min(P.DSTEP, W.TMXS);

    // 6-7. Stopping power in the region and the distance to the cut-off energy at that
    // stopping power (1.0E-4 MeV beyond it, so that the step ends at the cut-off).
    if (W.LELEC < 0)
        W.DEDX = float(double(P.DENSF) * TABD(ELECIN.EDEDX0[M], ELECIN.EDEDX1[M], L, ELKE));
    else
        W.DEDX = float(double(P.DENSF) * TABD(ELECIN.PDEDX0[M], ELECIN.PDEDX1[M], L, ELKE));
    W.RANGE = float((double(W.EIE) - double(BOUNDS.ECUT[IRL]) + double(1.0E-4f)) / double(W.DEDX));

    // 8. beta^2 = 1 - (m/E)^2, kept away from 0.
    P.BETASQ =
        float(std::max(1.0 - double(THRESH.RMASSQ) / (double(W.EIE) * double(W.EIE)), double(1.0E-8f)));

    // 9. Multiple-scattering characteristic length: the mean square angle after a path t is
    // (Es/(p beta))^2 t/X0 (B. Rossi, K. Greisen, Rev. Mod. Phys. 13 (1941) 240) with
    // Es = m sqrt(4 pi/alpha) = 21.205 MeV; 0.094315 = 2/Es, in 1/MeV. SCLEN in cm.
    const double EB = double(0.094315f) * double(W.EIE) * double(P.BETASQ);
    const double SC = EB * EB * double(MEDIA.RLCUSR[M]);
    P.SCLEN = float(NOMINAL ? SC : SC / double(P.DENSF));

    // 10-11. Keep the step short against SCLEN and within the range; the chord of a curved
    // path of length PSTEP is PSTEP (1 - PSTEP/SCLEN).
    // The mixed step has no chord: away from boundaries it may go as far as DNEAR, the bound
    // on the distance to the nearest boundary, where no step can reach a boundary; near one
    // it keeps the limit of 0.3 SCLEN and the random hinge's short steps.
    double SCL = double(0.3f) * double(P.SCLEN);
    if (ESTOPT.IESALG == ESALG_MIXED) {
        double FAR = STACK.DNEAR[STACK.NSTK];
        if (ESTOPT.GMAX > 0.0f) {
            // The step's lambda g: the mean 1 - cos(theta) of Wentzel's law up to pi, a
            // (ln(1 + u) - u/(1 + u))/2 with u = pi^2/a, times the collisions per cm,
            // 1.167 BLCC/beta^2 (see MDEFL); a step beyond 0.3 SCLEN keeps lambda g <= GMAX.
            const double XCC = ELECIN.XCC[M], E = W.EIE, B2 = P.BETASQ;
            const double A = XCC * XCC / (1.167 * double(ELECIN.BLCC[M]) * E * E * B2);
            const double U = 9.869604401089358 / A;
            const double G = 0.5 * A * (std::log1p(U) - U / (1.0 + U)) * 1.167 * double(ELECIN.BLCC[M]) / B2;
            FAR = std::min(FAR, double(ESTOPT.GMAX) / (G * double(P.DENSF)));
        }
        SCL = std::max(SCL, FAR);
    }
    P.PSTEP = float(std::min(std::min(double(P.PSTEP), SCL), double(W.RANGE)));
    // Optional limit on the energy lost in one step: at most the fraction ESTEPE of the
    // kinetic energy at the stopping power of the step's start (off when ESTEPE is 0, so
    // that the arithmetic is then exactly the one without it).
    if (ESTOPT.ESTEPE > 0.0f)
        P.PSTEP = float(std::min(double(P.PSTEP), double(ESTOPT.ESTEPE) * double(P.EKE) / double(W.DEDX)));
    P.USTEP = float(double(P.PSTEP) * (1.0 - double(P.PSTEP) / double(P.SCLEN)));
}

void EPATH() {
    Elwork &W = ELWORK;
    Epcont &P = EPCONT;
    if (P.USTEP == W.USTEP0) {
        P.APSTEP = P.PSTEP;
        return;
    }
    // The geometry shortened the chord: its curved path from the piecewise-quadratic
    // inverse of the chord formula (block PATHCM), PTH ~ 1 + VSTP for short chords.
    W.VSTP = float(double(P.ASTEP) / double(P.SCLEN));
    W.IPTH = int32_t(double(PATHCM.PTHI1) * double(W.VSTP) + double(PATHCM.PTHI0));
    if (W.IPTH > PATHCM.NPTH)
        fio::fatal("(' OUT OF BOUNDS IPTH: VSTP,IPTH,NPTH=',1P,G15.6,2I10)", W.VSTP, W.IPTH, PATHCM.NPTH);
    const double V = W.VSTP;
    W.PTH = float((double(PATHCM.PTHC[W.IPTH]) * V + double(PATHCM.PTHB[W.IPTH])) * V +
                  double(PATHCM.PTHA[W.IPTH]));
    P.APSTEP = float(double(W.PTH) * double(P.ASTEP));
}

void ELOSS() {
    Elwork &W = ELWORK;
    Epcont &P = EPCONT;
    const int32_t M = USEFUL.MEDIUM;
    if (USERSC.ISTPSW <= 0 && P.EKE < 1.0f) {
        // Below 1 MeV the stopping power changes fast along a step: take the mean of its
        // values at the start and at the mid-step energy (the table index keeps the
        // mid-step interval; the caller recomputes it after the step).
        const float DEDX0 = W.DEDX, EKE0 = P.EKE, ELKE0 = P.ELKE;
        P.EKE = float(double(P.EKE) - 0.5 * double(W.DEDX) * double(P.APSTEP));
        P.ELKE = float(::log(double(P.EKE)));
        W.LELKE = LOCATE(ELECIN.EKE0[M], ELECIN.EKE1[M], P.ELKE);
        double DEDXM;
        if (W.LELEC < 0)
            DEDXM = double(P.DENSF) * TABD(ELECIN.EDEDX0[M], ELECIN.EDEDX1[M], W.LELKE, P.ELKE);
        else
            DEDXM = double(P.DENSF) * TABD(ELECIN.PDEDX0[M], ELECIN.PDEDX1[M], W.LELKE, P.ELKE);
        W.DEDX = float((double(DEDX0) + DEDXM) / 2.0);
        P.EKE = EKE0;
        P.ELKE = ELKE0;
    }
    W.DE = float(double(W.DEDX) * double(P.APSTEP));
    P.DEPE = W.DE;
    P.ESTART = W.EIE;
    P.EEND = float(double(W.EIE) - double(W.DE));
}

namespace {
// The stopping power in the region at kinetic energy T (MeV), in double, for the charge of the
// step; T is kept at or above the medium's electron cut-off, inside the tables.
double dedx_at(double T) {
    const Elwork &W = ELWORK;
    const int32_t M = USEFUL.MEDIUM;
    const float ELKE = float(::log(std::max(T, double(THRESH.AE[M]) - double(USEFUL.RMASS))));
    const int32_t L = LOCATE(ELECIN.EKE0[M], ELECIN.EKE1[M], ELKE);
    const double S = W.LELEC < 0 ? TABD(ELECIN.EDEDX0[M], ELECIN.EDEDX1[M], L, ELKE)
                                 : TABD(ELECIN.PDEDX0[M], ELECIN.PDEDX1[M], L, ELKE);
    return double(EPCONT.DENSF) * S;
}
} // namespace

void ELOSSM() {
    Elwork &W = ELWORK;
    Epcont &P = EPCONT;
    const double T0 = double(W.EIE) - double(USEFUL.RMASS), S = P.APSTEP;
    const double S1 = dedx_at(T0 - 0.5 * S * double(W.DEDX));
    W.DEDX = float(dedx_at(T0 - 0.5 * S * S1));
    W.DE = float(double(W.DEDX) * S);
    P.DEPE = W.DE;
    P.ESTART = W.EIE;
    P.EEND = float(double(W.EIE) - double(W.DE));
}
