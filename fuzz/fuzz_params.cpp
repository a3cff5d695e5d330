// Fuzz target of the run parameter files: the list read and range checks of both programs
// (the input goes through slabdet's reader and then through cyldet's). A stop (a message and
// an exit status) is an answer; a crash, a hang or a sanitizer report is a fault.
#include "fuzz_stop.h"

#include "io/fio.h"
#include "cylinder/setup.h"
#include "slab/setup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzstop::install();
    fio::set_program("fuzz");
    const std::string file = fuzzstop::input_file("fuzz_params.dat", data, size);
    fio::open(6, "/dev/null", fio::Status::Unknown);
    FUZZ_RUN({
        fio::open(15, file.c_str(), fio::Status::Old);
        slab::SLREAD();
        slab::SLCHEK();
        slab::SLHOLD();
    });
    fio::close(15);
    FUZZ_RUN({
        fio::open(15, file.c_str(), fio::Status::Old);
        cylinder::CYREAD();
        cylinder::CYCHEK();
        cylinder::CYHOLD();
    });
    fio::close(15);
    fio::close(6);
    return 0;
}
