// For the fuzz targets: the run's stops (a fatal message, an I/O error) return to the target
// instead of ending the process, and the I/O library is ready for the next input.
#pragma once

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <string>

namespace fuzzstop {

// Where a stop returns to: FUZZ_RUN(body) runs body and returns true if it ended by a stop.
inline std::jmp_buf& env() {
    static std::jmp_buf e;
    return e;
}
void install();
// After a stop: the library's statement flags cleared, the given units closed.
void recover();
// Writes the input to a file of the fuzzer's own (in the working folder) and returns its name.
std::string input_file(const char* name, const uint8_t* data, size_t size);

} // namespace fuzzstop

#define FUZZ_RUN(body)                                                                                 \
    do {                                                                                               \
        if (setjmp(fuzzstop::env()) == 0) {                                                            \
            body;                                                                                      \
        } else {                                                                                       \
            fuzzstop::recover();                                                                       \
        }                                                                                              \
    } while (0)
