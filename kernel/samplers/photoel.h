// The two products of a photoabsorption that both models of it push on the stack: the
// photo-electron's direction and an isotropic X-ray.
#pragma once

#include <cstdint>

// The photo-electron's direction (Sauter's K-shell distribution) about the photon's, for the
// particle on top of the stack of total energy EELEC (MeV); both models use it.
void PHANGL(float EELEC);
// An X-ray of energy E (MeV) pushed on top of the stack, isotropic (two draws: cosine, then
// azimuth), at the point of the particle below it.
void PHXRAY(double E);
