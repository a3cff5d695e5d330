// The detectors' part of results.json.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>

namespace detectors {

// Adds "detectors" (one object per detector: regions, threshold, resolution, efficiencies
// with batch errors, the pulse-height spectrum over bins 1..NB) and "detector_logic" (each
// veto, coincidence and addback with its spectra and figures) to J; nothing without detectors.
void add_results(nlohmann::ordered_json& J, int32_t NB);

} // namespace detectors
