// Parser of the medium description file. Compositions come from a chemical formula, atom
// counts, mass fractions or the NIST material table of the X-ray library (xraylib); atomic
// weights always from xraylib (AtomicWeight).
#include "medfile.h"

#include <xraylib/xraylib.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kiro {

namespace {

// Turns a medium description text into checked Medium values, one line at a time. read_media
// strips comments and blanks, splits a line into keyword and remainder and hands both to
// read_line, which fills the current Block. The 'end' keyword runs finish, whose checks across
// several fields must pass before the medium joins the output. Because those checks wait for
// 'end', the keywords inside a block may come in any order. A rejected line throws, and read_media
// catches that, records the message and passes over what is left of the block. The Block, the open
// flag and the output vector are shared between read_media and read_line by reference.
struct Where {
    std::string file;
    int line;
};

// Leaves by exception, so anything owned through xraylib's C interface has to be freed before the
// call. Code after a failed test may rely on the tested condition.
[[noreturn]] void fail(const Where& w, const std::string& field, const std::string& what) {
    throw std::runtime_error(w.file + ":" + std::to_string(w.line) + ": field '" + field + "': " + what);
}

std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
    // A blank-only string has no first character to keep; without this test substr would be called
    // with npos and throw std::out_of_range. Stripping '\r' lets files with CRLF line ends read
    // the same.
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

double number(const Where& w, const std::string& field, const std::string& text) {
    const char* p = text.c_str();
    char* end = nullptr;
    double v = std::strtod(p, &end);
    // The whole text has to be consumed, so "1.5x" is refused though strtod reads 1.5 from it.
    // strtod also accepts "inf" and "nan" and overflows "1e999" to infinity; the isfinite test
    // turns these down.
    if (end == p || trim(end) != "" || !std::isfinite(v)) fail(w, field, "not a number: '" + text + "'");
    return v;
}

int symbol_z(const Where& w, const std::string& field, const std::string& sym) {
    xrl_error* err = nullptr;
    int z = SymbolToAtomicNumber(sym.c_str(), &err);
    if (err) {
        xrl_clear_error(&err);
        fail(w, field, "unknown element symbol '" + sym + "'");
    }
    // Z = 100 passes here and is refused later by the narrower limit at the end of the composition
    // branch in read_line.
    if (z < 1 || z > 100) fail(w, field, "element '" + sym + "' outside Z = 1..100");
    return z;
}

double atomic_weight(int Z) {
    xrl_error* err = nullptr;
    double a = AtomicWeight(Z, &err);
    if (err) {
        // Copied before xrl_clear_error, which frees the error object and its message.
        std::string m = err->message;
        xrl_clear_error(&err);
        throw std::runtime_error("AtomicWeight(" + std::to_string(Z) + "): " + m);
    }
    return a;
}

// A block being read, with what is still to be checked at its end.
struct Block {
    Medium m;
    std::string density_text; // "library" or empty when a number was given
    // Record that a keyword was seen, since a field still at its default 0 would not tell finish
    // which line is missing.
    bool have_density = false, have_comp = false, have_AE = false, have_AP = false, have_UE = false,
         have_UP = false;
    double nist_density = 0; // from the NIST table, when the composition came from it
    // Position of the density line, kept because a fault of 'library' shows only at the end of the
    // block.
    Where density_at;
};

// Elements from atom counts: mass fractions from xraylib's atomic weights.
void from_atoms_(Medium& m, const std::vector<std::pair<int, double>>& za) {
    // Water as (1, 2), (8, 1) with weights of about 1.008 and 15.999 gives mass = 2.016 + 15.999 =
    // 18.015, hence w = 0.1119 for hydrogen and 0.8881 for oxygen. The atom counts stay as given,
    // not scaled to sum 1.
    double mass = 0;
    m.el.clear();
    for (auto& [z, n] : za) {
        Element e;
        e.Z = z;
        e.A = atomic_weight(z);
        e.atoms = n;
        mass += n * e.A;
        m.el.push_back(e);
    }
    // Needs a second pass, because the divisor is known only after all elements are summed.
    for (auto& e : m.el) e.w = e.atoms * e.A / mass;
}

// Elements from mass fractions: relative atom numbers w/A, scaled to sum 1.
void from_mass_(Medium& m, const std::vector<std::pair<int, double>>& zw) {
    // Water as 0.1119 and 0.8881 gives w/A of about 0.1110 and 0.0555, so n = 0.1665 and atoms =
    // 0.667 and 0.333. The mass fractions are stored untouched, so the caller has to normalise
    // them first.
    double n = 0;
    m.el.clear();
    for (auto& [z, w] : zw) {
        Element e;
        e.Z = z;
        e.A = atomic_weight(z);
        e.w = w;
        e.atoms = w / e.A;
        n += e.atoms;
        m.el.push_back(e);
    }
    for (auto& e : m.el) e.atoms /= n;
}

// "Sym value Sym value ..." pairs.
std::vector<std::pair<int, double>> pairs(const Where& w, const std::string& field, const std::string& rest) {
    std::istringstream in(rest);
    std::vector<std::pair<int, double>> out;
    std::string sym, val;
    while (in >> sym) {
        if (!(in >> val)) fail(w, field, "element '" + sym + "' has no value");
        double v = number(w, field, val);
        if (!(v > 0)) fail(w, field, "value of '" + sym + "' must be positive: " + val);
        int z = symbol_z(w, field, sym);
        // Compared by Z after the symbol is resolved; a repeated element is refused rather than
        // summed.
        for (auto& p : out)
            if (p.first == z) fail(w, field, "element '" + sym + "' given twice");
        out.push_back({z, v});
    }
    if (out.empty()) fail(w, field, "no elements given");
    return out;
}

void finish(Block& b, const Where& end) {
    Medium& m = b.m;
    // Missing or contradictory fields are reported at the block's 'medium' line, not at its 'end'.
    const Where at{end.file, m.line};
    if (!b.have_comp) fail(at, "composition", "medium " + m.name + " has no formula, atoms, mass or nist line");
    if (!b.have_density) fail(at, "density", "medium " + m.name + " has no density");
    if (!b.have_AE) fail(at, "ae", "medium " + m.name + " has no AE");
    if (!b.have_AP) fail(at, "ap", "medium " + m.name + " has no AP");
    if (!b.have_UE) fail(at, "ue", "medium " + m.name + " has no UE");
    if (!b.have_UP) fail(at, "up", "medium " + m.name + " has no UP");
    // Resolved here because the density line may precede the composition. A NIST density comes
    // first, then the element density of a one-element medium: formula Fe works, while H2O has two
    // elements and needs a number.
    if (b.density_text == "library") {
        if (b.nist_density > 0) {
            m.rho = b.nist_density;
        } else if (m.el.size() == 1) {
            xrl_error* err = nullptr;
            m.rho = ElementDensity(m.el[0].Z, &err);
            if (err) {
                xrl_clear_error(&err);
                fail(b.density_at, "density", "the X-ray library has no density of this element");
            }
        } else {
            fail(b.density_at, "density", "'library' needs a NIST material or a single element");
        }
    }
    // Both limits are total energies, so they compare directly. Equal values are refused too, as
    // they leave an empty energy range.
    if (m.UE <= m.AE) fail(at, "ue", "UE must exceed AE");
    if (m.UP <= m.AP) fail(at, "up", "UP must exceed AP");
}

// Declared ahead because read_media calls it before its definition. It sets open on an accepted
// 'medium' line and clears it on an accepted 'end'; when it throws, b may be partly filled.
void read_line(const Where& w, const std::string& key, const std::string& rest, Block& b, bool& open,
               std::vector<Medium>& out);

} // namespace

// Replaces the element list of m and leaves its other fields alone.
void set_atoms(Medium& m, const std::vector<std::pair<int, double>>& za) { from_atoms_(m, za); }
void set_mass(Medium& m, const std::vector<std::pair<int, double>>& zw) { from_mass_(m, zw); }

std::vector<Medium> read_media(const std::string& path) {
    std::vector<std::string> faults;
    // All or nothing: a single fault makes this overload throw, and the good media read beside it
    // are dropped.
    std::vector<Medium> out = read_media(path, faults);
    if (!faults.empty()) {
        std::string all = faults[0];
        for (size_t k = 1; k < faults.size(); ++k) all += "\n" + faults[k];
        throw std::runtime_error(all);
    }
    return out;
}

std::vector<Medium> read_media(const std::string& path, std::vector<std::string>& faults) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error(path + ": cannot be opened");
    std::vector<Medium> out;
    Block b;
    bool open = false;
    // A fault ends its block: the lines up to the block's 'end' are passed over and the next
    // block is read, so that every faulty medium of the file is named, not only the first.
    bool skipping = false;
    std::string raw;
    Where w{path, 0};
    while (std::getline(in, raw)) {
        // Counted before blank and comment lines are skipped, so that messages give the line's
        // true place in the file.
        ++w.line;
        // A '#' starts a comment anywhere in a line, so no value, the source text included, can
        // hold one. Without a '#', find gives npos and substr keeps the whole line.
        std::string s = raw.substr(0, raw.find('#'));
        s = trim(s);
        if (s.empty()) continue;
        size_t sp = s.find_first_of(" \t");
        // "density  1.0 # water" becomes key "density" and rest "1.0". A keyword standing alone
        // gets an empty rest.
        std::string key = s.substr(0, sp), rest = sp == std::string::npos ? "" : trim(s.substr(sp));
        if (skipping) {
            if (key == "end") {
                skipping = false;
                continue;
            }
            // A 'medium' line also ends the skipping, so a faulty block that lacks its 'end' does
            // not swallow the next one.
            if (key != "medium") continue;
            skipping = false;
        }
        try {
            read_line(w, key, rest, b, open, out);
        } catch (const std::runtime_error& e) {
            // named by its medium where the block has one
            const std::string name = open ? b.m.name : key == "medium" ? rest : std::string();
            faults.push_back(name.empty() ? std::string(e.what()) : "medium " + name + ": " + e.what());
            // Skip after a fault inside a block or on its 'medium' line. A fault on 'end' has
            // already reached the block's last line, and a stray line outside a block has no body
            // to pass over. This has to be worked out before open is cleared below.
            skipping = (open || key == "medium") && key != "end";
            open = false;
        }
    }
    try {
        // A block being skipped has open false, so its earlier fault is not followed by a second
        // message here.
        if (open) fail(w, "end", "file ends inside the block of " + b.m.name);
        // Reported only when nothing else was, since a file whose blocks all failed already has
        // its messages.
        if (out.empty() && faults.empty()) fail(w, "medium", "no medium described");
    } catch (const std::runtime_error& e) {
        faults.push_back(e.what());
    }
    return out;
}

namespace {

void read_line(const Where& w, const std::string& key, const std::string& rest, Block& b, bool& open,
               std::vector<Medium>& out) {
        if (key == "medium") {
            if (open) fail(w, "medium", "block of " + b.m.name + " has no 'end'");
            if (rest.empty()) fail(w, "medium", "no name given");
            if (rest.size() > 24) fail(w, "medium", "name longer than 24 characters: '" + rest + "'");
            // Bytes above 126 are refused whether char is signed or not: they are either negative,
            // hence below 33, or above the upper bound.
            for (char c : rest)
                if (c < 33 || c > 126) fail(w, "medium", "name holds a blank or a non-printing character");
            // Only finished media are compared, so a name whose earlier block was faulty may be
            // described again.
            for (auto& m : out)
                if (m.name == rest) fail(w, "medium", "medium " + rest + " described twice");
            // A fresh Block clears the flags and values of the previous medium; otherwise its
            // limits could stand in for lines missing from this one.
            b = Block();
            b.m.name = rest;
            b.m.line = w.line;
            open = true;
            return;
        }
        if (!open) fail(w, key, "outside a medium block (a block starts with 'medium NAME')");
        if (key == "end") {
            if (!rest.empty()) fail(w, "end", "unexpected text after 'end'");
            // Must come before push_back and before open is cleared: if it throws, the medium
            // stays out of the output and the handler in read_media can still name the block.
            finish(b, w);
            out.push_back(b.m);
            open = false;
        } else if (key == "density") {
            if (rest == "library") {
                b.density_text = "library";
            } else {
                b.m.rho = number(w, key, rest);
                // The programs take densities above 0 up to 1000 g/cm^3 (the densest element is
                // below 23): a larger one gives a radiation length the transport cannot use.
                if (!(b.m.rho > 0 && b.m.rho <= 1000))
                    fail(w, key, "density must lie above 0 and at most 1000 g/cm^3: " + rest);
                // Lets a number override an earlier 'library' line; otherwise finish would replace
                // rho by the library's density.
                b.density_text.clear();
            }
            b.density_at = w;
            b.have_density = true;
        } else if (key == "formula" || key == "atoms" || key == "mass" || key == "nist") {
            // The four composition keywords exclude one another, whereas a repeated density or
            // energy line simply replaces the earlier value.
            if (b.have_comp) fail(w, key, "medium " + b.m.name + " has a second composition");
            b.have_comp = true;
            if (rest.empty()) fail(w, key, "nothing given");
            if (key == "formula") {
                xrl_error* err = nullptr;
                compoundData* c = CompoundParser(rest.c_str(), &err);
                if (!c) {
                    std::string msg = err ? err->message : "not a formula";
                    if (err) xrl_clear_error(&err);
                    fail(w, key, "'" + rest + "': " + msg);
                }
                std::vector<std::pair<int, double>> za;
                for (int i = 0; i < c->nElements; ++i) za.push_back({c->Elements[i], c->nAtoms[i]});
                // The pairs are copied out first and the parser's result freed before the range
                // check, which may throw.
                FreeCompoundData(c);
                for (auto& p : za)
                    if (!(p.second >= 1e-9 && p.second <= 1e9))
                        fail(w, key, "'" + rest + "': a count outside 1E-9 to 1E9 (the data file holds it in single precision)");
                set_atoms(b.m, za);
            } else if (key == "atoms") {
                auto za = pairs(w, key, rest);
                for (auto& p : za)
                    if (!(p.second >= 1e-9 && p.second <= 1e9))
                        fail(w, key, "relative number of atoms " + std::to_string(p.second) +
                                         " outside 1E-9 to 1E9 (the data file holds it in single precision)");
                set_atoms(b.m, za);
            } else if (key == "mass") {
                auto zw = pairs(w, key, rest);
                double sum = 0;
                for (auto& p : zw) sum += p.second;
                // Small rounding in the given fractions is tolerated and then scaled away: 0.112
                // and 0.8885 sum to 1.0005 and become 0.1119 and 0.8881. A sum of 1.002 is
                // refused.
                if (std::fabs(sum - 1) > 1e-3) fail(w, key, "mass fractions sum to " + std::to_string(sum) + ", not 1");
                for (auto& p : zw) p.second /= sum;
                set_mass(b.m, zw);
            } else {
                xrl_error* err = nullptr;
                compoundDataNIST* c = GetCompoundDataNISTByName(rest.c_str(), &err);
                if (!c) {
                    if (err) xrl_clear_error(&err);
                    fail(w, key, "no NIST material '" + rest + "' in the X-ray library");
                }
                std::vector<std::pair<int, double>> zw;
                double sum = 0;
                for (int i = 0; i < c->nElements; ++i) {
                    zw.push_back({c->Elements[i], c->massFractions[i]});
                    sum += c->massFractions[i];
                }
                for (auto& p : zw) p.second /= sum; // the table's fractions sum to 1 within 1E-6
                // Taken before the table entry is freed. It is used only when the density line
                // says 'library'.
                b.nist_density = c->density;
                FreeCompoundDataNIST(c);
                set_mass(b.m, zw);
            }
            if (b.m.el.size() > 50) fail(w, key, "more than 50 elements");
            // Formula and NIST compositions do not pass through symbol_z, so this is the upper
            // limit on Z that applies to all four keywords.
            for (auto& e : b.m.el)
                if (e.Z > 99) fail(w, key, "element Z = " + std::to_string(e.Z) + " beyond the data file's Z field (1..99)");
        } else if (key == "ae" || key == "ap" || key == "ue" || key == "up") {
            double v = number(w, key, rest);
            if (!(v > 0)) fail(w, key, "energy must be positive: " + rest);
            if (key == "ae") {
                // Catches a kinetic energy given by mistake, such as 0.01, with its own message;
                // 0.5115 passes this test and fails the next.
                if (!(v > RM)) fail(w, key, "AE is a total energy and must exceed the rest energy 0.5110034 MeV");
                if (v < 0.512 * (1 - 1e-12))
                    fail(w, key, "AE below 0.512 MeV total (1 keV kinetic), the lowest energy of the stopping-power formulas");
                b.m.AE = v, b.have_AE = true;
            } else if (key == "ap") {
                if (v < 1e-3) fail(w, key, "AP below 0.001 MeV, where the photon data begin");
                b.m.AP = v, b.have_AP = true;
            } else if (key == "ue") {
                // UE is a total energy, so the rest energy is taken off first: 1000.511 leaves
                // just under 1000 and passes, 1000.52 leaves about 1000.009 and fails. The tiny
                // factor absorbs rounding at the limit itself.
                if (v - RM > 1000.0 * (1 + 1e-12))
                    fail(w, key, "UE above 1000.511 MeV (1 GeV kinetic), where the radiative stopping powers of ESTAR end");
                b.m.UE = v, b.have_UE = true;
            } else {
                // The grid reaches a quarter interval above UP, which must stay inside XCOM.
                if (v > 9e4) fail(w, key, "UP above 90 GeV: the photon grid's margin above it would pass 100 GeV, where the photon data end");
                b.m.UP = v, b.have_UP = true;
            }
        } else if (key == "rayleigh") {
            // Without this line the Medium default, on, stands.
            if (rest == "on") b.m.rayleigh = true;
            else if (rest == "off") b.m.rayleigh = false;
            else fail(w, key, "'on' or 'off', not '" + rest + "'");
        } else if (key == "iev") {
            // An explicit 0 fails the range test below, so the element rule is chosen by leaving
            // the line out.
            b.m.I_eV = number(w, key, rest);
            // From hydrogen (19.2 eV, ICRU Report 37) to the heaviest elements (about 1 keV).
            if (!(b.m.I_eV >= 10 && b.m.I_eV <= 2000))
                fail(w, key, "mean excitation energy " + rest + " eV outside 10 to 2000 eV, the range of real media");
        } else if (key == "source") {
            b.m.source = rest; // where the composition and density come from (library entries)
        } else {
            // Refused rather than ignored, so a misspelt optional keyword cannot silently leave a
            // default in force.
            fail(w, key, "unknown keyword");
        }
}

} // namespace

} // namespace kiro
