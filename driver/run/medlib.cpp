// Media of the material library through the material cache.
#include "driver/run/medlib.h"

#include "driver/blocks/runopt.h"
#include "io/fio.h"
#include "kiro/matlib.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace material_library {

namespace {
std::vector<std::string> g_made; // the media taken from the library or made from a composition
std::vector<Composed> g_composed; // the media of the run's own compositions

const Composed* composed_of(const std::string& name) {
    for (const Composed& c : g_composed)
        if (c.medium.name == name) return &c;
    return nullptr;
}

[[noreturn]] void stop(const char* PROG, const std::string& all) {
    size_t a = 0;
    while (a < all.size()) {
        size_t b = all.find('\n', a);
        if (b == std::string::npos) b = all.size();
        std::fprintf(stderr, "%s: %s\n", PROG, all.substr(a, b - a).c_str());
        a = b + 1;
    }
    std::fprintf(stderr, "%s: the run was not started (the media above cannot be loaded)\n", PROG);
    std::exit(1);
}
} // namespace

const std::vector<std::string>& made_media() { return g_made; }

void add_composed(const Composed& c) {
    if (!composed_of(c.medium.name)) g_composed.push_back(c);
}
const std::vector<Composed>& composed_media() { return g_composed; }

std::string made_from(const std::string& name) {
    const Composed* c = composed_of(name);
    return c ? c->from : "material library";
}

void add_missing_media(const char* PROG) {
    g_made.clear();
    if (RUNOPT.MEDIA.empty()) return;
    const std::string base = RUNOPT.DATA.empty() ? "vaskjob.xse" : RUNOPT.DATA;
    if (!std::ifstream(base)) return; // the opening of the inputs names a missing data file
    try {
        // Names in neither the data file nor the library are left to the loading of the data
        // file, whose stop names every medium it does not find.
        // The library is read only for names the data file lacks (a run whose data file has
        // every medium needs nothing else).
        const std::vector<std::string> have = kiro::data_file_media(base);
        std::vector<std::string> names;
        std::vector<kiro::Medium> composed;
        for (const std::string& n : RUNOPT.MEDIA) {
            const bool in_base = std::find(have.begin(), have.end(), n) != have.end();
            if (const Composed* c = composed_of(n)) {
                // (Its name is no medium of the data file: checked where it was made.)
                if (!in_base) {
                    names.push_back(n);
                    composed.push_back(c->medium);
                }
            } else if (!in_base && kiro::library_medium(n)) {
                names.push_back(n);
            }
        }
        std::vector<std::string> made;
        const std::string path = kiro::data_with_media(base, names, composed, &made);
        if (made.empty()) return;
        RUNOPT.DATA = path;
        g_made = made;
    } catch (const std::exception& e) {
        stop(PROG, e.what());
    }
}

void list_made_media() {
    if (g_made.empty()) return;
    std::string lib, own;
    for (const std::string& n : g_made) {
        if (const Composed* c = composed_of(n)) own += (own.empty() ? "" : "; ") + n + ": " + c->from;
        else lib += (lib.empty() ? "" : ", ") + n;
    }
    const std::string b = " DATA FILE OF THE RUN: " + RUNOPT.DATA;
    if (!lib.empty()) {
        const std::string a = " MEDIA MADE FROM THE MATERIAL LIBRARY: " + lib;
        fio::write(6, "(/,A)", fio::text(a.data(), int(a.size())));
    }
    if (!own.empty()) {
        const std::string a = " MEDIA MADE FROM THEIR COMPOSITIONS: " + own;
        fio::write(6, (lib.empty() ? "(/,A)" : "(A)"), fio::text(a.data(), int(a.size())));
    }
    fio::write(6, "(A)", fio::text(b.data(), int(b.size())));
}

} // namespace material_library
