// cyldet's description for the shared layer's run description and words.
#pragma once

#include "driver/run/rdprog.h"

extern const Rdprog CYLRD;
