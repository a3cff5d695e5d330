// The final state of a lepton scattered on an atomic electron at rest (MOLLER, BHABHA): the
// energies of the two outgoing particles and their directions by two-body kinematics.
#pragma once

#include "kernel.h"
#include <cmath>

// The incident lepton of total energy PEI (kinetic PEKIN, single EKIN) gives the share BR of
// its kinetic energy to the particle of the new slot NSTK + 1; the charges are already set.
// Energies in double precision. With the target at rest an outgoing total energy E' makes
//   cos^2 theta = (E + m)(E' - m) / ((E - m)(E' + m)),  E = PEI.
// The particle in slot NSTK is turned in place at a sampled azimuth, then the new one goes on
// top at the opposite azimuth about the old direction. Rounding can put DCOSTH a little above
// 1: the sine is then 0.
inline void LEPTWO(double PEI, double PEKIN, float EKIN, float BR, double DRMASS) {
    const double PEKSE2 = double(BR) * double(EKIN);
    const double PESE1 = PEI - PEKSE2;
    const double PESE2 = PEKSE2 + DRMASS;
    STACK.E[STACK.NSTK] = PESE1;
    STACK.E[STACK.NSTK + 1] = PESE2;

    const double H1 = (PEI + DRMASS) / PEKIN;
    double DCOSTH = H1 * (PESE1 - DRMASS) / (PESE1 + DRMASS);
    UPHIOT.SINTH = float(::sqrt(std::fmax(0.0, 1.0 - DCOSTH)));
    UPHIOT.COSTH = float(::sqrt(DCOSTH));
    UPHI(2, 1);

    STACK.NSTK = STACK.NSTK + 1;
    DCOSTH = H1 * (PESE2 - DRMASS) / (PESE2 + DRMASS);
    UPHIOT.SINTH = float(-::sqrt(std::fmax(0.0, 1.0 - DCOSTH)));
    UPHIOT.COSTH = float(::sqrt(DCOSTH));
    UPHI(3, 2);
}
