// SHOWER: one history. Puts the incident particle (or the two photons of a neutral pion) on
// the stack and hands the top to the photon or the electron transport until it is empty.
#include "io/fio.h"
#include "kernel.h"
#include <algorithm>
#include <cmath>

void SHOWER(int32_t IQI, float EI, float XI, float YI, float ZI, float UI, float VI, float WI, int32_t IRI,
            float WTI) {
    Stack &S = STACK;
    int32_t IRCODE;

    // Stack initialisation.
    S.NSTK = 1;
    S.IQ[1] = IQI;
    S.E[1] = EI;
    S.X[1] = XI;
    S.Y[1] = YI;
    S.Z[1] = ZI;
    S.U[1] = UI;
    S.V[1] = VI;
    S.W[1] = WI;
    S.IR[1] = IRI;
    S.WT[1] = WTI;
    S.DNEAR[1] = 0.0f;
    S.ITAG[1] = S.ITAGI;

    if (IQI == 2) {
        // Neutral-pion decay into two photons, isotropic in the pion rest frame; the decay
        // cosine c in that frame is Lorentz-transformed to the laboratory:
        //   E1,2 = (EI +- p c)/2,  cos(theta1,2) = (p +- EI c)/(EI +- p c),  p = sqrt(EI^2 - m^2),
        // which conserves the pion's energy and momentum. PI0MSQ is the square of the pion
        // rest energy, 134.9645 MeV (MeV^2); the arithmetic is double precision.
        constexpr double PI0MSQ = 18215.416;
        const double DEI = EI;
        if (DEI * DEI <= PI0MSQ)
            fio::fatal("(/,/,' STOPPED IN SUBROUTINE SHOWER---PI-ZERO OPTION INVOKED',/,' BUT THE TOTAL "
                       "ENERGY WAS TOO SMALL (EI=',G15.5,' MEV)')",
                       EI);
        const double C = RNDM();
        const double PPI0 = ::sqrt(DEI * DEI - PI0MSQ);
        // First photon, with a drawn azimuth about the pion direction.
        const double COS1 = (PPI0 + DEI * C) / (DEI + PPI0 * C);
        UPHIOT.COSTH = float(COS1);
        UPHIOT.SINTH = float(::sqrt(std::max(0.0, 1.0 - COS1 * COS1)));
        S.IQ[1] = 0;
        S.E[1] = (DEI + PPI0 * C) / 2.0;
        UPHI(2, 1);
        // Second photon: same axis and azimuth, on the other side of the axis.
        PUSHCK();
        S.NSTK = 2;
        const double COS2 = (PPI0 - DEI * C) / (DEI - PPI0 * C);
        UPHIOT.COSTH = float(COS2);
        UPHIOT.SINTH = float(-::sqrt(std::max(0.0, 1.0 - COS2 * COS2)));
        S.IQ[2] = 0;
        S.E[2] = (DEI - PPI0 * C) / 2.0;
        UPHI(3, 2);
    }

transport_loop: // 1.
    if (S.NSTK == 0) return;
    if (S.IQ[S.NSTK] == 0) goto photon;
charged: // 3.
    ELECTR(IRCODE);
    if (IRCODE == 2) goto transport_loop;
photon: // 4.
    PHOTON(IRCODE);
    if (IRCODE == 2) goto transport_loop;
    goto charged;
}
