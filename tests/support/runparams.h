// Run parameter files for whole runs of the programs in a scratch folder.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// The numbers of a run parameter file, 1-based, read from a fixture file.
struct RunParams {
    std::vector<double> p;
    RunParams(int n, const std::string& fixture);
    double& operator[](int k) { return p[k]; }
    // Writes the numbers free format, ten a line.
    void write(const std::string& file) const;
};

// Writes `params` to `parfile` and the data file `data` as vaskjob.xse in the current folder,
// runs `program` there (standard error to stderr.txt) and returns its exit status.
int run_program(const std::string& program, const std::string& parfile, const RunParams& params,
                const std::string& data);

// Runs `run` twice in the current folder and expects the same listing and vordata.out both
// times (every run is reproducible to the last digit) and an energy balance of 1 within 1E-5.
void expect_reproducible_and_balanced(const std::function<int()>& run);

// A fast slabdet run description: 10 keV photons (short electrons) on NaI cells, 500
// histories; run with the fixture data (tests/fixtures/twelve.xse).
inline const std::string FAST_SLAB = R"([source]
particle = "photon"
energy = 0.01
position = [0.0, 0.0, 0.0]
direction = "beam"

[detector]
medium = "NaI"
rows = [1.0, 1.0, 2.0, 1.0, 1.0]
columns = 1.0
layers = [0.5, 0.5, 0.5, 0.5]
cells = "NaI"

[scoring]
bin_width = 0.0003
list_up_to = 0.011
resolution = 20.0

[run]
histories = 500
)";

} // namespace testsupport
