// The detector's energy resolution: the standard deviation of the Gaussian broadening of a
// deposited energy, from the run parameter RESOL or from the three-parameter model of --fwhm.
#pragma once

#include "state/random.h"

#include <cmath>

// FWHM / sigma of a Gaussian, 2 sqrt(2 ln 2).
constexpr double FWHM_PER_SIGMA = 2.3548200450309493;

// sigma (MeV) of the broadening of a deposit E (MeV).
//  - Without --fwhm: sigma = RESOL * 0.00346227 * sqrt(E) (0.00346227 = sqrt(0.662)/235, the
//    single-precision constant widened): RESOL is the relative FWHM in per cent at 0.662 MeV,
//    with FWHM/sigma taken as 2.35; the absolute width grows as sqrt(E), the relative width
//    falls as 1/sqrt(E). The same operations in the same order as the history loop's.
//  - With --fwhm a,b,c: FWHM(E) = sqrt(a + b E + c E^2) (a in MeV^2, b in MeV, c without
//    unit; a noise, b counting statistics, c the terms growing with E), sigma = FWHM / 2.35482.
// Reads RUNDAT.RESOL and RUNOPT.
double sigma_of(double E);

// A deposit EDET broadened by a Gaussian of standard deviation SIGMA: two draws a trial, x
// uniform over EDET +- 5 SIGMA, accepted with the Gaussian's relative height (the constant
// 0.398942 = 1/sqrt(2 pi) cancels but is kept as in the test); with SIGMA = 0 the first pair
// is accepted unchanged.
inline double broaden(double EDET, double SIGMA) {
    for (;;) {
        const float r1 = RNDM();
        const float r2 = RNDM();
        if (!(SIGMA > 0.0)) return EDET;
        const double x = EDET + (10.0 * r1 - 5.0) * SIGMA;
        const double c = double(0.398942f) / SIGMA;
        const double d = x - EDET;
        if (r2 * c <= c * std::exp(-(d * d) / (2.0 * SIGMA * SIGMA))) return x;
    }
}
