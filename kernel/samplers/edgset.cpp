// K-shell fluorescence set-up: turns the element chosen for each region into the line
// energies and emission probabilities of the region's medium (block EDGE) and lists them.
#include "io/fio.h"
#include "kernel.h"
#include "samplers/edgtab.h"

// Regions 1..NREG. For a region with a medium and an element IZ = KEDGEZ > 0 the medium gets
//   BKR1 = OMEGA * PHOTOK, the probability that a photoabsorption above the K edge emits a
//          K X-ray (fluorescence yield times the K shell's share of the absorptions),
//   BKR2, BKR3, BKR4 = BKR1 times the cumulative shares of K-alpha-1, K-alpha-2 and K-beta-1
//          in the total relative intensity TFLU of the four lines,
// and the four line energies, converted from keV to MeV.
void EDGSET(int32_t NREG) {
    static float TFLU;
    auto &T = EDGTAB;

    // Everything read below is indexed by region, medium and atomic number: values outside
    // the tables stop the set-up before anything is stored.
    if (NREG > MXREG) {
        fio::fatal("(' STOPPED IN SUBROUTINE EDGSET: NREG=',I6,' IS LARGER THAN THE',I6,' REGIONS ALLOWED')",
                   NREG, MXREG);
    }
    for (int32_t JJ = 1; JJ <= NREG; ++JJ) {
        const int32_t IZ = EDGE.KEDGEZ[JJ];
        const int32_t IMED = MISC.MEDREG[JJ];
        if (IMED > MXMED) {
            fio::fatal("(' STOPPED IN SUBROUTINE EDGSET: REGION',I6,' HAS MEDIUM',I6,'; MEDIA 0 TO',I3,"
                       "' ARE ALLOWED')",
                       JJ, IMED, MXMED);
        }
        if (IMED > 0 && IZ > 100) {
            fio::fatal("(' STOPPED IN SUBROUTINE EDGSET: REGION',I6,' HAS KEDGEZ=',I6,'; THE ATOMIC TABLE',"
                       "' HOLDS Z = 1 TO 100')",
                       JJ, IZ);
        }
    }

    fio::write(6,
               "(' OUTPUT FROM SUBROUTINE EDGSET;',/,' REGION MEDIUM NAME                    ','     K-EDGE "
               "   EALPHA1   EALPHA2   EBETA1    EBETA2','   BKR1     BKR2     BKR3    BKR4',/)");

    for (int32_t JJ = 1; JJ <= NREG; ++JJ) {
        const int32_t IZ = EDGE.KEDGEZ[JJ];
        const int32_t IMED = MISC.MEDREG[JJ];
        if (IMED <= 0) {
            fio::write(6, "(2(1X,I6),' VACUUM')", JJ, IMED);
            continue;
        }
        if (IZ <= 0) {
            fio::write(6,
                       "(2(1X,I6),1X,24A1,' --K-EDGE FLUORESENCE OPTION NOT ENABLED',' FOR THIS REGION --')",
                       JJ, IMED, fio::chars(&MEDIAC.MEDNAM[IMED][1], 24));
            continue;
        }

        // A missing K-shell fraction: linear in Z between the nearest non-zero entries below
        // (IZS) and above (IZE), stored in the table itself.
        if (T.PHOTOK[IZ] == 0.0f) {
            int32_t IZS = IZ - 1;
            while (IZS >= 1 && T.PHOTOK[IZS] == 0.0f)
                --IZS;
            int32_t IZE = IZ + 1;
            while (IZE <= 100 && T.PHOTOK[IZE] == 0.0f)
                ++IZE;
            if (IZS < 1 || IZE > 100) {
                fio::fatal("(' STOPPED IN SUBROUTINE EDGSET: NO K-SHELL FRACTION FOR Z=',I4,"
                           "' AND NONE ON ONE SIDE TO INTERPOLATE FROM')",
                           IZ);
            }
            T.PHOTOK[IZ] =
                float(double(T.PHOTOK[IZE]) +
                      double(IZE - IZ) * (double(T.PHOTOK[IZS]) - double(T.PHOTOK[IZE])) / double(IZE - IZS));
        }

        EDGE.BKR1[IMED] = float(double(T.OMEGA[IZ]) * double(T.PHOTOK[IZ]));
        TFLU = float(double(T.PKA1[IZ]) + double(T.PKA2[IZ]) + double(T.PKB1[IZ]) + double(T.PKB2[IZ]));
        EDGE.BKR2[IMED] = float(double(EDGE.BKR1[IMED]) * double(T.PKA1[IZ]) / double(TFLU));
        EDGE.BKR3[IMED] =
            float(double(EDGE.BKR1[IMED]) * (double(T.PKA1[IZ]) + double(T.PKA2[IZ])) / double(TFLU));
        EDGE.BKR4[IMED] =
            float(double(EDGE.BKR1[IMED]) * (double(T.PKA1[IZ]) + double(T.PKA2[IZ]) + double(T.PKB1[IZ])) /
                  double(TFLU));

        // keV to MeV.
        EDGE.EALPHA1[IMED] = float(double(0.001f) * double(T.EALF1[IZ]));
        EDGE.EALPHA2[IMED] = float(double(0.001f) * double(T.EALF2[IZ]));
        EDGE.EBETA1[IMED] = float(double(0.001f) * double(T.EBET1[IZ]));
        EDGE.EBETA2[IMED] = float(double(0.001f) * double(T.EBET2[IZ]));

        fio::write(6, "(2(1X,I6),1X,24A1,1X,1P,9E10.2)", JJ, IMED, fio::chars(&MEDIAC.MEDNAM[IMED][1], 24),
                   PHOTIN.EBINDA[IMED], EDGE.EALPHA1[IMED], EDGE.EALPHA2[IMED], EDGE.EBETA1[IMED],
                   EDGE.EBETA2[IMED], EDGE.BKR1[IMED], EDGE.BKR2[IMED], EDGE.BKR3[IMED], EDGE.BKR4[IMED]);
    }
}
