// The standard deviation of the Gaussian broadening of a deposited energy.
#include "driver/score/resolution.h"

#include "driver/blocks/rundat.h"
#include "driver/blocks/runopt.h"

#include <cmath>

double sigma_of(double E) {
    if (RUNOPT.FWHMSET) {
        const double* F = RUNOPT.FWHM;
        return std::sqrt(F[0] + F[1] * E + F[2] * E * E) / FWHM_PER_SIGMA;
    }
    return RUNDAT.RESOL * double(0.00346227f) * std::sqrt(E);
}
