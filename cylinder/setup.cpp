// The set-up of cyldet: files, media, the 65 run parameters and their checks, regions,
// K-edge marking, HATCH, the media and region listings, EDGSET, planes and cylinders, the
// tallies and the run state. Where it matches slabdet it calls the shared steps.
#include "cylinder/setup.h"

#include "cylinder/cylblocks.h"
#include "cylinder/howfar.h"
#include "driver/score/ausgab.h"
#include "driver/history.h"
#include "io/fio.h"
#include "kernel.h"
#include "driver/blocks/progblocks.h"
#include "driver/run/runsetup.h"
#include "driver/source/source.h"

namespace cylinder {

Cylin CYLIN{};

void CYOPEN() { OPENFL("cyldet", "CYLDET", "vaskcylind.dat"); }

void CYREAD() {
    for (double& p : CYLIN.PARAM) p = 0.0;
    fio::read_list_exact(15, &CYLIN.PARAM[1], 65);
    PAROVR(CYLIN.PARAM);
}

// The checks of cyldet's own run parameters: the 13 dimensions and the start region (a cell:
// regions 1, 42 and 43 discard at the first step).
const Cellpar CYLCK = {{{9, "RADIUS OF CYLINDER 1"},
                        {10, "RADIAL THICKNESS OF RING 2"},
                        {11, "RADIAL THICKNESS OF RING 3"},
                        {12, "RADIAL THICKNESS OF RING 4"},
                        {13, "RADIAL THICKNESS OF RING 5"},
                        {14, "THICKNESS OF SLAB 1"},
                        {15, "THICKNESS OF SLAB 2"},
                        {16, "THICKNESS OF SLAB 3"},
                        {17, "THICKNESS OF SLAB 4"},
                        {18, "THICKNESS OF SLAB 5"},
                        {19, "THICKNESS OF SLAB 6"},
                        {20, "THICKNESS OF SLAB 7"},
                        {21, "THICKNESS OF SLAB 8"}},
                       65, 43, 41, "1, 42 AND 43", 0, 0};

void CYCHEK() { CELCHK(CYLIN.PARAM, CYLCK); }

void CYHOLD() {
    const double* P = CYLIN.PARAM;
    RUNDAT.EI = static_cast<float>(P[1]);
    RUNDAT.NCASE = static_cast<int32_t>(P[2]);
    TOTALS.DELTAE = static_cast<float>(P[3]);
    RUNDAT.EMAXPH = P[4]; // double in this program
    RUNDAT.ISOURC = P[5];
    TOTALS.DETMED = static_cast<float>(P[6]);
    RUNDAT.RESOL = P[7]; // double in this program
    RUNDAT.IQI = static_cast<int32_t>(P[8]);
    RUNDAT.XI = static_cast<float>(P[62]);
    RUNDAT.YI = static_cast<float>(P[63]);
    RUNDAT.ZI = static_cast<float>(P[64]);
    RUNDAT.IRI = static_cast<int32_t>(P[65]);
}

void CYREGS() {
    PASSIT.NPLAN = 9;
    PASSIT.NCYL = 5;
    PASSIT.NREG = 43;
    PASSIT.NCELL = 40;
    RUNDAT.NREG = PASSIT.NREG;
    // The discard regions beyond the entrance face (in front) and the back face (behind).
    FACES.IRFACE[0] = 1;
    FACES.IRFACE[1] = PASSIT.NCELL + 2;
    MISC.MEDREG[1] = 0;
    MISC.MEDREG[42] = 0;
    MISC.MEDREG[43] = 0;
    for (int32_t r = 2; r <= 41; ++r) MISC.MEDREG[r] = static_cast<int32_t>(CYLIN.PARAM[r + 20]);
    // No cut-offs here: HATCH raises ECUT and PCUT of every region with a medium to the
    // thresholds of its medium, and the vacuum regions keep 0.
    KMARK(PASSIT.NREG);
}

void CYPLAN() {
    auto& PC = PLADTA.PCOORD;
    auto& PN = PLADTA.PNORM;
    for (int32_t j = 1; j <= 9; ++j) {
        PC[1][j] = PC[2][j] = PC[3][j] = 0.0f;
        PN[1][j] = PN[2][j] = 0.0f;
        PN[3][j] = 1.0f;
    }
    // Each plane: the previous plane's stored single value plus a double thickness.
    for (int32_t j = 1; j <= 8; ++j) PC[3][j + 1] = static_cast<float>(PC[3][j] + CYLIN.PARAM[13 + j]);
    fio::write(6, "('1PCOORD AND PNORM VALUES FOR EACH J-PLANE (I=1,3):',/,/)");
    for (int32_t j = 1; j <= PASSIT.NPLAN; ++j)
        fio::write(6, "(I5,6G15.7)", j, PC[1][j], PC[2][j], PC[3][j], PN[1][j], PN[2][j], PN[3][j]);
}

void CYCYLS() {
    // Each radius: the previous stored single value plus a double radial thickness.
    CYLDTA.CYRAD[1] = static_cast<float>(CYLIN.PARAM[9]);
    for (int32_t k = 2; k <= 5; ++k) CYLDTA.CYRAD[k] = static_cast<float>(CYLDTA.CYRAD[k - 1] + CYLIN.PARAM[8 + k]);
    fio::write(6, "(/,/,/,' CYLINDER RADII',/)");
    for (int32_t I = 1; I <= PASSIT.NCYL; ++I) {
        CYLDTA.CYRAD2[I] = static_cast<float>(double(CYLDTA.CYRAD[I]) * CYLDTA.CYRAD[I]);
        fio::write(6, "('  I=',I5,5X,' CYRAD(I)=',G15.5,'CM')", I, CYLDTA.CYRAD[I]);
    }
}

int32_t CYLOCA(float X, float Y, float Z, float U, float V, float W, int32_t FACE) {
    (void)U;
    (void)V;
    const int32_t S = SLABOF(PLADTA.PCOORD[3], PASSIT.NPLAN, Z, W);
    int32_t R = PASSIT.NCYL;
    if (FACE != FACE_SIDE)
        for (int32_t n = 1; n <= PASSIT.NCYL; ++n)
            if (float(double(X) * X + double(Y) * Y - CYLDTA.CYRAD2[n]) < 0.0f) {
                R = n;
                break;
            }
    return 2 + PASSIT.NCYL * (S - 1) + (R - 1);
}

void CYSOUR() {
    Srcgeo G{};
    G.KIND = GEO_CYL;
    G.RCYL = CYLDTA.CYRAD[PASSIT.NCYL];
    G.ZLO = PLADTA.PCOORD[3][1];
    G.ZHI = PLADTA.PCOORD[3][PASSIT.NPLAN];
    G.LOCATE = CYLOCA;
    SRCSET(G);
}

void CYSETP() {
    USRSET(HOWFAR, driver::AUSGAB);
    CYOPEN();
    MEDSET();
    CYREAD();
    CYCHEK();
    CYHOLD();
    SRCHLD();
    CYREGS();
    MEDDAT(PASSIT.NREG);
    CYPLAN();
    CYCYLS();
    STRCHK(cylinder::WHERE);
    RUNCLR(PASSIT.NREG);
    CYSOUR();
    RUNWRN();
}

} // namespace cylinder
