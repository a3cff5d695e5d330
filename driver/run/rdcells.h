// The built-in cells of a program's run description (slabdet's layers of rows and columns,
// cyldet's slabs of rings), read along the axes the program names in its description
// (Rdprog.CELLAX): the detector medium, the media of the cells (detector.cells and
// [[detector.cell]]), and the media in words.
#pragma once

#include "driver/run/rdkeys.h"

#include <cstdint>
#include <string>
#include <vector>

// The medium index of a built-in medium name (any case; VACUUM is 0), or with --media its
// position there; -1 when unknown.
int32_t RDMEDI(const std::string& NAME);

namespace rdk {
// The medium index of the name at node N (stops the run naming the media of the run).
int32_t medium_of(const Rdctx& T, const toml::node& n, const std::string& key);
// The [detector] section of a program of built-in cells: detector.medium (position 6), then
// the program's own keys OWN, read by DIMS into its positions, then the media of the cells
// (positions 22-61 for regions 2-41, 67 on for regions 42 on).
void cells_detector(Rdctx& T, const std::vector<const char*>& OWN, void (*DIMS)(Rdctx& T, const toml::table& det));
// The name of medium index V in words.
std::string words_medium(double v);
// The last line of a program's cells in words: the detector medium (position 6).
std::string detector_medium_words(const double* P);
} // namespace rdk
