// PHOTON: transport of the top photon from interaction to interaction until it is absorbed,
// falls below its cut-off, is discarded, or turns into charged particles.
#include "kernel.h"
#include "state/consts.h"
#include <algorithm>
#include <cmath>

namespace {
inline void event(int32_t IARG) {
    if (EPCONT.IAUSON[IARG + 1] != 0) AUSGAB(IARG);
}
} // namespace

// The distance to the next interaction is sampled in mean free paths, -ln r (the number of
// mean free paths survived has the density exp(-n)); it is spent across region and medium
// changes at the local mean free path, so one flight through several media is the same as
// one through a single medium. The process at the interaction point follows the branching
// ratios of the medium: pair, then Compton, else photoabsorption (Rayleigh first in regions
// where it is switched on).
void PHOTON(int32_t& IRCODE) {
    static double PEIG;
    static float EIG, DPMFP, GMFPR0, GMFP, COHFAC, BEXPTR;
    static int32_t IRL, LGLE, IDR;
    int32_t& MEDIUM = USEFUL.MEDIUM;
    float r;

    // Entry.
    IRCODE = 1;
    PEIG = STACK.E[STACK.NSTK];
    EIG = float(PEIG);
    IRL = STACK.IR[STACK.NSTK];
    MEDIUM = MISC.MEDREG[IRL];
    if (EIG <= BOUNDS.PCUT[IRL]) goto cut_off;

new_flight:
    EPCONT.GLE = float(::log(double(EIG)));
    r = RNDM();
    if (r == 0.0f) r = 1.0E-30f;
    DPMFP = float(-::log(double(r)));
    // Exponential transform of the path toward +z: the path is stretched by BEXPTR = 1/(1 - t),
    // t = XFORMC*W, and the weight multiplied by the ratio of the true density exp(-n) to the
    // stretched one exp(-n/BEXPTR)/BEXPTR at the stretched n.
    if (USERVR.XFORMC != 0.0f && STACK.W[STACK.NSTK] > 0.0f) {
        const double t = double(USERVR.XFORMC) * STACK.W[STACK.NSTK];
        BEXPTR = float(1.0 / (1.0 - t));
        DPMFP = float(double(DPMFP) * BEXPTR);
        STACK.WT[STACK.NSTK] = float(double(STACK.WT[STACK.NSTK]) * BEXPTR * ::exp(-double(DPMFP) * t));
    }
    EPCONT.IROLD = STACK.IR[STACK.NSTK];

new_medium:
    if (MEDIUM == 0) {
        EPCONT.DSTEP = BOUNDS.VACSTP;
        goto step;
    }
    LGLE = LOCATE(PHOTIN.GE0[MEDIUM], PHOTIN.GE1[MEDIUM], EPCONT.GLE);
    GMFPR0 = LOOKUP(PHOTIN.GMFP0[MEDIUM], PHOTIN.GMFP1[MEDIUM], LGLE, EPCONT.GLE);

new_region:
    // The mean free path scales inversely with the density of the region.
    EPCONT.DENSF = float(double(MISC.RHOREG[IRL]) / MEDIA.RHO[MEDIUM]);
    GMFP = float(double(GMFPR0) / EPCONT.DENSF);
    if (MISC.IRAYRG[IRL] == 1) {
        COHFAC = LOOKUP(PHOTIN.COHE0[MEDIUM], PHOTIN.COHE1[MEDIUM], LGLE, EPCONT.GLE);
        GMFP = float(double(GMFP) * COHFAC);
    }
    EPCONT.DSTEP = float(double(GMFP) * DPMFP);

step:
    EPCONT.IRNEW = STACK.IR[STACK.NSTK];
    EPCONT.IDROP = 0;
    EPCONT.USTEP = EPCONT.DSTEP;
    EPCONT.PSTEP = EPCONT.DSTEP;
    // DNEAR starts at 0 and is what the last HOWFAR call set, less the steps taken since: a
    // step within it reaches no boundary, and the geometry is not asked.
    if (EPCONT.USTEP > STACK.DNEAR[STACK.NSTK]) HOWFAR();
    if (EPCONT.IDROP > 0) goto discard;
    EPCONT.ASTEP = EPCONT.USTEP;
    EPCONT.APSTEP = EPCONT.USTEP;
    EPCONT.DEPE = 0.0;
    event(0);
    {
        const int32_t N = STACK.NSTK;
        const double USTEP = EPCONT.USTEP;
        STACK.X[N] = float(STACK.X[N] + STACK.U[N] * USTEP);
        STACK.Y[N] = float(STACK.Y[N] + STACK.V[N] * USTEP);
        STACK.Z[N] = float(STACK.Z[N] + STACK.W[N] * USTEP);
        STACK.DNEAR[N] = float(STACK.DNEAR[N] - USTEP);
        if (MEDIUM != 0) DPMFP = float(std::max(0.0, double(DPMFP) - USTEP / GMFP));
    }
    EPCONT.IROLD = STACK.IR[STACK.NSTK];
    USEFUL.MEDPRV = MEDIUM;
    if (EPCONT.IRNEW != EPCONT.IROLD) {
        STACK.IR[STACK.NSTK] = EPCONT.IRNEW;
        IRL = EPCONT.IRNEW;
        MEDIUM = MISC.MEDREG[EPCONT.IRNEW];
        if (EIG <= BOUNDS.PCUT[IRL]) goto cut_off;
    }
    event(5);
    if (EPCONT.IDROP < 0) goto discard;
    if (MEDIUM != USEFUL.MEDPRV) goto new_medium; // same mean free paths, new medium's tables
    if (MEDIUM == 0) {
        EPCONT.DSTEP = BOUNDS.VACSTP;
        goto step;
    }
    if (DPMFP > 1.0E-6f) goto new_region; // the next region may have another density

    // Interaction.
    if (MISC.IRAYRG[IRL] == 1) {
        // Rayleigh scattering has the probability 1 - COHFAC among all interactions, COHFAC
        // of this region's medium at this energy: formed again here, since the photon may have
        // crossed into this region without a new mean free path (its last one from a region
        // without Rayleigh scattering), and a value of an earlier call must not be used.
        COHFAC = LOOKUP(PHOTIN.COHE0[MEDIUM], PHOTIN.COHE1[MEDIUM], LGLE, EPCONT.GLE);
        if (RNDM() <= 1.0 - double(COHFAC)) goto rayleigh;
    }
    r = RNDM(); // one number serves the pair and the Compton test
    if (r <= LOOKUP(PHOTIN.GBR10[MEDIUM], PHOTIN.GBR11[MEDIUM], LGLE, EPCONT.GLE) &&
        STACK.E[STACK.NSTK] > THRESH.RMASS2) {
        event(15);
        PAIR();
        event(16);
        return;
    } else if (r < LOOKUP(PHOTIN.GBR20[MEDIUM], PHOTIN.GBR21[MEDIUM], LGLE, EPCONT.GLE)) {
        event(17);
        COMPT();
        {
            // An electron below its cut-off goes on top, so that it is dropped at once.
            const int32_t N = STACK.NSTK;
            if (STACK.IQ[N] == 0 && STACK.E[N - 1] < BOUNDS.ECUT[STACK.IR[N - 1]]) {
                std::swap(STACK.IQ[N], STACK.IQ[N - 1]);
                std::swap(STACK.E[N], STACK.E[N - 1]);
                std::swap(STACK.U[N], STACK.U[N - 1]);
                std::swap(STACK.V[N], STACK.V[N - 1]);
                std::swap(STACK.W[N], STACK.W[N - 1]);
            }
        }
        event(18);
        if (STACK.IQ[STACK.NSTK] != 0) return;
        goto reentry;
    } else {
        event(19);
        PHOTO();
        if (STACK.NSTK == 0) {
            IRCODE = 2;
            return;
        }
        event(20);
        if (STACK.IQ[STACK.NSTK] == -1) return;
        goto reentry;
    }

reentry:
    // A photon on top after an interaction, in the interaction region: transported unless
    // strictly below the cut-off.
    PEIG = STACK.E[STACK.NSTK];
    EIG = float(PEIG);
    if (EIG < BOUNDS.PCUT[IRL]) goto cut_off;
    goto new_flight;

rayleigh:
    // Rayleigh scattering: the squared momentum transfer from the medium's form-factor table
    // (q = (sin(theta/2)/lambda)^2 in 1/Angstrom^2; RAYQ2 = (m c^2 / 2 h c)^2 in that unit,
    // state/consts.h, so that q*RMASSQ/RAYQ2 is (E sin(theta/2))^2 in MeV^2), the Thomson factor
    // (1 + cos^2)/2 by rejection.
    event(23);
    {
        float COSTHR;
    rayleigh_angle:
        {
            const float x = RNDM();
            const int32_t L = LOCATE(PHOTIN.RCO0[MEDIUM], PHOTIN.RCO1[MEDIUM], x);
            const float q = LOOKUP(PHOTIN.RSCT0[MEDIUM], PHOTIN.RSCT1[MEDIUM], L, x);
            const double PE = STACK.E[STACK.NSTK];
            COSTHR = float(1.0 - double(q) * THRESH.RMASSQ / RAYQ2 / (2.0 * PE * PE));
        }
        if (std::fabs(COSTHR) > 1.0f) goto rayleigh_angle;
        if (RNDM() > 0.5 * (1.0 + double(COSTHR) * COSTHR)) goto rayleigh_angle;
        UPHIOT.COSTH = COSTHR;
        UPHIOT.SINTH = float(::sqrt(std::max(0.0, 1.0 - double(COSTHR) * COSTHR)));
    }
    UPHI(2, 1);
    event(24);
    goto new_flight;

cut_off:
    IDR = (MEDIUM != 0 && EIG <= THRESH.AP[MEDIUM]) ? 2 : 1;
    EPCONT.DEPE = PEIG;
    event(IDR);
    IRCODE = 2;
    STACK.NSTK = STACK.NSTK - 1;
    return;

discard:
    EPCONT.DEPE = PEIG;
    event(3);
    IRCODE = 2;
    STACK.NSTK = STACK.NSTK - 1;
    return;
}
