// Fuzz target of the run parameter files: slabdet's list read and range checks (cyldet's
// reader is the same list read with its own checks; the two programs' geometry blocks cannot
// be linked into one executable). A stop (a message and an exit status) is an answer; a crash, a hang or a
// sanitizer report is a fault.
#include "fuzz_stop.h"

#include "io/fio.h"
#include "slab/setup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzstop::install();
    fio::set_program("fuzz");
    const std::string file = fuzzstop::input_file("fuzz_params.dat", data, size);
    fio::open(6, "/dev/null", fio::Status::Unknown);
    FUZZ_RUN({
        fio::open(15, file.c_str(), fio::Status::Old);
        SLREAD();
        SLCHEK();
        SLHOLD();
    });
    fio::close(15);
    fio::close(6);
    return 0;
}
