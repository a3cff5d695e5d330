// The stop trap of the fuzz targets.
#include "fuzz_stop.h"

#include "io/fio.h"

#include <cstdio>
#include <f2c.h>
#undef abs
#undef min
#undef max

// The I/O library's statement flag: bit 2 set while a statement is in progress (a stop from
// inside a statement leaves it set, and the next statement would be refused as recursive).
extern "C" flag f__init;

namespace fuzzstop {

void install() {
    static bool done = false;
    if (done) return;
    done = true;
    fio::set_stop_trap([](int) { std::longjmp(env(), 1); });
}

void recover() {
    f__init = 1;
    fio::set_context(nullptr);
}

std::string input_file(const char* name, const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(name, "wb");
    if (f) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    return name;
}

} // namespace fuzzstop
