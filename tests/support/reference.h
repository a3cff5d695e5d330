// Byte-for-byte comparison of a listing with a reference file under tests/fixtures/listings/.
// After a deliberate change of a listing, regenerate the references with
//     SHOWER_REGENERATE=1 build/tests/unit_tests
// and review the change in the diff of the commit that makes it.
#pragma once

#include "scratch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

namespace reference {

inline std::string path_of(const std::string &name) {
    return std::string(SOURCE_DIR) + "/tests/fixtures/listings/" + name;
}

// Succeeds when `text` equals the reference; otherwise names the first differing line and
// shows both versions of it.
inline ::testing::AssertionResult matches(const std::string &name, const std::string &text) {
    const std::string path = path_of(name);
    if (const char *r = std::getenv("SHOWER_REGENERATE"); r && *r == '1') testsupport::write_file(path, text);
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
        if (la != lb || !ga || !gb)
            return ::testing::AssertionFailure() << name << " differs at line " << line << "\n  reference: ["
                                                 << la << "]\n  written:   [" << lb << "]";
    }
    return ::testing::AssertionFailure() << name << " differs only in its final record end";
}

} // namespace reference
