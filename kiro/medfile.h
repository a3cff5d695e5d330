// The medium description file: one block per medium (name, density, composition, energy
// limits, Rayleigh data on or off, mean excitation energy), read into kiro::Medium.
#pragma once

#include "medium.h"

#include <string>
#include <utility>
#include <vector>

namespace kiro {

// Reads the description file. A fault throws std::runtime_error with a message
// "FILE:LINE: field 'NAME': what is wrong".
// Every faulty block is named (one message a block, joined by new lines), not only the first.
std::vector<Medium> read_media(const std::string& path);
// The media of the blocks without a fault; the faults' messages appended to FAULTS (a file
// that cannot be opened still throws).
std::vector<Medium> read_media(const std::string& path, std::vector<std::string>& faults);

// The elements of M from (Z, relative number of atoms) or from (Z, mass fraction, summing to 1)
// pairs, with xraylib's atomic weights.
void set_atoms(Medium& m, const std::vector<std::pair<int, double>>& za);
void set_mass(Medium& m, const std::vector<std::pair<int, double>>& zw);

// Electron rest energy, MeV: the kernel's RMASS (0.5110034, single precision, widened).
constexpr double RM = double(0.5110034f);

} // namespace kiro
