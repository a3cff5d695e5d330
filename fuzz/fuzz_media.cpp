// Fuzz target of kiro's medium description file: the parser and its checks. A refusal (an
// exception with file, line and field) is an answer; a crash or a sanitizer report is a fault.
#include "fuzz_stop.h"

#include "kiro/medfile.h"

#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string file = fuzzstop::input_file("fuzz_media.txt", data, size);
    try {
        kiro::read_media(file);
    } catch (const std::exception&) {
    }
    return 0;
}
