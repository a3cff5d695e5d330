// Writing a medium section of the cross-section data file through the Fortran-unit I/O layer.
#pragma once

#include "tables.h"

namespace kiro {

// Writes the section of d on the open unit, in the record layouts the kernel reads.
void write_section(int unit, const MediumData& d);

// The medium density as the header line holds it (G11.4: four significant digits).
double file_density(double rho);

} // namespace kiro
