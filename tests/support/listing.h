// Reading numbers and sections back from the programs' listings.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// The listing, unit 6, opened on vaskjob.out in the current (scratch) folder; text() closes
// it and returns what was written.
struct Listing {
    Listing();
    std::string text();
};

std::vector<std::string> lines_of(const std::string& text);

// A number as the listing writes it (".66200", "-.5E-02", "1.0000").
double num(const std::string& s);

// m and e of a "LABEL =  m  +-  e  %" line (" Peak efficiency", " Total efficiency").
bool efficiency(const std::string& listing, const std::string& label, double& m, double& e);

// The records after the line `header` up to the next empty line; with `skip_blank`, empty
// records right after the header (a header ending in a blank line) are passed over first.
std::vector<std::string> lines_after(const std::string& listing, const std::string& header, bool skip_blank = false);

// ECNSV1's total fraction of the energy brought in, or -1 when the line is missing.
double total_fraction(const std::string& listing);

} // namespace testsupport
