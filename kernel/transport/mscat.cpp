// MSCAT: the polar deflection of an electron or positron over one transport step, sampled
// from Moliere's multiple-scattering distribution, with its fixed fit tables (block MULTS).
#include "io/fio.h"
#include "kernel.h"
#include "transport/estep.h"
#include <algorithm>
#include <cmath>

// Moliere's theory (G. Moliere, Z. Naturforsch. 3a (1948) 78; H. A. Bethe, Phys. Rev. 89
// (1953) 1256): in the reduced angle THR = theta/(chi_c sqrt(B)) the distribution is
//     f(THR) = f0 + f1/B + f2/B^2,   f0 = 2 exp(-THR^2),
// with chi_c^2 = XCC^2 t/(E beta^2)^2 (rad^2) and B the root of B - ln B = ln OMEGA0,
// OMEGA0 = BLCC t/beta^2 the mean number of single scatterings in the path t. The sampler
// mixes three branches (the Gaussian term; the first correction sampled as 1/ETA; the second
// correction sampled flat) with acceptance functions G21 + G22/B, G31 + G32/B fitted
// piecewise by quadratics in [0, 1], and B from a piecewise-quadratic fit in ln OMEGA0 above
// 1.30685 (linear below). Tables of MULTS.
namespace {
struct Mults {
    float G21L0, G21L1;
    float G210[7 + 1], G211[7 + 1], G212[7 + 1];
    float G22L0, G22L1;
    float G220[8 + 1], G221[8 + 1], G222[8 + 1];
    float G31L0, G31L1;
    float G310[11 + 1], G311[11 + 1], G312[11 + 1];
    float G32L0, G32L1;
    float G320[25 + 1], G321[25 + 1], G322[25 + 1];
    float BL0, BL1;
    float B0[8 + 1], B1[8 + 1], B2[8 + 1];
    int32_t N21, N22, N31, N32, NBGB;
};

const Mults MULTS = {
    2.0f,
    5.0f,
    {0, -0.0009914f, -0.0009914f, -0.071017f, -0.073556f, 0.36658f, 1.4498f, 1.4498f},
    {0, 2.7672f, 2.7672f, 3.4941f, 3.5487f, 2.1162f, -0.59717f, -0.59717f},
    {0, -1.1544f, -1.1544f, -3.0773f, -3.1989f, -2.0311f, -0.32951f, -0.32951f},
    2.0f,
    6.0f,
    {0, -0.00052593f, -0.00052593f, -0.064819f, 0.037427f, 0.61955f, 1.7584f, 2.5694f, 2.5694f},
    {0, 1.4285f, 1.4285f, 2.2033f, 1.663f, -0.62713f, -4.039f, -6.0484f, -6.0484f},
    {0, -1.267f, -1.267f, -3.6399f, -2.9362f, -0.67859f, 1.881f, 3.1256f, 3.1256f},
    2.0f,
    9.0f,
    {0, 0.49437f, 0.49437f, 0.53251f, 0.6681f, -3.8262f, 4.2335f, 5.0694f, 1.4563f, -0.32852f, -0.22489f,
     -0.22489f},
    {0, 0.019124f, 0.019124f, -0.61555f, -2.2056f, 25.528f, -10.604f, -14.208f, -3.3275f, 1.2938f, 1.0713f,
     1.0713f},
    {0, 1.8375f, 1.8375f, 4.5595f, 8.9293f, -33.862f, 6.6702f, 10.456f, 2.2601f, -0.73254f, -0.61358f,
     -0.61358f},
    2.0f,
    23.0f,
    {0,       2.9907E-5f, 2.9907E-5f, 0.002582f, -0.005327f, -0.066341f, -0.36027f, -2.7953f, -3.6091f,
     12.491f, 19.637f,    2.1692f,    -16.682f,  -21.539f,   -14.344f,   -5.499f,   3.1029f,  6.0961f,
     8.6179f, 7.5064f,    5.9838f,    4.4959f,   3.2847f,    1.9514f,    0.48808f,  0.48808f},
    {0,        0.47318f, 0.47318f, 0.35853f, 0.49418f, 1.4422f,  4.719f,  26.694f,  34.125f,
     -71.103f, -113.71f, -25.019f, 62.067f,  82.651f,  55.193f,  23.874f, -4.4708f, -13.67f,
     -20.95f,  -17.956f, -14.065f, -10.456f, -7.6709f, -4.7505f, -1.691f, -1.691f},
    {0,       0.65921f, 0.65921f, 1.9776f,  1.4528f,  -2.2407f, -11.38f, -60.986f, -77.512f,
     94.496f, 157.94f,  45.34f,   -55.257f, -77.065f, -50.867f, -23.14f, 0.21318f, 7.2823f,
     12.536f, 10.52f,   8.0342f,  5.8462f,  4.2445f,  2.6452f,  1.0459f, 1.0459f},
    1.5714f,
    0.21429f,
    {0, -1.0724f, 0.37136f, 1.1396f, 1.4908f, 1.7342f, 1.9233f, 2.0791f, 2.0791f},
    {0, 2.8203f, 1.456f, 1.191f, 1.1267f, 1.0958f, 1.0773f, 1.0649f, 1.0649f},
    {0, -0.35669f, -0.028072f, -0.005207f, -0.0022565f, -0.0012705f, -0.00081806f, -0.00057197f,
     -0.00057197f},
    7,
    8,
    11,
    25,
    8,
};

// A piecewise-quadratic fit at x in [0, 1]: interval int(L1 x + L0), value (c2 x + c1) x + c0.
inline double FIT(float L0, float L1, const float *C0, const float *C1, const float *C2, float x) {
    const int32_t I = int32_t(double(L1) * double(x) + double(L0));
    return (double(C2[I]) * double(x) + double(C1[I])) * double(x) + double(C0[I]);
}

// sin x from the piecewise-linear sine table, x in [0, 5*pi/2].
inline float SINTBL(float x) {
    const int32_t L = LOCATE(UPHIIN.SNLOC0, UPHIIN.SNLOC1, x);
    return LOOKUP(UPHIIN.SNTAB0, UPHIIN.SNTAB1, L, x);
}
} // namespace

Mswork MSWORK{};

void MSCAT() {
    float &VSTEFF = MSWORK.VSTEFF;
    float &OMEGA0 = MSWORK.OMEGA0;
    float &BLC = MSWORK.BLC;
    int32_t &IB = MSWORK.IB;
    float &B = MSWORK.B;
    float &XR = MSWORK.XR;
    float &BI = MSWORK.BI, &BMD = MSWORK.BMD, &BM1 = MSWORK.BM1, &BM2 = MSWORK.BM2;
    float &ETA = MSWORK.ETA, &THR = MSWORK.THR, &G2 = MSWORK.G2, &G3 = MSWORK.G3;
    const Mults &T = MULTS;
    Epcont &P = EPCONT;
    Uphiot &A = UPHIOT;
    const int32_t M = USEFUL.MEDIUM;

    // 1. The step at nominal density and the mean number of single scatterings along it.
    VSTEFF = float(double(P.APSTEP) * double(P.DENSF));
    OMEGA0 = float(double(ELECIN.BLCC[M]) * double(VSTEFF) / double(P.BETASQ));

    // 2. At most about one single scattering: no multiple-scattering deflection.
    if (OMEGA0 <= 1.0f) {
        A.THETA = 0.0f;
        A.SINTH = 0.0f;
        A.COSTH = 1.0f;
        MISC.NNOSCT = MISC.NNOSCT + 1;
        return;
    }

    // 3. Moliere's B from ln OMEGA0 (B - ln B = ln OMEGA0, fitted). An index past the fit
    // (only for OMEGA0 above about e^30) is reported and held at the last piece, which
    // repeats the one before it.
    BLC = float(::log(double(OMEGA0)));
    if (BLC <= 1.30685f) {
        B = float(double(1.530394f) * double(BLC));
    } else {
        IB = int32_t(double(T.BL1) * double(BLC) + double(T.BL0));
        if (IB > T.NBGB) {
            fio::write(6, "(' NBGB<IB=',I5)", IB);
            IB = T.NBGB;
        }
        B = float((double(T.B2[IB]) * double(BLC) + double(T.B1[IB])) * double(BLC) + double(T.B0[IB]));
    }

    // 4. The angle unit chi_c sqrt(B) (rad) at the energy of the start of the step.
    XR = float(::sqrt(double(VSTEFF) * double(B)) * double(ELECIN.XCC[M]) /
               (double(P.ESTART) * double(P.BETASQ)));

    // 5. Branch probabilities of the Gaussian term and the two corrections.
    BI = B > 2.0f ? float(1.0 / double(B)) : 0.5f;
    BMD = float(1.0 + double(1.75f) * double(BI));
    BM1 = float((1.0 - 2.0 / double(B)) / double(BMD));
    BM2 = float((1.0 + double(0.025f) * double(BI)) / double(BMD));

sample_angle : // 6.
{
    const float R1 = RNDM();
    if (R1 <= BM1) {
        // Gaussian term: THR^2 exponentially distributed.
        float R2 = RNDM();
        if (R2 == 0.0f) R2 = 1.0E-30f;
        THR = float(::sqrt(std::max(-::log(double(R2)), 0.0)));
    } else if (R1 <= BM2) {
        // First correction: THR = 1/ETA, ETA with density 2 ETA, accepted with G3.
        const float R3 = RNDM();
        const float R4 = RNDM();
        ETA = std::max(R3, R4);
        G3 = float(FIT(T.G31L0, T.G31L1, T.G310, T.G311, T.G312, ETA) +
                   double(BI) * FIT(T.G32L0, T.G32L1, T.G320, T.G321, T.G322, ETA));
        const float R5 = RNDM();
        if (R5 > G3) goto sample_angle;
        THR = float(1.0 / double(ETA));
    } else {
        // Second correction: THR flat in [0, 1], accepted with G2.
        const float R6 = RNDM();
        THR = R6;
        G2 = float(FIT(T.G21L0, T.G21L1, T.G210, T.G211, T.G212, THR) +
                   double(BI) * FIT(T.G22L0, T.G22L1, T.G220, T.G221, T.G222, THR));
        const float R7 = RNDM();
        if (R7 > G2) goto sample_angle;
    }
}

    // 7. The angle; none of pi or more.
    A.THETA = float(double(THR) * double(XR));
    if (A.THETA >= A.PI) goto sample_angle;

    // 8. Correction of the small-angle density toward the solid angle sin(theta) d(theta):
    // a candidate is kept when r^2 theta <= sin(theta), with probability sqrt(sin(theta)/theta).
    A.SINTH = SINTBL(A.THETA);
    {
        const float R8 = RNDM();
        if (double(R8) * double(R8) * double(A.THETA) > double(A.SINTH)) goto sample_angle;
    }

    // 9. The cosine as the sine of the complement to 5 pi/2.
    A.COSTH = SINTBL(float(double(A.FIVPI2) - double(A.THETA)));
}
