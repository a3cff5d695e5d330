// Writing a medium section of the cross-section data file through the Fortran-unit I/O layer.
#pragma once

#include "tables.h"

#include <string>
#include <vector>

namespace kiro {

// Writes the section of d on the open unit, in the record layouts the kernel reads.
void write_section(int unit, const MediumData& d);
// Checks every number the section of d would hold: finite and within single precision, as
// the programs read it. A fault throws std::runtime_error naming the medium, table and
// interval. kiro checks every medium before it opens the data file.
void check_section(const MediumData& d);

// Writes a whole data file at PATH: the header line HEAD, then the section of every medium of
// DATA, on UNIT. It is written under a temporary name beside PATH and renamed to PATH once
// closed and checked, so an earlier file at PATH stays whole until the new one is complete.
// A failed rename throws std::runtime_error (the temporary file is removed).
void write_data_file(const std::string& path, const std::string& head, const std::vector<MediumData>& data,
                     int unit = 20);
// The medium density as the header line holds it (G11.4: four significant digits).
double file_density(double rho);

} // namespace kiro
