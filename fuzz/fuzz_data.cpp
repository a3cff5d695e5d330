// Fuzz target of the cross-section data file: HATCH loads two media (NAI and SI, the seed's)
// from the bytes. A stop is an answer; a crash, a hang or a sanitizer report is a fault.
#include "fuzz_stop.h"

#include "io/fio.h"
#include "kernel.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzstop::install();
    fio::set_program("fuzz");
    const std::string file = fuzzstop::input_file("fuzz_data.xse", data, size);
    MEDIA = Media{};
    ELECIN = Elecin{};
    PHOTIN = Photin{};
    MEDIA.NMED = 2;
    const char* names[2] = {"NAI", "SI"};
    for (int m = 1; m <= 2; ++m) {
        std::memset(&MEDIAC.MEDNAM[m][1], ' ', 24);
        std::memcpy(&MEDIAC.MEDNAM[m][1], names[m - 1], std::strlen(names[m - 1]));
    }
    MISC.KDATA = 12;
    MISC.KECHO = 8;
    MISC.DUNIT = 1.0f;
    for (int r = 1; r <= 3; ++r) MISC.MEDREG[r] = r - 1;
    fio::open(6, "/dev/null", fio::Status::Unknown);
    fio::open(8, "/dev/null", fio::Status::Unknown);
    FUZZ_RUN({
        fio::open(12, file.c_str(), fio::Status::Old);
        HATCH();
    });
    fio::close(12);
    fio::close(8);
    fio::close(6);
    return 0;
}
