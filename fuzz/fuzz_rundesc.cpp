// Fuzz target of the run description: the TOML reader and its translation into the run
// parameters of both programs (the input goes through slabdet's translation, then through
// cyldet's). A refusal (a message and an exit status) is an answer; a crash, a hang or a
// sanitizer report is a fault.
#include "fuzz_stop.h"

#include "driver/run/options.h"
#include "driver/run/rundesc.h"
#include "driver/run/runsetup.h"
#include "cylinder/cyldesc.h"
#include "slab/slabdesc.h"
#include "io/fio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A refusal ends through the stop trap: thrown, so that the parser's objects are freed
    // (a longjmp past them would leak an input's worth each time).
    struct Refused {};
    fio::set_stop_trap([](int) { throw Refused{}; });
    fio::set_program("fuzz");
    static const Runopt initial = RUNOPT;
    const std::string file = fuzzstop::input_file("fuzz_rundesc.toml", data, size);
    static double P[MXPARM + 1];
    for (const Rdprog* g : {&SLABRD, &CYLRD}) {
        RUNOPT = initial;
        for (std::string& k : PARKEY) k.clear();
        RUNOPT.CONFIG = file;
        try {
            RDTRAN(*g, "fuzz", file, P);
        } catch (const Refused&) {
        }
    }
    RUNOPT = initial;
    return 0;
}
