// Reading numbers and sections back from the programs' listings.
#include "listing.h"

#include "io/fio.h"
#include "scratch.h"

#include <cstdlib>
#include <regex>
#include <sstream>

namespace testsupport {

// Captures what is written to unit 6 in a file and picks numbers and blocks of lines out of the
// resulting text by pattern or line scan. The file is opened in the current folder, so a scratch
// folder has to be entered before a Listing is made. Calling text() ends the capture.
Listing::Listing() { fio::open(6, "vaskjob.out", fio::Status::Replace); }

std::string Listing::text() {
    fio::close(6);
    return read_file("vaskjob.out");
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> v;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}

double num(const std::string& s) { return std::strtod(s.c_str(), nullptr); }

bool efficiency(const std::string& listing, const std::string& label, double& m, double& e) {
    // The label is used as a regular expression, unescaped; m and e keep their old values when
    // nothing matches.
    const std::regex re(label + " =\\s*(\\S+)\\s*\\+-\\s*(\\S+)\\s*%");
    std::smatch mt;
    if (!std::regex_search(listing, mt, re)) return false;
    m = num(mt[1]);
    e = num(mt[2]);
    return true;
}

std::vector<std::string> lines_after(const std::string& listing, const std::string& header, bool skip_blank) {
    auto ls = lines_of(listing);
    std::vector<std::string> out;
    size_t k = 0;
    while (k < ls.size() && ls[k] != header) ++k;
    // Steps past the header. If it was not found, k is now beyond the end, both loops below do
    // nothing and the result is empty.
    ++k;
    while (skip_blank && k < ls.size() && ls[k].empty()) ++k;
    for (; k < ls.size() && !ls[k].empty(); ++k) out.push_back(ls[k]);
    return out;
}

double total_fraction(const std::string& listing) {
    std::smatch m;
    if (!std::regex_search(listing, m, std::regex(" TOTAL FRACTION=\\s*(\\S+)\\s+NOTE"))) return -1.0;
    return num(m[1]);
}

} // namespace testsupport
