// What the kernel calls in the program that drives it: the geometry routine and the scoring
// routine. The program (or a test) registers both at set-up in the table HOOKS; the kernel's
// routines call them through HOWFAR() and AUSGAB() below, one load and one indirect call each.
#pragma once

#include <cstdint>

struct Hooks {
    // Shortens EPCONT.USTEP to the nearest boundary of the top particle's region ahead and
    // sets EPCONT.IRNEW to the region beyond; may set EPCONT.IDROP. Never moves the particle.
    // It may set STACK.DNEAR of the particle to a lower bound of the distance to every
    // boundary of the region: the transport then skips the call while its steps stay within
    // that bound (DNEAR shrinks by each step taken).
    void (*HOWFAR)();
    // Scores event code IARG for the top particle (called only when EPCONT.IAUSON[IARG+1] != 0).
    void (*AUSGAB)(int32_t IARG);
};
// Until a program registers its routines both entries stop the run with a message that
// names the missing routine (exit status 1): a kernel without a geometry cannot transport.
extern Hooks HOOKS;

// Registers the program's routines (both must be given). Any later call replaces them.
void USRSET(void (*howfar)(), void (*ausgab)(int32_t));

inline void HOWFAR() { HOOKS.HOWFAR(); }

// What a HOWFAR takes off the distance to its nearest boundary before it stores it in DNEAR,
// cm: the distance along a ray is computed in single precision, and each step moves the
// particle's single-precision position and lowers DNEAR with a rounding of up to half a unit
// in the last place (about 5E-7 cm at 10 cm from the origin); 1E-5 cm covers many such
// roundings, so that a step within DNEAR never reaches the boundary that the full test of
// HOWFAR would have found, and results are those of a HOWFAR that sets no DNEAR.
constexpr double DNEAR_MARGIN = 1.0E-5;
inline void AUSGAB(int32_t IARG) { HOOKS.AUSGAB(IARG); }
