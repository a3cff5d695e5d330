// The room check of the particle stack, inline so that a push costs one comparison; the
// stop itself is out of line (pushck.cpp).
#pragma once

#include "state/blocks.h"

// Ends the run because the stack is full: the message names the stack size; exit status 1.
[[noreturn]] void STKFUL();

// Called by every producer before it fills a new entry NSTK + 1.
inline void PUSHCK() {
    if (__builtin_expect(STACK.NSTK >= MXSTK, 0)) STKFUL();
}
