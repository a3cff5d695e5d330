// Fixed capacities of the kernel's state blocks. Nothing is allocated at run time:
// every array of every block is sized by one of these.
#pragma once

#include <cstdint>

constexpr int32_t MXSTK = 125;  // particle stack entries
constexpr int32_t MXREG = 2000; // regions
constexpr int32_t MXMED = 20;   // media per run
constexpr int32_t MXEKE = 150;  // electron/positron energy intervals per medium
constexpr int32_t MXGE = 200;   // photon energy intervals per medium
constexpr int32_t MXRNE = 100;  // Rayleigh intervals per medium
constexpr int32_t MXEL = 50;    // elements per medium
constexpr int32_t MXSIN = 1002; // sine-table intervals
