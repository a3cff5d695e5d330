// The report of kiro: reference values of a medium (photon coefficients by process,
// electron stopping powers and ranges) and the accuracy of its fitted tables.
#pragma once

#include "tables.h"

#include <cstdio>

namespace kiro {

// Accuracy of the radiative stopping power of elements without an ESTAR table.
void print_radiative_accuracy(std::FILE* out);
void print_report(std::FILE* out, const MediumData& d);
// Largest relative error of each fitted table, outside intervals holding an edge or threshold.
void print_fit_summary(std::FILE* out, const MediumData& d);

} // namespace kiro
