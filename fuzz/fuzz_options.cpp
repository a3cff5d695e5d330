// Fuzz target of the command line: the input is the arguments of slabdet, one a line, parsed
// into the run options with every check of their values. The options that change the working
// folder or make folders (-C, --workdir, --output-dir) are left out of an input. A refusal
// (a message and an exit status) is an answer; a crash, a hang or a sanitizer report is a fault.
#include "fuzz_stop.h"

#include "driver/run/options.h"
#include "io/fio.h"

#include <string>
#include <vector>

namespace {
bool moves_folders(const std::string& a) {
    if (a.rfind("--workdir", 0) == 0 || a.rfind("--output-dir", 0) == 0) return true;
    return a.size() > 1 && a[0] == '-' && a[1] != '-' && a.find('C') != std::string::npos;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A refusal ends through the stop trap: thrown, so that the parser's objects are freed
    // (a longjmp past them would leak an input's worth each time).
    struct Refused {};
    fio::set_stop_trap([](int) { throw Refused{}; });
    fio::set_program("fuzz");
    static const Runopt initial = RUNOPT;
    std::vector<std::string> args = {"slabdet"};
    std::string cur;
    for (size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == '\n' || data[i] == '\0') {
            if (!cur.empty() || i < size) args.push_back(cur);
            cur.clear();
        } else {
            cur += static_cast<char>(data[i]);
        }
    }
    for (const std::string& a : args)
        if (moves_folders(a)) return 0;
    if (args.size() > 64) return 0;
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    RUNOPT = initial;
    try {
        RUNARG(static_cast<int>(args.size()), argv.data(), {"slabdet", "fuzz", "vaskslab.dat", 126});
    } catch (const Refused&) {
    }
    RUNOPT = initial;
    return 0;
}
