// Writing a medium section of the cross-section data file through the Fortran-unit I/O layer.
#pragma once

#include "tables.h"

namespace kiro {

// Writes the section of d on the open unit, in the record layouts the kernel reads.
void write_section(int unit, const MediumData& d);
// Checks every number the section of d would hold: finite and within single precision, as
// the programs read it. A fault throws std::runtime_error naming the medium, table and
// interval. kiro checks every medium before it opens the data file.
void check_section(const MediumData& d);

// The medium density as the header line holds it (G11.4: four significant digits).
double file_density(double rho);

} // namespace kiro
