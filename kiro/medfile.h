// The medium description file: one block per medium (name, density, composition, energy
// limits, Rayleigh data on or off, mean excitation energy), read into kiro::Medium.
#pragma once

#include "medium.h"

#include <string>
#include <vector>

namespace kiro {

// Reads the description file. A fault throws std::runtime_error with a message
// "FILE:LINE: field 'NAME': what is wrong".
std::vector<Medium> read_media(const std::string& path);

// Electron rest energy, MeV: the kernel's RMASS (0.5110034, single precision, widened).
constexpr double RM = double(0.5110034f);

} // namespace kiro
