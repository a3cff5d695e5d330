// The set-up of slabdet: files, media, run parameters and their checks, regions, cut-offs,
// K-edge marking, HATCH, the media and region listings, EDGSET, the planes, the tallies
// and the run state.
#include "slab/setup.h"

#include "driver/score/ausgab.h"
#include "driver/history.h"
#include "io/fio.h"
#include "kernel.h"
#include "driver/blocks/progblocks.h"
#include "driver/run/runsetup.h"
#include "slab/howfar.h"
#include "driver/source/source.h"
#include "slab/slabblocks.h"

namespace slab {

Slabin SLABIN{};

void SLOPEN() { OPENFL("slabdet", "SLABDET", "vaskslab.dat"); }

void SLREAD() {
    for (double& p : SLABIN.PARAM) p = 0.0;
    fio::read_list_exact(15, &SLABIN.PARAM[1], 126);
    PAROVR(SLABIN.PARAM);
}

// The checks of slabdet's own run parameters: the 14 dimensions, the start region (a cell: a
// start in region 1 or 102-106 is discarded at the first step, a run without deposits) and
// the media of regions 42-101.
const Cellpar SLABCK = {{{9, "DIM(1), WIDTH OF ROW 5"},
                         {10, "DIM(2), WIDTH OF ROW 4"},
                         {11, "DIM(3), WIDTH OF ROW 3"},
                         {12, "DIM(4), WIDTH OF ROW 2"},
                         {13, "DIM(5), WIDTH OF ROW 1"},
                         {14, "DIM(6), WIDTH OF COLUMN 5"},
                         {15, "DIM(7), WIDTH OF COLUMN 4"},
                         {16, "DIM(8), WIDTH OF COLUMN 3"},
                         {17, "DIM(9), WIDTH OF COLUMN 2"},
                         {18, "DIM(10), WIDTH OF COLUMN 1"},
                         {19, "DIM(11), THICKNESS OF LAYER 1"},
                         {20, "DIM(12), THICKNESS OF LAYER 2"},
                         {21, "DIM(13), THICKNESS OF LAYER 3"},
                         {66, "DIM(14), THICKNESS OF LAYER 4"}},
                        65, 106, 101, "1 AND 102 TO 106", 67, 126};

void SLCHEK() { CELCHK(SLABIN.PARAM, SLABCK); }

void SLHOLD() {
    const double* P = SLABIN.PARAM;
    RUNDAT.EI = static_cast<float>(P[1]);
    RUNDAT.NCASE = static_cast<int32_t>(P[2]);
    TOTALS.DELTAE = static_cast<float>(P[3]);
    RUNDAT.EMAXPH = static_cast<float>(P[4]); // held single, widened
    RUNDAT.ISOURC = P[5];
    TOTALS.DETMED = static_cast<float>(P[6]);
    RUNDAT.RESOL = static_cast<float>(P[7]); // held single, widened
    RUNDAT.IQI = static_cast<int32_t>(P[8]);
    for (int32_t k = 1; k <= 13; ++k) SLABIN.DIM[k] = P[8 + k];
    RUNDAT.XI = static_cast<float>(P[62]);
    RUNDAT.YI = static_cast<float>(P[63]);
    RUNDAT.ZI = static_cast<float>(P[64]);
    RUNDAT.IRI = static_cast<int32_t>(P[65]);
    SLABIN.DIM[14] = P[66];
}

void SLREGS() {
    PASSIT.NPERL = 25;
    PASSIT.NCELL = 100;
    PASSIT.NREG = 106;
    RUNDAT.NREG = PASSIT.NREG;
    // The discard regions beyond the entrance face (in front) and the back face (behind).
    FACES.IRFACE[0] = 1;
    FACES.IRFACE[1] = PASSIT.NCELL + 2;
    for (int32_t r = 1; r <= 106; ++r) MISC.MEDREG[r] = 0;
    for (int32_t r = 2; r <= 41; ++r) MISC.MEDREG[r] = static_cast<int32_t>(SLABIN.PARAM[r + 20]);
    for (int32_t r = 42; r <= 101; ++r) MISC.MEDREG[r] = static_cast<int32_t>(SLABIN.PARAM[r + 25]);
    // Cut-offs of regions 2..LASTCT: the program has always set them up to region 126 (the
    // count of its run parameters), beyond its NREG = 106 regions. Regions 107-126 are never
    // entered, so their values change nothing; the loop is kept as it always was. Region 1
    // keeps 0.
    constexpr int32_t LASTCT = 126;
    for (int32_t r = 2; r <= LASTCT; ++r) {
        BOUNDS.PCUT[r] = 0.001f;
        BOUNDS.ECUT[r] = 0.512f;
    }
    KMARK(PASSIT.NREG);
}

void SLPLAN() {
    auto& PC = PLADTA.PCOORD;
    auto& PN = PLADTA.PNORM;
    const double* DIM = SLABIN.DIM;
    for (int32_t j = 1; j <= 17; ++j)
        for (int32_t i = 1; i <= 3; ++i) {
            PC[i][j] = 0.0f;
            PN[i][j] = 0.0f;
        }
    for (int32_t j = 1; j <= 5; ++j) PN[3][j] = 1.0f;
    for (int32_t j = 6; j <= 11; ++j) PN[2][j] = 1.0f;
    for (int32_t j = 12; j <= 17; ++j) PN[1][j] = 1.0f;
    // Each coordinate: the previous plane's stored single value plus a double dimension.
    PC[3][1] = 0.0f;
    for (int32_t j = 2; j <= 5; ++j) PC[3][j] = static_cast<float>(PC[3][j - 1] + DIM[9 + j]);
    // The middle row and column are centred on the z axis.
    PC[2][6] = static_cast<float>(-DIM[5] - DIM[4] - 0.5 * DIM[3]);
    for (int32_t j = 7; j <= 11; ++j) PC[2][j] = static_cast<float>(PC[2][j - 1] + DIM[12 - j]);
    PC[1][12] = static_cast<float>(-DIM[10] - DIM[9] - 0.5 * DIM[8]);
    for (int32_t j = 13; j <= 17; ++j) PC[1][j] = static_cast<float>(PC[1][j - 1] + DIM[23 - j]);

    fio::write(6, "('1PCOORD AND PNORM VALUES FOR EACH J-PLANE (I=1,3):',/,/)");
    for (int32_t j = 1; j <= 17; ++j)
        fio::write(6, "(I5,6G15.7)", j, PC[1][j], PC[2][j], PC[3][j], PN[1][j], PN[2][j], PN[3][j]);
}

int32_t SLLOCA(float X, float Y, float Z, float U, float V, float W, int32_t FACE) {
    (void)FACE;
    const auto& PC = PLADTA.PCOORD;
    // Layer from planes 1-5 (z), row from planes 6-11 (y), column from planes 12-17 (x).
    const int32_t I = SLABOF(PC[3], 5, Z, W);
    const int32_t J = SLABOF(&PC[2][5], 6, Y, V);
    const int32_t K = SLABOF(&PC[1][11], 6, X, U);
    return 2 + PASSIT.NPERL * (I - 1) + 5 * (J - 1) + (K - 1);
}

void SLSOUR() {
    const auto& PC = PLADTA.PCOORD;
    Srcgeo G{};
    G.KIND = GEO_BOX;
    G.XLO = PC[1][12];
    G.XHI = PC[1][17];
    G.YLO = PC[2][6];
    G.YHI = PC[2][11];
    G.ZLO = PC[3][1];
    G.ZHI = PC[3][5];
    G.LOCATE = SLLOCA;
    SRCSET(G);
}

void SETUP() {
    USRSET(HOWFAR, driver::AUSGAB);
    SLOPEN();
    MEDSET();
    SLREAD();
    SLCHEK();
    SLHOLD();
    SRCHLD();
    SLREGS();
    MEDDAT(PASSIT.NREG);
    SLPLAN();
    STRCHK(slab::WHERE);
    RUNCLR(PASSIT.NREG);
    SLSOUR();
    RUNWRN();
}

} // namespace slab
