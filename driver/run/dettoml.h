// The detectors and the logic between them as a run description gives them, for any
// program: the program maps a detector entry's geometry key (cells, volumes) to its regions.
#pragma once

#include <toml++/toml.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Stops the run with a message naming the file, the line of AT and the key (does not return).
using Detfail = std::function<void(const toml::node* AT, const std::string& KEY, const std::string& WHAT)>;
// The regions of one detector entry's geometry key (the node N of key KEY).
using Detregs = std::function<std::vector<int32_t>(const toml::node& N, const std::string& KEY)>;

namespace detectors {

// Reads the arrays of tables [[SEC.detector]] (name, GEOKEY, resolution or fwhm, threshold),
// [[SEC.veto]] (detector, by), [[SEC.coincidence]] (detectors: two) and [[SEC.addback]]
// (SEC empty: [[detector]], [[veto]], ... at the top level)
// (detectors: two or more, name) of the table TB into DETCFG; every fault through FAIL.
// The keys are the only ones the caller must accept in TB.
void read_description(const toml::table& TB, const std::string& SEC, const char* GEOKEY,
                      const Detregs& REGIONS, const Detfail& FAIL);

} // namespace detectors
