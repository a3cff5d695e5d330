// Byte-for-byte comparison of a listing with a reference file under tests/fixtures/.
// After a deliberate change of a listing, regenerate the references with
//     UPDATE_REFERENCES=1 ctest        (or the one test binary)
// and review the change in the diff of the commit that makes it.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace reference {

// Path of reference `name` (relative to tests/fixtures/).
std::string path_of(const std::string& name);

// Succeeds when `text` equals the reference; otherwise names the first differing line,
// shows both versions of it and a unified diff of the two. With UPDATE_REFERENCES=1 the
// reference is rewritten from `text` first.
::testing::AssertionResult matches(const std::string& name, const std::string& text);

} // namespace reference
