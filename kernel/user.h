// What the kernel calls in the program that drives it: the geometry routine and the scoring
// routine. The program (or a test) registers both at set-up in the table HOOKS; the kernel's
// routines call them through HOWFAR() and AUSGAB() below, one load and one indirect call each.
#pragma once

#include <cstdint>

struct Hooks {
    // Shortens EPCONT.USTEP to the nearest boundary of the top particle's region ahead and
    // sets EPCONT.IRNEW to the region beyond; may set EPCONT.IDROP. Never moves the particle.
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
inline void AUSGAB(int32_t IARG) { HOOKS.AUSGAB(IARG); }
