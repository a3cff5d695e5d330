// Run parameter files for whole runs of the programs.
#include "runparams.h"

#include "listing.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace testsupport {

// Turns a fixture's numbers into a parameter file, runs a program on it, and checks repeated runs
// through the files they leave in the current folder.
RunParams::RunParams(int n, const std::string& fixture) : p(n + 1, 0.0) {
    std::ifstream in(fixture);
    // Entries that the fixture does not supply stay 0.
    for (int k = 1; k <= n; ++k) in >> p[k];
}

void RunParams::write(const std::string& file) const {
    std::ostringstream s;
    // Starts at 1 because p[0] is only padding for the 1-based numbering; 12 numbers give lines of
    // 10 and 2.
    for (size_t k = 1; k < p.size(); ++k) s << std::to_string(p[k]) << (k % 10 == 0 ? "\n" : " ");
    s << "\n";
    write_file(file, s.str());
}

int run_program(const std::string& program, const std::string& parfile, const RunParams& params,
                const std::string& data) {
    params.write(parfile);
    write_file("vaskjob.xse", read_file(data));
    return run(program + " 2> stderr.txt");
}

void expect_reproducible_and_balanced(const std::function<int()>& run) {
    ASSERT_EQ(run(), 0) << read_file("stderr.txt");
    // Both outputs are held in memory before the second run, which writes to the same names.
    const std::string first = read_file("vaskjob.out"), vor1 = read_file("vordata.out");
    ASSERT_EQ(run(), 0) << read_file("stderr.txt");
    EXPECT_TRUE(first == read_file("vaskjob.out")) << "the same input gave two different listings";
    EXPECT_TRUE(vor1 == read_file("vordata.out"));
    EXPECT_NEAR(total_fraction(first), 1.0, 1e-5) << "energy brought in is not accounted for";
}

} // namespace testsupport
