// The room check of the particle stack, inline so that a push costs one comparison (the
// stop itself is out of line, pushck.cpp), and what a product inherits from its parent.
#pragma once

#include "state/blocks.h"

// Ends the run because the stack is full: the message names the stack size; exit status 1.
[[noreturn]] void STKFUL();

// Called by every producer before it fills a new entry NSTK + 1.
inline void PUSHCK() {
    if (__builtin_expect(STACK.NSTK >= MXSTK, 0)) STKFUL();
}

// A product in entry N takes its parent's place (entry N - 1) and bookkeeping: position,
// region, weight, distance bound to the nearest boundary and tag.
inline void INHERIT(int32_t N) {
    STACK.X[N] = STACK.X[N - 1];
    STACK.Y[N] = STACK.Y[N - 1];
    STACK.Z[N] = STACK.Z[N - 1];
    STACK.IR[N] = STACK.IR[N - 1];
    STACK.WT[N] = STACK.WT[N - 1];
    STACK.DNEAR[N] = STACK.DNEAR[N - 1];
    STACK.ITAG[N] = STACK.ITAG[N - 1];
}
