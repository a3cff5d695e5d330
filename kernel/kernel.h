// The kernel's routines, called by the programs and by one another. Arguments that the
// routines only read are passed by value; results by reference.
#pragma once

#include "state/blocks.h"
#include "state/random.h"
#include "user.h"
#include <cstdint>

// Shower driver: one incident particle and all its progeny (IQI = 2: neutral pion).
void SHOWER(int32_t IQI, float EI, float XI, float YI, float ZI, float UI, float VI, float WI, int32_t IRI,
            float WTI);

// Transport of the top particle; IRCODE = 1: the other kind is now on top, 2: it left the stack.
void PHOTON(int32_t& IRCODE);
void ELECTR(int32_t& IRCODE);

// Multiple-scattering deflection of the current electron step (sets THETA, SINTH, COSTH).
void MSCAT();

// Rotation of the direction of a stack entry by the angles in UPHIOT.
void UPHI(int32_t IENTRY, int32_t LVL);

// Interaction samplers: replace the top entry by the products of one interaction.
void BREMS();
void MOLLER();
void BHABHA();
void ANNIH();
void COMPT();
void PAIR();
void PHOTO();

// Set-up: load the media (HATCH), K-shell fluorescence data of the regions (EDGSET).
void HATCH();
// The fixed tables of HATCH's first call: the sine table (UPHIIN) and HALFPW.
void SINTAB();
void EDGSET(int32_t NREG);

// Tallies: MODE 0 clears, any other value sums and prints.
void ECNSV1(int32_t MODE, int32_t NREG, double TOTKE);
void NTALLY(int32_t MODE, int32_t NREG);

// A push onto the particle stack: PUSHCK() stops the run with a message naming the stack
// size when the stack is full. Every producer calls it before it fills a new entry. It is an
// inline comparison (state/stack.h); the stop itself is the out-of-line STKFUL().
#include "state/stack.h"
