// Reference listings: comparison, readable difference, regeneration.
#include "reference.h"

#include "scratch.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace reference {

// Compares a text with a stored file byte for byte and, on a mismatch, builds a failure message
// from the first differing line and the output of diff. The whole strings are compared first; the
// walk line by line only locates a difference already known to exist.
std::string path_of(const std::string& name) { return std::string(SOURCE_DIR) + "/tests/fixtures/" + name; }

namespace {
std::string unified_diff(const std::string& path, const std::string& text) {
    const std::string actual = path + ".actual";
    testsupport::write_file(actual, text);
    std::string diff;
    if (FILE* f = popen(("diff -u '" + path + "' '" + actual + "' | head -60").c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, f)) diff += buf;
        pclose(f);
    }
    std::remove(actual.c_str());
    return diff;
}
} // namespace

::testing::AssertionResult matches(const std::string& name, const std::string& text) {
    const std::string path = path_of(name);
    // Rewriting has to come before the read below, so that the comparison is made against the new
    // text.
    if (const char* r = std::getenv("UPDATE_REFERENCES"); r && *r == '1') testsupport::write_file(path, text);
    const std::string want = testsupport::read_file(path);
    if (want == text) return ::testing::AssertionSuccess();
    std::istringstream a(want), b(text);
    std::string la, lb;
    int line = 0;
    while (true) {
        ++line;
        const bool ga = bool(std::getline(a, la)), gb = bool(std::getline(b, lb));
        if (!ga && !gb) break;
        if (!ga) la = "<end of file>";
        if (!gb) lb = "<end of file>";
        // The flags are tested besides the strings, so a line that happens to spell the end marker
        // still differs from a missing line.
        if (la != lb || !ga || !gb)
            return ::testing::AssertionFailure()
                   << name << " differs at line " << line << "\n  reference: [" << la << "]\n  written:   [" << lb
                   << "]\n(regenerate with UPDATE_REFERENCES=1 after a deliberate change)\n"
                   << unified_diff(path, text);
    }
    // Reached when the lines agree but the bytes do not: getline yields the same single line for
    // "a\n" and for "a".
    return ::testing::AssertionFailure() << name << " differs only in its final record end";
}

} // namespace reference
