// What the kernel calls in the program it is linked into: the geometry routine and the
// scoring routine. Each program (and each test that drives the kernel) defines both.
#pragma once

#include <cstdint>

// Shortens EPCONT.USTEP to the nearest boundary of the top particle's region ahead and sets
// EPCONT.IRNEW to the region beyond; may set EPCONT.IDROP. Never moves the particle.
void HOWFAR();

// Scores event code IARG for the top particle (called only when EPCONT.IAUSON[IARG+1] != 0).
void AUSGAB(int32_t IARG);
