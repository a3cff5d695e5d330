// Fuzz target of the GDML materials' compositions (gdml/materials.h): the XML read, the
// references between isotopes, elements and materials, the flattening and its limits. A refusal
// (an exception naming the reason) is an answer; a crash, a hang or a sanitizer report is a fault.
#include "fuzz_stop.h"

#include "gdml/materials.h"

#include <exception>
#include <regex>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string file = fuzzstop::input_file("fuzz_gdmlmat.gdml", data, size);
    try {
        const gdml::Compositions c(file);
        // Every material named in the input.
        const std::string text(reinterpret_cast<const char*>(data), size);
        static const std::regex name("<material[^>]*name=\"([^\"]*)\"");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), name); it != std::sregex_iterator(); ++it) {
            const std::string m = (*it)[1];
            if (!c.has(m)) continue;
            try {
                c.resolve(m);
            } catch (const std::exception&) {
            }
            gdml::medium_name_of(m, {"A", m});
        }
    } catch (const std::exception&) {
    }
    return 0;
}
