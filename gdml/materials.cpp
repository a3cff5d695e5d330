// The compositions of a GDML file's materials (see materials.h), read with Xerces-C, the XML
// parser VecGeom's GDML reader is built on.
#include "gdml/materials.h"

#include <xraylib/xraylib.h>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLString.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <set>
#include <stdexcept>

namespace gdml {

namespace {

namespace xc = xercesc;

// These bounds turn a file that asks for too much into a failure with a reason instead of a long
// run or a deep recursion. Some messages below spell the limits out as text (64 levels, 10000
// entries, 30 g/cm3), so a changed constant needs its message changed too.
constexpr int MAX_ENTRIES = 100;    // entries of one material or element
constexpr int MAX_DEPTH = 64;       // levels of materials made of materials
// MAX_DEPTH alone does not bound the work, because shared components are flattened again at each
// use: with twelve levels that each name the next one twice, 2 + 4 + ... + 4096 = 8190 entries are
// visited, and a thirteenth level brings 16382, past this limit.
constexpr int MAX_VISITS = 10000;   // entries visited in flattening one material
constexpr double MAX_DENSITY = 30.0; // g/cm3

// Converts a Xerces string to the local code page. The transcoded buffer belongs to Xerces'
// allocator, so it is copied into the std::string first and then given back through
// XMLString::release, not delete or free. Null gives an empty string.
std::string text(const XMLCh *x) {
    if (x == nullptr) return std::string();
    char *c = xc::XMLString::transcode(x);
    std::string s = c ? c : "";
    xc::XMLString::release(&c);
    return s;
}

// Reference and amount stay as the file's text. They are parsed when a material is resolved, so a
// constant may be defined anywhere in the file and a bad entry in an unused material stops
// nothing.
struct Entry {
    std::string ref, n;
};

// One <isotope>, <element> or <material> as the file gives it.
struct Item {
    std::map<std::string, std::string> attr; // its attributes
    std::string atom, atom_unit;             // <atom value unit>
    std::string D, D_unit;                   // <D value unit>
    // Tells a missing <D> from one whose value is empty; the two fail with different messages in
    // density().
    bool has_D = false;
    std::vector<Entry> fractions, composites;
};

// getAttributes() is null for nodes that are not elements; they give an empty map.
std::map<std::string, std::string> attributes(const xc::DOMNode *n) {
    std::map<std::string, std::string> a;
    const xc::DOMNamedNodeMap *m = n->getAttributes();
    if (m == nullptr) return a;
    for (XMLSize_t i = 0; i < m->getLength(); ++i)
        a[text(m->item(i)->getNodeName())] = text(m->item(i)->getNodeValue());
    return a;
}

// A missing attribute and an empty one look the same to the callers, which test the result with
// empty() or let number() refuse it.
std::string get(const std::map<std::string, std::string> &a, const char *k) {
    const auto it = a.find(k);
    return it == a.end() ? std::string() : it->second;
}

// Collects the direct children of one entry without checking them. Entries keep the file's order,
// a repeated <atom> or <D> replaces the earlier one, and other tags are passed over.
Item item_of(const xc::DOMNode *n) {
    Item it;
    it.attr = attributes(n);
    for (const xc::DOMNode *c = n->getFirstChild(); c != nullptr; c = c->getNextSibling()) {
        if (c->getNodeType() != xc::DOMNode::ELEMENT_NODE) continue;
        const std::string tag = text(c->getNodeName());
        const auto a = attributes(c);
        if (tag == "atom") {
            it.atom = get(a, "value");
            it.atom_unit = get(a, "unit");
        } else if (tag == "D") {
            it.D = get(a, "value");
            it.D_unit = get(a, "unit");
            it.has_D = true;
        } else if (tag == "fraction") {
            it.fractions.push_back({get(a, "ref"), get(a, "n")});
        } else if (tag == "composite") {
            it.composites.push_back({get(a, "ref"), get(a, "n")});
        }
    }
    return it;
}

// A flattened material: for each Z its mass fraction and its moles a gram, so that an element
// of chosen isotopes keeps its own atomic weight (mass over moles).
struct Flat {
    // Z -> (mass fraction, moles per gram of the material). Both are sums over the contributions
    // to that Z, so their quotient stays the right mean weight after merging; a stored weight
    // could not simply be added up.
    std::map<int, std::pair<double, double>> z;
};

// Returns 0 when xraylib knows no weight for Z. The error object is allocated by xraylib and has
// to be cleared here.
double natural_weight(int Z) {
    xrl_error *err = nullptr;
    const double a = AtomicWeight(Z, &err);
    if (err != nullptr) {
        xrl_clear_error(&err);
        return 0;
    }
    return a;
}

} // namespace

// The file's entries by name, as raw text. References are followed at resolve time, so the order
// of definitions does not matter; of two entries with the same name and tag the later one stands.
struct Compositions::Data {
    std::string file;
    std::map<std::string, std::string> constants; // <constant>, <variable>: name -> value
    std::map<std::string, Item> isotopes, elements, materials;

    [[noreturn]] static void fail(const std::string &why) { throw std::runtime_error(why); }

    // A plain number, or the name of a constant holding one.
    double number(const std::string &v, const std::string &what) const {
        std::string s = v;
        // The first pass tries the text itself, the second the value of the constant it names.
        // With a constant d0 = "2.7", "d0" gives 2.7; a constant that holds the name of another
        // constant is refused.
        for (int hop = 0; hop < 2; ++hop) {
            const size_t a = s.find_first_not_of(" \t\n\r"), b = s.find_last_not_of(" \t\n\r");
            if (a == std::string::npos) fail(what + " is empty");
            s = s.substr(a, b - a + 1);
            char *end = nullptr;
            const double x = std::strtod(s.c_str(), &end);
            // The whole text has to be consumed: "2*3" stops at the star and is refused rather
            // than read as 2. strtod also takes "inf" and "nan", which is why the callers test for
            // finite values.
            if (end != s.c_str() && *end == '\0') return x;
            const auto c = constants.find(s);
            if (c == constants.end()) break;
            s = c->second;
        }
        fail(what + " '" + v + "' is not a number (nor the name of a constant holding one; expressions are not read)");
    }

    // Goes through number(), so "8.0" or a constant's name is as good as "8", while 8.5 is
    // refused. The range is checked before the cast to int.
    int z_of(const std::string &v, const std::string &what) const {
        const double z = number(v, what);
        if (!std::isfinite(z) || z != std::floor(z) || z < 1 || z > 99)
            fail(what + " = " + v + ": not a whole number from 1 to 99 (the elements of the data file)");
        return int(z);
    }

    // Atom numbers (or mass fractions) of ENTRIES, checked: positive, finite; fractions sum to
    // 1 within 1E-6 and are then divided by their sum.
    std::vector<double> amounts(const std::vector<Entry> &entries, bool fractions, const std::string &of) const {
        if (int(entries.size()) > MAX_ENTRIES)
            fail(of + " has " + std::to_string(entries.size()) + " entries, more than " + std::to_string(MAX_ENTRIES));
        std::vector<double> v;
        double sum = 0;
        for (const Entry &e : entries) {
            const double x = number(e.n, (fractions ? "the fraction n of '" : "the atom count n of '") + e.ref + "'");
            // Written as !(x > 0) so that a NaN, for which every comparison is false, is refused
            // as well.
            if (!(x > 0) || !std::isfinite(x))
                fail((fractions ? "the fraction of '" : "the atom count of '") + e.ref + "' is " + e.n + ", not positive");
            v.push_back(x);
            sum += x;
        }
        if (fractions) {
            // The negated test also refuses a NaN sum. Three fractions of 0.3333333 sum to
            // 0.9999999, off by 1E-7, and pass; the division then makes each 1/3. Atom counts skip
            // this, since their scale is free.
            if (!(std::fabs(sum - 1) <= 1e-6))
                fail("the fractions of " + of + " sum to " + std::to_string(sum) + ", not 1 (within 1E-6)");
            for (double &x : v) x /= sum;
        }
        return v;
    }

    // The Z and atomic weight (0: natural) of element NAME.
    std::pair<int, double> element(const std::string &name) const {
        // The file's own definition comes first, so an element the file calls "G4_H" is used as
        // defined there.
        const auto e = elements.find(name);
        if (e == elements.end()) {
            // A Geant4 NIST element name, by its symbol.
            if (name.rfind("G4_", 0) == 0 && name.size() > 3 && name.size() <= 5) {
                // A length of 4 or 5 leaves a symbol of one or two letters after "G4_", so
                // "G4_WATER" is not tried. An unknown symbol clears the error and goes on to the
                // failure below.
                xrl_error *err = nullptr;
                const int z = SymbolToAtomicNumber(name.substr(3).c_str(), &err);
                if (err != nullptr) xrl_clear_error(&err);
                else if (z >= 1 && z <= 99) return {z, 0.0};
                else fail("element '" + name + "' has Z = " + std::to_string(z) + ", outside 1..99");
            }
            fail("unknown element '" + name + "' (not defined in the file, and no Geant4 NIST element name)");
        }
        const Item &it = e->second;
        const std::string zs = get(it.attr, "Z");
        // A plain element returns weight 0, which the callers replace by natural_weight().
        if (it.fractions.empty()) {
            if (zs.empty()) fail("element '" + name + "' has neither a Z nor isotopes");
            return {z_of(zs, "element '" + name + "': Z"), 0.0};
        }
        // Made of isotopes: their numbers of atoms, one Z, the weighted atomic weight.
        const std::vector<double> n = amounts(it.fractions, true, "element '" + name + "'");
        // z = 0 means not known yet: the first isotope then sets it. With a Z attribute, the
        // isotopes are held to that one from the start.
        int z = zs.empty() ? 0 : z_of(zs, "element '" + name + "': Z");
        double A = 0;
        for (size_t i = 0; i < n.size(); ++i) {
            const std::string &r = it.fractions[i].ref;
            const auto is = isotopes.find(r);
            if (is == isotopes.end()) fail("element '" + name + "': unknown isotope '" + r + "'");
            const int zi = z_of(get(is->second.attr, "Z"), "isotope '" + r + "': Z");
            if (z == 0) z = zi;
            if (zi != z)
                fail("element '" + name + "': isotope '" + r + "' has Z = " + std::to_string(zi) + ", not " +
                     std::to_string(z));
            // The weight comes from <atom> when given, in g/mol (0.235 kg/mole becomes 235),
            // otherwise from the mass number N, which is close to it. With neither, number() fails
            // on the empty text.
            double a = 0;
            if (!is->second.atom.empty()) {
                a = number(is->second.atom, "isotope '" + r + "': the atomic weight");
                const std::string &u = is->second.atom_unit;
                if (u == "kg/mole" || u == "kg/mol") a *= 1000;
                else if (!(u.empty() || u == "g/mole" || u == "g/mol"))
                    fail("isotope '" + r + "': unknown unit '" + u + "' of the atomic weight");
            } else {
                a = number(get(is->second.attr, "N"), "isotope '" + r + "': N"); // the mass number
            }
            if (!(a > 0 && a < 1000)) fail("isotope '" + r + "': atomic weight " + std::to_string(a) + " g/mol");
            // The n[i] sum to 1, so this is a mean by number of atoms: 0.2 of weight 10 and 0.8 of
            // weight 11 give 10.8.
            A += n[i] * a;
        }
        return {z, A};
    }

    // The density of material NAME, g/cm3.
    double density(const Item &it) const {
        if (!it.has_D) fail("no density <D value=.../>");
        double d = number(it.D, "the density");
        // Converted to g/cm3: 2700 kg/m3 is 2.7, and so is 2700 mg/cm3. An unknown unit fails
        // instead of being taken as g/cm3.
        const std::string &u = it.D_unit;
        if (u == "mg/cm3" || u == "mg/cm^3") d *= 1e-3;
        else if (u == "kg/m3" || u == "kg/m^3") d *= 1e-3;
        else if (u == "g/m3" || u == "g/m^3") d *= 1e-6;
        else if (!(u.empty() || u == "g/cm3" || u == "g/cm^3" || u == "g/cc"))
            fail("unknown density unit '" + u + "' (g/cm3, mg/cm3, kg/m3, g/m3)");
        if (!(d > 0) || !std::isfinite(d))
            fail("density " + it.D + " " + (u.empty() ? "g/cm3" : u) + " is not a positive number");
        // Catches a number such as 1000, meant in kg/m3, that was written without its unit.
        if (d > MAX_DENSITY)
            fail("density " + std::to_string(d) + " g/cm3 is above 30 g/cm3, denser than any material (a unit left out?)");
        return d;
    }

    // Material NAME flattened to its elements by mass (STACK: the materials being flattened).
    Flat flatten(const std::string &name, std::vector<std::string> &stack, int &visits, bool &atoms_only,
                 std::vector<std::pair<int, double>> *counts) const {
        // The stack holds the path from the top material down to here, not everything visited, so
        // two components may share a third one; a name met again on its own path is a cycle.
        if (std::find(stack.begin(), stack.end(), name) != stack.end()) {
            std::string loop;
            for (const std::string &s : stack) loop += s + " -> ";
            fail("circular material references: " + loop + name);
        }
        if (int(stack.size()) >= MAX_DEPTH) fail("more than 64 levels of materials made of materials");
        const auto m = materials.find(name);
        if (m == materials.end()) fail("unknown material '" + name + "'");
        stack.push_back(name);
        const Item &it = m->second;
        Flat f;
        // A material has exactly one of three forms: a Z, atom counts or mass fractions. Mixed
        // forms are refused before any of them is read.
        const std::string zs = get(it.attr, "Z");
        if (!it.fractions.empty() && !it.composites.empty())
            fail("material '" + name + "' mixes <fraction> and <composite> entries");
        if (!zs.empty() && (!it.fractions.empty() || !it.composites.empty()))
            fail("material '" + name + "' has a Z and components");
        if (!zs.empty()) {
            const int z = z_of(zs, "material '" + name + "': Z");
            const double A = natural_weight(z);
            // One gram of a pure element is 1/A moles.
            f.z[z] = {1.0, 1.0 / A};
            if (counts) counts->push_back({z, 1.0});
        } else if (!it.composites.empty()) {
            const std::vector<double> n = amounts(it.composites, false, "material '" + name + "'");
            // Two passes, because the total mass has to be known before any share can be taken.
            double mass = 0;
            std::vector<std::pair<int, double>> za; // Z, weight
            for (size_t i = 0; i < n.size(); ++i) {
                // The counter is passed by reference through the recursion, so the limit holds for
                // the whole material and not for each level.
                if (++visits > MAX_VISITS) fail("more than 10000 entries in flattening the material");
                auto [z, A] = element(it.composites[i].ref);
                if (A == 0) A = natural_weight(z);
                za.push_back({z, A});
                mass += n[i] * A;
                if (counts) counts->push_back({z, n[i]});
            }
            for (size_t i = 0; i < n.size(); ++i) {
                // A new key starts at (0, 0), so a repeated Z adds up. For water, with weights
                // 1.008 and 15.999, mass is 18.015; hydrogen gets 2.016/18.015 = 0.1119 and
                // 2/18.015 = 0.1110 moles, whose quotient is 1.008 again.
                auto &e = f.z[za[i].first];
                e.first += n[i] * za[i].second / mass;
                e.second += n[i] / mass;
            }
        } else if (!it.fractions.empty()) {
            // From here the amounts are masses, so resolve() takes the flattened mass fractions
            // and leaves the counts aside.
            atoms_only = false;
            const std::vector<double> w = amounts(it.fractions, true, "material '" + name + "'");
            for (size_t i = 0; i < w.size(); ++i) {
                if (++visits > MAX_VISITS) fail("more than 10000 entries in flattening the material");
                const std::string &r = it.fractions[i].ref;
                // An element of that name first, then a material (as Geant4 reads a fraction).
                if (elements.count(r) || !materials.count(r)) {
                    // A name that is neither an element nor a material of the file also comes
                    // here, so that element() can read it as a G4_ symbol or report it.
                    auto [z, A] = element(r);
                    if (A == 0) A = natural_weight(z);
                    auto &e = f.z[z];
                    e.first += w[i];
                    e.second += w[i] / A;
                } else {
                    // The component's own form does not matter to the mixture: its flag is dropped
                    // and no counts are collected, since atom counts of different components have
                    // no common scale. What is added is its mass fractions and moles, scaled by
                    // w[i]; at w = 0.5, water's hydrogen brings 0.5 * 0.1119 = 0.0560.
                    bool sub_atoms = true;
                    const Flat s = flatten(r, stack, visits, sub_atoms, nullptr);
                    for (const auto &[z, e] : s.z) {
                        f.z[z].first += w[i] * e.first;
                        f.z[z].second += w[i] * e.second;
                    }
                }
            }
        } else {
            fail("material '" + name + "' has no composition (no Z, <fraction> or <composite>)");
        }
        // Takes the name off the path again; without this a second use of the same component would
        // look like a cycle.
        stack.pop_back();
        return f;
    }
};

// Parses the file once and copies the wanted entries into Data as strings; no DOM node is kept, so
// resolve() works after the parser is gone.
Compositions::Compositions(const std::string &file) : d_(std::make_unique<Data>()) {
    d_->file = file;
    try {
        xc::XMLPlatformUtils::Initialize();
    } catch (const xc::XMLException &e) {
        throw std::runtime_error("the XML parser cannot start: " + text(e.getMessage()));
    }
    {
        // The parser owns the document and has to be destroyed before Terminate(), hence the inner
        // block. The security manager and the error handler are declared ahead of the parser
        // because it holds pointers to them and is destroyed first.
        xc::SecurityManager sm;
        // Nested entities can make a small file expand enormously; past this count the parse
        // fails.
        sm.setEntityExpansionLimit(10000);
        xc::HandlerBase errs; // a fatal error ends the parse with its exception
        xc::XercesDOMParser p;
        p.setValidationScheme(xc::XercesDOMParser::Val_Never);
        // Without namespace processing, tags are compared below under the names written in the
        // file.
        p.setDoNamespaces(false);
        p.setDoSchema(false);
        p.setLoadExternalDTD(false);
        p.setDisableDefaultEntityResolution(true); // no file or URL is fetched for an entity
        p.setSecurityManager(&sm);
        p.setErrorHandler(&errs);
        try {
            p.parse(file.c_str());
        } catch (const xc::XMLException &e) {
            throw std::runtime_error("cannot read the GDML file as XML: " + text(e.getMessage()));
        } catch (const xc::DOMException &e) {
            throw std::runtime_error("cannot read the GDML file as XML: " + text(e.getMessage()));
        } catch (const xc::SAXParseException &e) {
            throw std::runtime_error("cannot read the GDML file as XML: line " + std::to_string(e.getLineNumber()) +
                                     ": " + text(e.getMessage()));
        }
        const xc::DOMDocument *doc = p.getDocument();
        const xc::DOMElement *root = doc ? doc->getDocumentElement() : nullptr;
        if (root == nullptr) throw std::runtime_error("cannot read the GDML file as XML: no root element");
        // Walks two levels, the sections under the root and their entries. Solids and structure
        // are skipped.
        for (const xc::DOMNode *s = root->getFirstChild(); s != nullptr; s = s->getNextSibling()) {
            if (s->getNodeType() != xc::DOMNode::ELEMENT_NODE) continue;
            const std::string sec = text(s->getNodeName());
            if (sec != "define" && sec != "materials") continue;
            for (const xc::DOMNode *c = s->getFirstChild(); c != nullptr; c = c->getNextSibling()) {
                if (c->getNodeType() != xc::DOMNode::ELEMENT_NODE) continue;
                const std::string tag = text(c->getNodeName());
                const auto a = attributes(c);
                const std::string name = get(a, "name");
                if (tag == "constant" || tag == "variable") d_->constants[name] = get(a, "value");
                else if (tag == "isotope") d_->isotopes[name] = item_of(c);
                else if (tag == "element") d_->elements[name] = item_of(c);
                else if (tag == "material") d_->materials[name] = item_of(c);
            }
        }
    }
    xc::XMLPlatformUtils::Terminate();
}

// Defined here, where Data is complete, as the unique_ptr needs for its deletion.
Compositions::~Compositions() = default;

// An exact match of the name. It does not promise that resolve() will succeed, since nothing has
// been checked yet.
bool Compositions::has(const std::string &material) const {
    return d_->materials.count(material) > 0;
}

Composition Compositions::resolve(const std::string &material) const {
    std::vector<std::string> stack;
    int visits = 0;
    bool atoms_only = true;
    std::vector<std::pair<int, double>> counts;
    const Flat f = d_->flatten(material, stack, visits, atoms_only, &counts);
    Composition c;
    // at() finds the material, because flatten() has already failed on an unknown name.
    c.rho = d_->density(d_->materials.at(material));
    if (f.z.size() > 50)
        Data::fail("material '" + material + "' has " + std::to_string(f.z.size()) + " elements, more than 50");
    if (atoms_only) {
        // Atom counts, as kiro's formula gives them (the same element twice: counts added).
        std::map<int, double> n;
        // n and f.z hold the same Z values in ascending order, which keeps parts and weights in
        // step by index.
        for (const auto &[z, v] : counts) n[z] += v;
        c.mass = false;
        for (const auto &[z, v] : n) c.parts.push_back({z, v});
    } else {
        double s = 0;
        // s differs from 1 by rounding at most; the division removes that.
        for (const auto &[z, e] : f.z) s += e.first;
        for (const auto &[z, e] : f.z) c.parts.push_back({z, e.first / s});
    }
    // The atomic weight of each element: its mass over its moles, kept only where it is not
    // the natural one (an element of chosen isotopes).
    for (const auto &[z, e] : f.z) {
        const double A = e.first / e.second, nat = natural_weight(z);
        // The tolerance absorbs the rounding of the sums, so that an element of natural weight is
        // still marked 0.
        c.weights.push_back(std::fabs(A / nat - 1) < 1e-12 ? 0.0 : A);
    }
    // An empty list stands for natural weights throughout.
    if (std::all_of(c.weights.begin(), c.weights.end(), [](double w) { return w == 0; })) c.weights.clear();
    return c;
}

std::string medium_name_of(const std::string &material, const std::vector<std::string> &taken) {
    std::string s = material;
    const size_t x = s.rfind("0x");
    // The suffix goes only when hexadecimal digits alone follow the last "0x" and something
    // precedes it: "G4_WATER0x7f3a10" becomes "G4_WATER", then "WATER" below. This comes before
    // the upper-casing, which would turn the "0x" into "0X".
    if (x != std::string::npos && x > 0 && x + 2 < s.size() &&
        std::all_of(s.begin() + long(x) + 2, s.end(), [](unsigned char c) { return std::isxdigit(c); }))
        s = s.substr(0, x);
    for (char &c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (s.rfind("G4_", 0) == 0 && s.size() > 3) s = s.substr(3);
    for (char &c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '+' || c == '.')) c = '-';
    // Reached only for an empty material name, as the cuts above leave at least one character.
    if (s.empty()) s = "GDML-MATERIAL";
    if (s.size() > 24) s = s.substr(0, 24);
    auto used = [&](const std::string &n) { return std::find(taken.begin(), taken.end(), n) != taken.end(); };
    std::string out = s;
    // The tail counts within the 24 characters: a taken name of 24 keeps its first 22 and gets
    // "-2". Each k gives a different name, so the loop ends once TAKEN is exhausted.
    for (int k = 2; used(out); ++k) {
        const std::string tail = "-" + std::to_string(k);
        out = s.substr(0, std::min(s.size(), 24 - tail.size())) + tail;
    }
    return out;
}

} // namespace gdml
