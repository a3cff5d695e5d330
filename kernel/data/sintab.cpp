// The fixed tables built once per program run: the piecewise-linear sine table (block
// UPHIIN) read by direction rotation and multiple scattering, and the powers of one half.
#include "kernel.h"
#include <cmath>

// The sine table covers -WID ... 5*pi/2 + WID in MXSINC intervals of width WID = (5*pi/2)/1000.
// In each interval sin x is replaced by the least-squares line through NSINSS evenly spaced
// samples; in an interval that holds a zero of sine (0, pi, 2*pi) the line is forced through
// that zero, so that sin 0, sin pi and sin 2*pi come out exactly 0. The zeros, the interval
// bounds and the sums are single precision, as the run's angles are.
void SINTAB() {
    constexpr int32_t MXSINC = 1002; // intervals
    constexpr int32_t NSINSS = 37;   // sample points per interval
    constexpr int32_t NISUB = MXSINC - 2;
    const float WID = float(double(UPHIOT.FIVPI2) / NISUB); // interval width, radian
    const float WSS = float(double(WID) / (NSINSS - 1));    // sample spacing, radian
    const float ZEROS[3 + 1] = {0.0f, 0.0f, UPHIOT.PI, UPHIOT.TWOPI};

    for (int32_t ISUB = 1; ISUB <= MXSINC; ++ISUB) {
        const float XS0 = float(double(WID) * (ISUB - 2));
        const float XS1 = float(double(XS0) + double(WID));
        int32_t IZ = 0;
        for (int32_t k = 1; k <= 3; ++k) {
            if (XS0 <= ZEROS[k] && ZEROS[k] <= XS1) {
                IZ = k;
                break;
            }
        }
        const float XSI = IZ != 0 ? ZEROS[IZ] : XS0; // reference point of the fit
        float SX = 0.0f, SY = 0.0f, SXX = 0.0f, SXY = 0.0f;
        for (int32_t s = 1; s <= NSINSS; ++s) {
            const float x = float(double(WID) * (ISUB - 2) + double(WSS) * (s - 1) - double(XSI));
            const float y = float(::sin(double(x) + double(XSI)));
            SX = float(double(SX) + double(x));
            SY = float(double(SY) + double(y));
            SXX = float(double(SXX) + double(x) * double(x));
            SXY = float(double(SXY) + double(x) * double(y));
        }
        if (IZ == 0) {
            // Least-squares line y = a + b x about XS0, shifted back to the origin of angles.
            const double N = NSINSS;
            const float D = float(N * double(SXX) - double(SX) * double(SX));
            const float b = float((N * double(SXY) - double(SY) * double(SX)) / double(D));
            const float a = float((double(SY) * double(SXX) - double(SX) * double(SXY)) / double(D));
            UPHIIN.SNTAB1[ISUB] = b;
            UPHIIN.SNTAB0[ISUB] = float(double(a) - double(b) * double(XSI));
        } else {
            // Line through the zero XSI.
            const float b = float(double(SXY) / double(SXX));
            UPHIIN.SNTAB1[ISUB] = b;
            UPHIIN.SNTAB0[ISUB] = float(-double(b) * double(XSI));
        }
    }
    UPHIIN.SNLOC0 = 2.0f;
    UPHIIN.SNLOC1 = float(1.0 / double(WID));

    // Powers of one half, 0.5**(I-1), by repeated halving (exact in single precision).
    BREMPR.HALFPW[1] = 1.0f;
    for (int32_t I = 2; I <= 50; ++I)
        BREMPR.HALFPW[I] = float(double(BREMPR.HALFPW[I - 1]) * 0.5);
}
