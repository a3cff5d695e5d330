// The run description (TOML, toml++) translated into the positional run parameters of
// slabdet and cyldet, the positional file written for the record, and the run in words.
#include "driver/run/rundesc.h"
#include "driver/run/rdkeys.h"
#include "driver/run/rdcells.h"

#include "driver/score/detectors.h"
#include "driver/run/dettoml.h"
#include "driver/parallel/mpirun.h"
#include "driver/run/options.h"
#include "driver/run/outguard.h"
#include "driver/run/runsetup.h"
#include "driver/source/source.h"
#include "io/fio.h"
#include "state/random.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The electron rest energy, MeV, as the run parameter file gives total energies.
constexpr double REST_MEV = 0.5110034;

} // namespace

namespace rdk {

void source_options(Rdctx& T, const toml::table& src);

void source_section(Rdctx& T, const toml::table& src) {
    only_keys(T, src, "source",
              [&] {
                  std::vector<const char*> k = {"particle", "energy", "kinetic_energy", "position", "direction",
                                                "lines", "cascade", "angular_correlation", "point_source", "beam"};
                  if (T.G.POSIRI > 0) k.push_back("region");
                  k.insert(k.end(), T.G.SRCKEYS.begin(), T.G.SRCKEYS.end());
                  return k;
              }());
    const toml::node* pn = src.get("particle");
    if (pn == nullptr) T.fail(nullptr, "source.particle", "missing key");
    const std::string part = string_of(T, *pn, "source.particle");
    int IQI;
    if (part == "photon")
        IQI = 0;
    else if (part == "electron")
        IQI = -1;
    else if (part == "positron")
        IQI = 1;
    else if (part == "pi0")
        IQI = 2;
    else
        T.fail(pn, "source.particle", "unknown particle '" + part + "' (photon, electron, positron or pi0)");
    T.set(8, IQI, "source.particle");

    const bool tot = src.get("energy") != nullptr, kin = src.get("kinetic_energy") != nullptr;
    // With source.lines the energy is the highest line's (the energy the data must cover).
    if (!tot && !kin && src.get("lines") != nullptr) {
        source_options(T, src);
        double emax = 0.0;
        for (double e : RUNOPT.SRC.LINEE) emax = std::max(emax, e);
        T.set(1, emax, "source.lines (the highest energy)");
    } else if (tot == kin) {
        T.fail(tot ? src.get("kinetic_energy") : nullptr, "source.energy",
               "give one of source.energy (total energy, MeV) and source.kinetic_energy (MeV)");
    } else if (tot) {
        T.set(1, need_number(T, src, "source", "energy"), "source.energy");
    } else if (kin) {
        const double KE = need_number(T, src, "source", "kinetic_energy");
        T.set(1, (IQI == -1 || IQI == 1) ? KE + REST_MEV : KE, "source.kinetic_energy");
    }

    double pos[3] = {0.0, 0.0, 0.0};
    if (src.get("position") != nullptr) {
        const std::vector<double> v = numbers(T, src, "source", "position", 3);
        if (!src.get("position")->is_array()) T.fail(src.get("position"), "source.position", "expected [x, y, z] in cm");
        std::copy(v.begin(), v.end(), pos);
    }
    for (int k = 0; k < 3; ++k) T.set(T.G.POSXYZ + k, pos[k], "source.position");

    const toml::node* dn = src.get("direction");
    double ISOURC = 0.0;
    if (dn != nullptr) {
        const std::string d = string_of(T, *dn, "source.direction");
        if (d == "isotropic")
            ISOURC = 2.0;
        else if (d != "beam")
            T.fail(dn, "source.direction", "expected \"beam\" (along +z) or \"isotropic\", found '" + d + "'");
    }
    T.set(5, ISOURC, "source.direction");
    source_options(T, src);
}

// A number of KEY in [LO, HI] (the range of its option).
double ranged(const Rdctx& T, const toml::node& n, const std::string& key, double lo, double hi, const char* range) {
    const double v = number(T, n, key);
    if (!(v >= lo && v <= hi)) {
        char b[64];
        std::snprintf(b, sizeof b, "%g", v);
        T.fail(&n, key, std::string(b) + " is out of range (allowed: " + range + ")");
    }
    return v;
}

// Records that key KEY at AT gave option OPT's setting: messages about it name the key.
void bykey(const Rdctx& T, const toml::node* at, const char* opt, const std::string& key) {
    RUNOPT.BYKEY[opt] = T.label(at, key);
}

// The source's options: source.lines, cascade, angular_correlation, point_source, beam. Each is
// checked as its option is; an option given on the command line wins over its key (the point
// source and the beam are one setting, the source outside the start point).
void source_options(Rdctx& T, const toml::table& src) {
    Srcopt& S = RUNOPT.SRC;
    if (const toml::node* n = src.get("lines")) {
        const std::string k = "source.lines";
        const toml::array* a = n->as_array();
        if (a == nullptr || a->empty())
            T.fail(n, k, "expected an array of lines, each an energy (MeV) or {energy = E, intensity = I}");
        if (a->size() > size_t(MXLINE))
            T.fail(n, k, "at most " + std::to_string(MXLINE) + " lines, not " + std::to_string(a->size()));
        std::vector<double> E, I;
        for (size_t i = 0; i < a->size(); ++i) {
            const std::string ki = k + "[" + std::to_string(i + 1) + "]";
            const toml::node& L = (*a)[i];
            double e = 0, in = 1;
            const toml::node* en = &L;
            if (const toml::table* t = L.as_table()) {
                only_keys(T, *t, ki, {"energy", "intensity"});
                e = need_number(T, *t, ki, "energy");
                en = t->get("energy");
                if (const toml::node* inn = t->get("intensity")) {
                    in = number(T, *inn, ki + ".intensity");
                    if (!LINFLT(1.0, in).empty()) T.fail(inn, ki + ".intensity", LINFLT(1.0, in));
                }
            } else if (L.is_number()) {
                e = number(T, L, ki);
            } else {
                T.fail(&L, ki, "expected an energy (MeV) or {energy = E, intensity = I}, found " + type_name(L));
            }
            if (!LINFLT(e, 1.0).empty()) T.fail(en, ki + (L.is_table() ? ".energy" : ""), LINFLT(e, 1.0));
            E.push_back(e);
            I.push_back(in);
        }
        if (!OPTCLI("--source-lines")) {
            S.LINEE = E;
            S.LINEI = I;
            bykey(T, n, "--source-lines", k);
        }
    }
    if (const toml::node* n = src.get("cascade")) {
        const bool v = boolean(T, *n, "source.cascade");
        if (!OPTCLI("--cascade")) {
            S.CASCAD = v;
            bykey(T, n, "--cascade", "source.cascade");
        }
    }
    if (const toml::node* n = src.get("angular_correlation")) {
        const bool v = boolean(T, *n, "source.angular_correlation");
        if (!OPTCLI("--angular-correlation")) {
            S.ANGCOR = v;
            bykey(T, n, "--angular-correlation", "source.angular_correlation");
        }
    }
    const bool external = OPTCLI("--point-source") || OPTCLI("--beam");
    if (const toml::node* n = src.get("point_source")) {
        if (!n->is_array()) T.fail(n, "source.point_source", "expected [x, y, z] in cm");
        const std::vector<double> v = numbers(T, src, "source", "point_source", 3);
        for (double x : v)
            if (!(std::fabs(x) <= SRCMAX)) T.fail(n, "source.point_source", "each coordinate must lie within +-1e12 cm");
        if (!external) {
            S.PTSRC = true;
            S.PTX = v[0];
            S.PTY = v[1];
            S.PTZ = v[2];
            bykey(T, n, "--point-source", "source.point_source");
        }
    }
    if (const toml::node* n = src.get("beam")) {
        const std::string k = "source.beam";
        const toml::table* b = n->as_table();
        if (b == nullptr)
            T.fail(n, k, "expected {shape = \"disc\", radius = R} or {shape = \"rectangle\", size = [WX, WY]} (cm)");
        only_keys(T, *b, k, {"shape", "radius", "size"});
        const toml::node* sh = b->get("shape");
        if (sh == nullptr) T.fail(n, k + ".shape", "missing key");
        const std::string shape = string_of(T, *sh, k + ".shape");
        int32_t kind = BEAM_NONE;
        double R = 0, WX = 0, WY = 0;
        if (shape == "disc") {
            if (b->get("size")) T.fail(b->get("size"), k + ".size", "a disc has a radius, not a size");
            R = need_number(T, *b, k, "radius");
            if (!(R > 0.0 && R <= SRCMAX)) T.fail(b->get("radius"), k + ".radius", "the radius must be above 0 and at most 1e12 cm");
            kind = BEAM_DISC;
        } else if (shape == "rectangle") {
            if (b->get("radius")) T.fail(b->get("radius"), k + ".radius", "a rectangle has a size, not a radius");
            const toml::node* sz = b->get("size");
            if (sz == nullptr) T.fail(n, k + ".size", "missing key");
            if (!sz->is_array()) T.fail(sz, k + ".size", "expected [WX, WY] in cm");
            const std::vector<double> w = numbers(T, *b, k, "size", 2);
            if (!(w[0] > 0.0 && w[1] > 0.0 && w[0] <= SRCMAX && w[1] <= SRCMAX))
                T.fail(sz, k + ".size", "both widths must be above 0 and at most 1e12 cm");
            WX = w[0];
            WY = w[1];
            kind = BEAM_RECT;
        } else {
            T.fail(sh, k + ".shape", "expected \"disc\" or \"rectangle\", found '" + shape + "'");
        }
        if (!external) {
            S.IBEAM = kind;
            S.BEAMR = R;
            S.BEAMWX = WX;
            S.BEAMWY = WY;
            bykey(T, n, "--beam", k);
        }
    }
}

// detector.media: the media of the run by their names in the data file (medium index k is the
// k-th name), as --media gives them; before any medium of the description is looked up.
void media_key(Rdctx& T, const toml::table& det, const std::string& key = "detector.media") {
    const toml::node* n = det.get("media");
    if (n == nullptr) return;
    const std::vector<std::string> v = names(T, *n, key);
    const std::string f = MEDFLT(v);
    if (!f.empty() || v.empty()) T.fail(n, key, v.empty() ? "expected at least one medium" : f);
    if (!OPTCLI("--media")) {
        RUNOPT.MEDIA = v;
        bykey(T, n, "--media", key);
    }
}

// [physics] (optional): Rayleigh scattering, the electron steps and the Compton model, as
// their options.
void physics_section(Rdctx& T, const toml::table& ph) {
    only_keys(T, ph, "physics", {"rayleigh", "electron_step", "estep", "smax", "compton", "fluorescence"});
    if (const toml::node* n = ph.get("rayleigh")) {
        const std::string k = "physics.rayleigh";
        int32_t op = RAYL_OFF;
        std::vector<std::string> med;
        if (auto b = n->as_boolean()) {
            op = b->get() ? RAYL_ALL : RAYL_OFF;
        } else if (n->is_string() || n->is_array()) {
            med = names(T, *n, k);
            if (med.empty()) T.fail(n, k, "expected true, false or the names of media");
            for (const std::string& m : med) {
                const std::string f = NAMFLT(m);
                if (!f.empty()) T.fail(n, k, f);
            }
            op = RAYL_NAMED;
        } else {
            T.fail(n, k, "expected true (every region of matter), false or the names of media, found " + type_name(*n));
        }
        if (!OPTCLI("--rayleigh")) {
            RUNOPT.IRAYOP = op;
            RUNOPT.RAYMED = med;
            bykey(T, n, "--rayleigh", k);
        }
    }
    if (const toml::node* n = ph.get("electron_step")) {
        const std::string a = string_of(T, *n, "physics.electron_step");
        if (a != "hinge" && a != "classic" && a != "mixed")
            T.fail(n, "physics.electron_step", "expected \"hinge\", \"classic\" or \"mixed\", found '" + a + "'");
        if (!OPTCLI("--electron-step")) RUNOPT.ESALG = ESALGOF(a);
    }
    if (const toml::node* n = ph.get("compton")) {
        const std::string c = string_of(T, *n, "physics.compton");
        if (c != "bound" && c != "free" && c != "doppler")
            T.fail(n, "physics.compton", "expected \"bound\", \"free\" or \"doppler\", found '" + c + "'");
        if (!OPTCLI("--compton"))
            RUNOPT.COMPTON = c == "free" ? ICOMPT_FREE : (c == "doppler" ? ICOMPT_DOPPLER : ICOMPT_BOUND);
    }
    if (const toml::node* n = ph.get("fluorescence")) {
        const std::string f = string_of(T, *n, "physics.fluorescence");
        if (f != "classic" && f != "shells")
            T.fail(n, "physics.fluorescence", "expected \"classic\" or \"shells\", found '" + f + "'");
        if (!OPTCLI("--fluorescence")) RUNOPT.FLUOR = f == "shells" ? 1 : 0;
    }
    if (const toml::node* n = ph.get("estep")) {
        const double v = ranged(T, *n, "physics.estep", 1.0E-4, 1.0, "from 0.0001 to 1");
        if (!OPTCLI("--estep")) RUNOPT.ESTEPE = static_cast<float>(v);
    }
    if (const toml::node* n = ph.get("smax")) {
        const double v = ranged(T, *n, "physics.smax", 1.0E-7, 1.0E9, "from 1e-07 to 1e+09 cm");
        if (!OPTCLI("--smax")) RUNOPT.SMAX = static_cast<float>(v);
    }
}

// The region of a cell of [[scoring.detector]]: a region number, or the cell's indices along
// the program's cell axes, outermost first ([slab, ring] in cyldet, [layer, row, column] in
// slabdet). Regions of the cells are numbered from 2 with the last axis running fastest.
std::vector<int32_t> detector_cells(const Rdctx& T, const toml::node& n, const std::string& key) {
    const auto& axes = T.G.CELLAX;
    if (axes.empty()) T.fail(&n, key, "this program names its detectors otherwise");
    int32_t ncell = 1;
    for (const auto& ax : axes) ncell *= ax.second;
    const int32_t RLO = 2, RHI = 1 + ncell;
    std::string form = "[";
    for (size_t k = 0; k < axes.size(); ++k) form += std::string(k ? ", " : "") + axes[k].first;
    form += "]";
    const toml::array* a = n.as_array();
    if (a == nullptr) T.fail(&n, key, "expected an array of cells");
    std::vector<int32_t> out;
    for (size_t i = 0; i < a->size(); ++i) {
        const toml::node& c = (*a)[i];
        const std::string ki = key + "[" + std::to_string(i + 1) + "]";
        auto index = [&](const toml::node& x, int hi, const char* what) {
            const double v = number(T, x, ki);
            if (!(v >= 1 && v <= hi && v == std::floor(v)))
                T.fail(&x, ki, std::string("the ") + what + " must be an integer from 1 to " + std::to_string(hi));
            return static_cast<int32_t>(v);
        };
        if (const toml::array* ix = c.as_array()) {
            if (ix->size() != axes.size()) T.fail(&c, ki, "expected a region or " + form);
            int32_t r = 0;
            for (size_t k = 0; k < axes.size(); ++k) r = r * axes[k].second + (index((*ix)[k], axes[k].second, axes[k].first) - 1);
            out.push_back(RLO + r);
        } else {
            const double v = number(T, c, ki);
            if (!(v >= RLO && v <= RHI && v == std::floor(v)))
                T.fail(&c, ki, "a region of a cell is an integer from " + std::to_string(RLO) + " to " + std::to_string(RHI));
            out.push_back(static_cast<int32_t>(v));
        }
    }
    return out;
}

void scoring_section(Rdctx& T, const toml::table& sc) {
    only_keys(T, sc, "scoring",
              {"bin_width", "list_up_to", "resolution", "fwhm", "detector", "veto", "coincidence", "addback"});
    if (T.G.DETTOP) {
        // Its detectors came from the top level; [[scoring.detector]] and its logic are not its own.
        for (const char* k : {"detector", "veto", "coincidence", "addback"})
            if (const toml::node* n = sc.get(k))
                T.fail(n, std::string("scoring.") + k,
                       "this program's detectors and their logic are [[detector]] entries (with volumes), "
                       "[[veto]], [[coincidence]] and [[addback]] at the top level");
    } else
    detectors::read_description(
        sc, "scoring", "cells",
        [&T](const toml::node& n, const std::string& key) { return detector_cells(T, n, key); },
        [&T](const toml::node* at, const std::string& key, const std::string& what) { T.fail(at, key, what); });
    T.set(3, need_number(T, sc, "scoring", "bin_width"), "scoring.bin_width");
    T.set(4, need_number(T, sc, "scoring", "list_up_to"), "scoring.list_up_to");
    const toml::node* fw = sc.get("fwhm");
    if (fw != nullptr && sc.get("resolution") != nullptr)
        T.fail(fw, "scoring.fwhm", "give one of scoring.resolution and scoring.fwhm");
    T.set(7, sc.get("resolution") != nullptr ? need_number(T, sc, "scoring", "resolution") : 0.0, "scoring.resolution");
    if (fw != nullptr) {
        if (!fw->is_array()) T.fail(fw, "scoring.fwhm", "expected [a, b, c]");
        const std::vector<double> abc = numbers(T, sc, "scoring", "fwhm", 3);
        for (int k = 0; k < 3; ++k)
            if (!(abc[k] >= 0.0 && abc[k] <= 1.0E6))
                T.fail(fw, "scoring.fwhm[" + std::to_string(k + 1) + "]", "each coefficient must lie from 0 to 1000000");
        if (!RUNOPT.FWHMSET) {
            RUNOPT.FWHMSET = true;
            for (int k = 0; k < 3; ++k) RUNOPT.FWHM[k] = abc[k];
        }
    }
}

void run_section(Rdctx& T, const toml::table& rn) {
    only_keys(T, rn, "run", {"histories", "seed", "generator", "jobs"});
    // --histories wins over run.histories, and the positional file holds what was run.
    if (RUNOPT.HISTSET) {
        T.set(2, static_cast<double>(RUNOPT.HISTORIES), "run.histories");
        PARKEY[2] = "OPTION --histories";
    } else {
        T.set(2, need_number(T, rn, "run", "histories"), "run.histories");
    }
    if (const toml::node* g = rn.get("generator")) {
        const std::string gen = string_of(T, *g, "run.generator");
        if (gen != "mcg" && gen != "philox") T.fail(g, "run.generator", "expected \"mcg\" or \"philox\"");
        if (!RUNOPT.GENSET) RUNOPT.GENERATOR = gen == "philox" ? RNG_PHILOX : RNG_MCG;
    }
    // --seed given with the run description: checked against the generator chosen here.
    if (RUNOPT.SEEDCLI) SEEDCK(T.prog.c_str(), "--seed");
    if (const toml::node* s = rn.get("seed")) {
        const auto* i = s->as_integer();
        if (i == nullptr || i->get() < 0) T.fail(s, "run.seed", "expected a non-negative integer");
        const uint64_t seed = static_cast<uint64_t>(i->get());
        if (!RUNOPT.SEEDSET) {
            if (RUNOPT.GENERATOR == RNG_MCG && (seed > 0xFFFFFFFFu || seed % 2 == 0))
                T.fail(s, "run.seed", "for the mcg generator an odd integer from 1 to 4294967295");
            RUNOPT.SEEDSET = true;
            RUNOPT.SEED = seed;
        }
    }
    if (const toml::node* j = rn.get("jobs")) {
        const auto* i = j->as_integer();
        if (i == nullptr || i->get() < 0 || i->get() > 4096)
            T.fail(j, "run.jobs", "expected an integer from 0 (every core) to 4096");
        if (!OPTCLI("--jobs")) {
            RUNOPT.JOBS = JOBSOF(i->get());
            bykey(T, j, "--jobs", "run.jobs");
        }
    }
}

// The numbers of a positional file in free format (blanks, commas, line ends); stops at the
// first item that is not a number.
std::vector<double> numbers_in(const std::string& text) {
    std::vector<double> v;
    std::string tok;
    for (char ch : text + " ") {
        if (ch == ' ' || ch == ',' || ch == '\n' || ch == '\t' || ch == '\r') {
            if (tok.empty()) continue;
            char* end = nullptr;
            const double x = std::strtod(tok.c_str(), &end);
            if (*end != '\0') break;
            v.push_back(x);
            tok.clear();
        } else {
            tok += ch;
        }
    }
    return v;
}

const char* MARK = "written from the run description";

// Whether the file at PATH may hold the translation of PARAM: it is missing, it holds these
// numbers, or it was written from a run description.
bool free_for(const Rdprog& G, const std::string& PATH, const double* PARAM) {
    std::ifstream old(PATH, std::ios::binary);
    if (!old) return true;
    std::stringstream o;
    o << old.rdbuf();
    const std::string prev = o.str();
    const int32_t n = G.NPARAM;
    std::vector<double> have = numbers_in(prev), want(PARAM + 1, PARAM + n + 1);
    if (have.size() >= static_cast<size_t>(n)) have.resize(n);
    return have == want || prev.find(MARK) != std::string::npos;
}

// Where the positional file of a run description goes: PARFIL beside the outputs, unless a
// hand-written PARFIL with other numbers is there (an example folder ships both forms): then
// beside it, named after the description ("vaskcylind-run.dat" for run.toml), so that the two
// live side by side and neither is lost.
std::string SIDEBY(const Rdprog& G, const char* PARFIL, const double* PARAM) {
    namespace fs = std::filesystem;
    const std::string first = OUTPTH(PARFIL);
    if (free_for(G, first, PARAM)) return first;
    const fs::path par(PARFIL);
    const std::string stem = fs::path(RUNOPT.CONFIG).stem().string();
    return OUTPTH((par.stem().string() + "-" + (stem.empty() ? std::string("config") : stem) +
                   par.extension().string()).c_str());
}

} // namespace rdk

using namespace rdk;

void RDTRAN(const Rdprog& G, const char* PROG, const std::string& FILE, double* PARAM) {
    Rdctx T{G, PROG, FILE, PARAM, {}};
    const int32_t n = G.NPARAM;
    for (int32_t k = 0; k <= n; ++k) PARAM[k] = 0.0;
    // An input as the data file is one: a regular file that can be read (status 2 otherwise).
    struct stat st;
    if (::stat(FILE.c_str(), &st) != 0 || ::access(FILE.c_str(), R_OK) != 0) {
        std::fprintf(stderr, "%s: cannot open %s for reading: %s; the run is stopped.\n", PROG, FILE.c_str(),
                     std::strerror(errno));
        fio::leave(2);
    }
    if (!S_ISREG(st.st_mode)) {
        std::fprintf(stderr, "%s: cannot read %s: it is %s, not a file; the run is stopped.\n", PROG, FILE.c_str(),
                     S_ISDIR(st.st_mode) ? "a directory" : "a device or other special file");
        fio::leave(2);
    }
    toml::table doc;
    try {
        doc = toml::parse_file(FILE);
    } catch (const toml::parse_error& e) {
        std::fprintf(stderr, "%s: %s:%u: not a valid TOML file: %s\n", PROG, FILE.c_str(),
                     static_cast<unsigned>(e.source().begin.line), std::string(e.description()).c_str());
        fio::leave(1);
    }
    T.doc = &doc;
    std::vector<const char*> top = {"source", "detector", "scoring", "run", "physics"};
    top.insert(top.end(), G.TOPKEYS.begin(), G.TOPKEYS.end());
    only_keys(T, doc, "", top);
    // The sections in this order so that the seed is checked with the generator chosen.
    const toml::table& src = section(T, doc, "source");
    // A program whose detectors are [[detector]] entries reads them itself (DETECTOR); the
    // shared keys of [detector] (media) then have no section.
    static const toml::table nodet;
    const toml::node* dn = doc.get("detector");
    const bool detarr = G.DETTOP && dn != nullptr && dn->is_array_of_tables();
    const toml::table& det = detarr ? nodet : section(T, doc, "detector");
    const toml::table& sc = section(T, doc, "scoring");
    const toml::table& rn = section(T, doc, "run");
    run_section(T, rn);
    // The media's names before any medium is looked up; with [[detector]] entries they are
    // geometry.media.
    if (detarr) {
        const toml::node* g = doc.get("geometry");
        if (g != nullptr && g->is_table()) media_key(T, *g->as_table(), "geometry.media");
    } else {
        media_key(T, det);
    }
    source_section(T, src);
    G.DETECTOR(T);
    scoring_section(T, sc);
    if (const toml::node* ph = doc.get("physics")) {
        if (!ph->is_table()) T.fail(ph, "physics", "expected a section (table), found " + type_name(*ph));
        physics_section(T, *ph->as_table());
    }

    // The start region: given, or the cell that holds the start point (a program without a
    // start-region parameter locates the start point at set-up).
    const int32_t IX = G.POSXYZ, IRP = G.POSIRI;
    if (IRP == 0) {
    } else if (const toml::node* rg = src.get("region")) {
        T.set(IRP, number(T, *rg, "source.region"), "source.region");
    } else {
        const int32_t IRI = G.START(PARAM, PARAM[IX], PARAM[IX + 1], PARAM[IX + 2]);
        // With a point source or a broad beam the histories start where their rays enter the
        // detector; the start point is then only the beam's centre, and may lie outside.
        if (IRI == 0 && !SRCEXT())
            T.fail(src.get("position"), "source.position",
                   "the start point lies outside every cell of the detector (a start there scores nothing); move "
                   "it into a cell");
        T.set(IRP, IRI == 0 ? 1 : IRI, "source.position (the cell that holds it)");
    }
    RUNCHK(PROG);
    if (static_cast<int32_t>(T.given.size()) != n) {
        for (int32_t k = 1; k <= n; ++k)
            if (!T.given.count(k)) T.fail(nullptr, "run parameter " + std::to_string(k), "not given by any key");
    }
}

void RDSAVE(const Rdprog& G, const char* PROG, const std::string& PATH, const double* PARAM, const std::string& FROM) {
    const int32_t n = G.NPARAM;
    std::ostringstream s;
    char buf[40];
    // The layout of the positional files: the eight scalars, the dimensions, the media of
    // regions 2 to 41 ten a line, the start point and region, then (slabdet) layer 4 and the
    // media of regions 42 to 101.
    const std::vector<int>& breaks = G.BREAKS;
    size_t b = 0;
    for (int32_t k = 1; k <= n; ++k) {
        std::snprintf(buf, sizeof buf, "%.17g", PARAM[k]);
        s << buf;
        if (b < breaks.size() && k == breaks[b]) {
            s << "\n";
            ++b;
        } else {
            s << " ";
        }
    }
    // A slash ends the list: what follows it on the line is a note for the reader.
    s << "/ the " << n << " run parameters of " << PROG << ", " << MARK << " " << FROM << "; " << PROG
      << " reads no further\n";
    const std::string text = s.str();

    std::ifstream old(PATH, std::ios::binary);
    if (old) {
        std::stringstream o;
        o << old.rdbuf();
        const std::string prev = o.str();
        std::vector<double> have = numbers_in(prev), want(PARAM + 1, PARAM + n + 1);
        if (have.size() >= static_cast<size_t>(n)) have.resize(n);
        if (have == want) return; // the same run: the file is kept as it is
        if (prev.find(MARK) == std::string::npos) {
            std::fprintf(stderr,
                         "%s: %s holds other run parameters and was not written from a run description: it is "
                         "left alone and nothing is run (remove it, or choose another --output-dir)\n",
                         PROG, PATH.c_str());
            fio::leave(1);
        }
    }
    // Written whole under a temporary name, flushed to the disk and renamed: a full disk never
    // leaves an empty or cut file under the name (which a rerun would then refuse to replace).
    const std::string temp = PATH + ".partial";
    bool ok = false;
    int err = 0;
    if (std::FILE* f = std::fopen(temp.c_str(), "w")) {
        ok = std::fwrite(text.data(), 1, text.size(), f) == text.size() && std::fflush(f) == 0 &&
             (::fsync(fileno(f)) == 0 || errno == EINVAL || errno == EROFS);
        err = errno;
        if (std::fclose(f) != 0 && ok) {
            ok = false;
            err = errno;
        }
    } else {
        err = errno;
    }
    if (ok && std::rename(temp.c_str(), PATH.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        std::remove(temp.c_str());
        std::fprintf(stderr, "%s: cannot write %s: %s; nothing was run and the run is stopped.\n", PROG, PATH.c_str(),
                     std::strerror(err));
        fio::leave(2);
    }
}

// The run description's translation, kept from RDSTEP until RDWRIT writes it.
static double TRANSL[MXPARM + 1];

void RDSTEP(const Rdprog& G, const char* PROG, const char* PARFIL) {
    if (RUNOPT.CONFIG.empty()) {
        if (G.NEEDCF) {
            std::fprintf(stderr, "%s: a run needs its run description: --config FILE (see --help)\n", PROG);
            fio::leave(1);
        }
        return;
    }
    RDTRAN(G, PROG, RUNOPT.CONFIG, TRANSL);
    PARPTH = SIDEBY(G, PARFIL, TRANSL);
    // Before the positional file is written: the folder is this run's, and the run
    // description is no output of it.
    OUTLCK(PROG);
    std::vector<std::string> extra = {PARPTH, PARPTH + ".partial"};
    SAMCHK(PROG, {{RUNOPT.CONFIG, "the run description (--config " + RUNOPT.CONFIG + ")"}}, extra);
    SAMCHK(PROG,
           {{RUNOPT.DATA.empty() ? std::string("vaskjob.xse") : RUNOPT.DATA,
             RUNOPT.DATA.empty() ? std::string("the data file vaskjob.xse") : "the data file (--data " + RUNOPT.DATA + ")"}},
           extra);
}

void RDWRIT(const Rdprog& G, const char* PROG) {
    if (!RUNOPT.CONFIG.empty()) RDSAVE(G, PROG, PARPTH, TRANSL, RUNOPT.CONFIG);
}

std::vector<std::string> INPFLS(const Rdprog& G, const char* PARFIL) {
    std::vector<std::string> f = {PARPTH.empty() ? PARFIL : PARPTH, RUNOPT.DATA.empty() ? "vaskjob.xse" : RUNOPT.DATA};
    if (!RUNOPT.CONFIG.empty()) f.push_back(RUNOPT.CONFIG);
    if (G.INPUTS != nullptr)
        for (const std::string& x : G.INPUTS()) f.push_back(x);
    return f;
}

void INPLOC(const Rdprog& G, const char* PROG, const char* PARFIL) {
    if (MPIRNK() == 0 || MPISIZ() <= 1) return;
    namespace fs = std::filesystem;
    if (!RUNOPT.DATA.empty()) {
        const std::string local = fs::path(RUNOPT.DATA).filename().string();
        if (local != "vaskjob.xse") std::rename(local.c_str(), "vaskjob.xse");
        RUNOPT.DATA.clear();
    }
    RUNOPT.OUTDIR.clear();
    PARPTH.clear();
    if (!RUNOPT.CONFIG.empty()) {
        static double P[MXPARM + 1];
        RUNOPT.CONFIG = fs::path(RUNOPT.CONFIG).filename().string();
        RDTRAN(G, PROG, RUNOPT.CONFIG, P);
        std::remove(RUNOPT.CONFIG.c_str()); // the folder is removed at the end
    }
    if (G.LOCAL != nullptr) G.LOCAL();
    (void)PARFIL;
}

std::string RDWORDS(const Rdprog& G, const double* P) {
    std::ostringstream s;
    char b[400];
    const int IQI = static_cast<int>(P[8]);
    const char* part = IQI == 0 ? "photons" : IQI == -1 ? "electrons" : IQI == 1 ? "positrons" : "neutral pions";
    const int32_t IX = G.POSXYZ;
    s << G.WORDS(P);
    const Srcopt& O = RUNOPT.SRC;
    // The source as it runs: a point source or a beam replaces the start point (and the
    // direction) of the run parameters; lines replace the energy.
    const std::string energy = O.LINEE.empty() ? std::string() : std::string(" (the highest line)");
    float EI = static_cast<float>(P[1]);
    if (!O.LINEE.empty()) EI = static_cast<float>(*std::max_element(O.LINEE.begin(), O.LINEE.end()));
    if (O.PTSRC)
        std::snprintf(b, sizeof b, "source: %s of %g MeV total energy%s, from the point source below (the start point "
                      "and region of the run parameters are not used).\n", part, double(EI), energy.c_str());
    else if (O.IBEAM != BEAM_NONE)
        std::snprintf(b, sizeof b, "source: %s of %g MeV total energy%s, the beam below, along +z from the front face "
                      "z = 0.\n", part, double(EI), energy.c_str());
    else if (G.POSIRI > 0)
        std::snprintf(b, sizeof b, "source: %s of %g MeV total energy%s, %s, from (%g, %g, %g) cm in region %d.\n",
                      part, double(EI), energy.c_str(), P[5] == 2.0 ? "isotropic" : "along +z", P[IX], P[IX + 1],
                      P[IX + 2], static_cast<int>(P[G.POSIRI]));
    else
        std::snprintf(b, sizeof b, "source: %s of %g MeV total energy%s, %s, from (%g, %g, %g) cm.\n", part,
                      double(EI), energy.c_str(), P[5] == 2.0 ? "isotropic" : "along +z", P[IX], P[IX + 1], P[IX + 2]);
    s << b;
    if (!O.LINEE.empty()) {
        s << "  lines (MeV, intensity):";
        for (size_t i = 0; i < O.LINEE.size(); ++i) {
            std::snprintf(b, sizeof b, "%s%.10g (%.10g)", i ? ", " : " ", O.LINEE[i], O.LINEI[i]);
            s << b;
        }
        s << (O.CASCAD ? "; all in every history (a cascade), each with its intensity as its probability"
                       : "; one a history, drawn by intensity");
        s << (O.ANGCOR ? ", the second at the 4-2-0 angular correlation to the first.\n" : ".\n");
    }
    if (O.PTSRC && G.PTWORDS != nullptr) {
        s << G.PTWORDS();
    } else if (O.PTSRC) {
        std::snprintf(b, sizeof b,
                      "  an isotropic point source at (%g, %g, %g) cm outside the detector: directions drawn into the "
                      "cone that encloses it, each history weighted by the cone's solid-angle fraction (in the listing and "
                      "results.json), so the results are per history emitted into 4 pi.\n",
                      O.PTX, O.PTY, O.PTZ);
        s << b;
    }
    if (O.IBEAM == BEAM_DISC) {
        std::snprintf(b, sizeof b, "  a broad parallel beam along +z over a disc of radius %g cm about (%g, %g).\n",
                      O.BEAMR, P[IX], P[IX + 1]);
        s << b;
    } else if (O.IBEAM == BEAM_RECT) {
        std::snprintf(b, sizeof b, "  a broad parallel beam along +z over a %g cm x %g cm rectangle about (%g, %g).\n",
                      O.BEAMWX, O.BEAMWY, P[IX], P[IX + 1]);
        s << b;
    }
    if (RUNOPT.IRAYOP == RAYL_ALL) s << "physics: Rayleigh scattering in every region of matter.\n";
    if (RUNOPT.IRAYOP == RAYL_NAMED) {
        s << "physics: Rayleigh scattering in the regions of";
        for (const std::string& m : RUNOPT.RAYMED) s << " " << m;
        s << ".\n";
    }
    std::snprintf(b, sizeof b, "scoring: %d histories in 50 batches, bins of %g MeV (10000 bins, to %g MeV), listed up to %g MeV; ",
                  static_cast<int>(P[2]), P[3], 10000 * double(static_cast<float>(P[3])), P[4]);
    s << b;
    if (RUNOPT.FWHMSET)
        std::snprintf(b, sizeof b, "resolution FWHM(E) = sqrt(%g + %g E + %g E^2) MeV.\n", RUNOPT.FWHM[0],
                      RUNOPT.FWHM[1], RUNOPT.FWHM[2]);
    else if (P[7] == 0)
        std::snprintf(b, sizeof b, "no resolution broadening.\n");
    else
        std::snprintf(b, sizeof b, "resolution %g %% FWHM at 0.662 MeV (absolute FWHM growing as sqrt(E)).\n", P[7]);
    s << b;
    s << detectors::in_words();
    return s.str();
}

void RDDESC(const Rdprog& G, const char* PROG, const char* PARFIL, double* PARAM, void (*CHECK)()) {
    const int32_t n = G.NPARAM;
    fio::set_program(PROG);
    PRGNAM = G.PRGNAM;
    // The checks' messages go to the listing and standard error; nothing is written here.
    fio::open(6, "/dev/null", fio::Status::Unknown);
    if (!RUNOPT.CONFIG.empty()) {
        RDTRAN(G, PROG, RUNOPT.CONFIG, PARAM);
    } else {
        if (G.NEEDCF) RDSTEP(G, PROG, PARFIL); // stops with the message of a run
        for (int32_t k = 0; k <= n; ++k) PARAM[k] = 0.0;
        fio::open(15, PARFIL, fio::Status::Old);
        fio::read_list(15, &PARAM[1], n);
    }
    PAROVR(PARAM);
    MEDSET(); // the media the checks allow
    CHECK();
    PRNTXT(PROG, RDWORDS(G, PARAM));
    fio::stop(0);
}
