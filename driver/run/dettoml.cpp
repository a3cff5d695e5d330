// [[scoring.detector]] (or [[detector]]) and the logic entries of a run description into DETCFG.
#include "driver/run/dettoml.h"

#include "driver/score/detectors.h"

#include <cmath>
#include <set>

namespace {

// Turns the detector tables and logic entries of a parsed TOML description into DETCFG, and stops
// at the first entry that breaks a rule. read_description drives the work and leans on Reader for
// typed lookups and for the key text in messages. Detectors are read first and the logic entries
// after them, because Reader::dets turns names into indices by searching the DETCFG.DET built so
// far. Faults go through Reader::fail, from which control does not come back, so the code after a
// check may rely on what it tested.
struct Reader {
    const Detfail& FAIL;
    std::string P; // the keys' prefix: "scoring." (or "" for entries at the top level)
    // Callers dereference pointers and leave out return statements after a call to this; the abort
    // keeps the noreturn promise even if FAIL should come back.
    [[noreturn]] void fail(const toml::node* at, const std::string& key, const std::string& what) const {
        FAIL(at, key, what);
        std::abort(); // FAIL does not return
    }
    const toml::array& tables(const toml::table& tb, const std::string& sec, const char* key) const {
        // Static because a reference to it is returned: a missing key then reads as a list without
        // entries, and the callers' loops do nothing.
        static const toml::array none;
        const toml::node* n = tb.get(key);
        if (n == nullptr) return none;
        const toml::array* a = n->as_array();
        // This test is what lets callers dereference as_table() on an element without a null
        // check.
        if (a == nullptr || !a->is_array_of_tables())
            fail(n, sec + key, "expected an array of tables ([[" + sec + key + "]])");
        return *a;
    }
    double number(const toml::node& n, const std::string& key) const {
        // TOML keeps 5 and 5.0 as different types, so an integer is accepted and widened here.
        if (auto i = n.as_integer()) return static_cast<double>(i->get());
        if (auto f = n.as_floating_point()) return f->get();
        fail(&n, key, "expected a number");
    }
    std::string string(const toml::node& n, const std::string& key) const {
        if (auto s = n.as_string()) return s->get();
        fail(&n, key, "expected a string");
    }
    // Stops at a key outside the allowed list, so a misspelt optional key such as "treshold" is
    // reported instead of being silently ignored.
    void only(const toml::table& t, const std::string& key,
              std::initializer_list<const char*> allowed) const {
        for (const auto& [k, v] : t) {
            bool ok = false;
            for (const char* a : allowed)
                ok = ok || k.str() == a;
            if (!ok) {
                std::string list;
                for (const char* a : allowed)
                    list += std::string(list.empty() ? "" : ", ") + a;
                fail(&v, key + "." + std::string(k.str()), "unknown key (allowed: " + list + ")");
            }
        }
    }
    // Detector names: one string or an array of strings, each a detector defined above.
    std::vector<int32_t> dets(const toml::node& n, const std::string& key) const {
        // Both forms become one list of nodes, so a message can point at the very element that is
        // wrong.
        std::vector<const toml::node*> items;
        if (const toml::array* a = n.as_array())
            for (const toml::node& x : *a)
                items.push_back(&x);
        else
            items.push_back(&n);
        std::vector<int32_t> out;
        for (size_t i = 0; i < items.size(); ++i) {
            const std::string name = string(*items[i], key);
            int32_t d = -1;
            // Names are unique by the time they enter DETCFG.DET, so at most one index matches.
            for (size_t k = 0; k < DETCFG.DET.size(); ++k)
                if (DETCFG.DET[k].NAME == name) d = static_cast<int32_t>(k);
            if (d < 0) fail(items[i], key, "no [[" + P + "detector]] is named '" + name + "'");
            for (int32_t o : out)
                if (o == d) fail(items[i], key, "detector '" + name + "' is named twice");
            // The order of the description is kept; the veto entries and their DETS[0] depend on
            // it.
            out.push_back(d);
        }
        return out;
    }
};

} // namespace

// Replaces whatever DETCFG held. GEOKEY is the caller's own key for a detector's geometry, and
// REGIONS turns that key's node into region numbers, so nothing here depends on the kind of
// geometry.
void detectors::read_description(const toml::table& TB, const std::string& SEC, const char* GEOKEY,
                                 const Detregs& REGIONS, const Detfail& FAIL) {
    const std::string P = SEC.empty() ? "" : SEC + ".";
    const Reader R{FAIL, P};
    DETCFG.DET.clear();
    DETCFG.LOG.clear();
    // Spans all detectors, so that a region has one owner at most and its energy has one detector
    // to go to.
    std::set<int32_t> taken;
    const toml::array& da = R.tables(TB, P, "detector");
    if (da.size() > size_t(MAX_DETECTORS))
        R.fail(&da, P + "detector", "at most " + std::to_string(MAX_DETECTORS) + " detectors");
    for (size_t i = 0; i < da.size(); ++i) {
        // Entries count from 1 in messages: with SEC "scoring", da[0] is reported as
        // scoring.detector[1].
        const std::string k = P + "detector[" + std::to_string(i + 1) + "]";
        const toml::table& t = *da[i].as_table();
        R.only(t, k, {"name", GEOKEY, "resolution", "fwhm", "threshold"});
        Detector D;
        const toml::node* nn = t.get("name");
        if (nn == nullptr) R.fail(&da[i], k + ".name", "missing key");
        D.NAME = R.string(*nn, k + ".name");
        // The length counts bytes, not characters. Bytes of non-ASCII UTF-8 fail the test below
        // whether char is signed (they are negative) or unsigned (they exceed 126).
        bool printable = !D.NAME.empty() && D.NAME.size() <= 24;
        for (char c : D.NAME)
            printable = printable && c > ' ' && c < 127 && c != ',' && c != '"';
        if (!printable)
            R.fail(nn, k + ".name",
                   "a detector's name is 1 to 24 printing characters without blanks, commas or quotes");
        for (const Detector& o : DETCFG.DET)
            if (o.NAME == D.NAME) R.fail(nn, k + ".name", "two detectors are named '" + D.NAME + "'");
        const toml::node* gn = t.get(GEOKEY);
        if (gn == nullptr) R.fail(&da[i], k + "." + GEOKEY, "missing key");
        D.REGS = REGIONS(*gn, k + "." + GEOKEY);
        if (D.REGS.empty()) R.fail(gn, k + "." + GEOKEY, "a detector needs at least one region");
        for (int32_t r : D.REGS)
            if (!taken.insert(r).second)
                R.fail(gn, k + "." + GEOKEY,
                       "region " + std::to_string(r) + " belongs to another detector already");
        const toml::node* rn = t.get("resolution");
        const toml::node* fn = t.get("fwhm");
        // The two keys select different values of MODEL, so both together would be ambiguous; with
        // neither, MODEL keeps the default of Detector.
        if (rn != nullptr && fn != nullptr) R.fail(fn, k + ".fwhm", "give one of resolution and fwhm");
        if (rn != nullptr) {
            D.MODEL = DRES_RESOL;
            D.RESOL = R.number(*rn, k + ".resolution");
            // Written as a negated range so that nan, which TOML allows as a number, fails too:
            // each comparison with it is false.
            if (!(D.RESOL >= 0.0 && D.RESOL <= 1000.0))
                R.fail(rn, k + ".resolution", "the relative FWHM at 0.662 MeV must lie from 0 to 1000 %");
        }
        if (fn != nullptr) {
            const toml::array* a = fn->as_array();
            if (a == nullptr || a->size() != 3) R.fail(fn, k + ".fwhm", "expected [a, b, c]");
            D.MODEL = DRES_FWHM;
            for (int c = 0; c < 3; ++c) {
                D.FWHM[c] = R.number((*a)[size_t(c)], k + ".fwhm[" + std::to_string(c + 1) + "]");
                if (!(D.FWHM[c] >= 0.0 && D.FWHM[c] <= 1.0E6))
                    R.fail(fn, k + ".fwhm[" + std::to_string(c + 1) + "]",
                           "each coefficient must lie from 0 to 1000000");
            }
        }
        if (const toml::node* th = t.get("threshold")) {
            D.THRESH = R.number(*th, k + ".threshold");
            if (!(D.THRESH >= 0.0 && D.THRESH <= 1.0E5)) R.fail(th, k + ".threshold", "from 0 to 100000 MeV");
        }
        // Added only once every check has passed, so the duplicate-name loop above compares D with
        // earlier entries only. The position here is the index that the logic entries store.
        DETCFG.DET.push_back(D);
    }
    // Reads the entries of one kind and appends them to DETCFG.LOG; the kind decides the allowed
    // keys and how many detectors are needed.
    auto logic = [&](const char* what, int32_t kind) {
        const toml::array& la = R.tables(TB, P, what);
        for (size_t i = 0; i < la.size(); ++i) {
            const std::string k = P + what + "[" + std::to_string(i + 1) + "]";
            const toml::table& t = *la[i].as_table();
            Logic L{kind, "", {}};
            if (kind == LOGIC_VETO) {
                R.only(t, k, {"detector", "by"});
                const toml::node* a = t.get("detector");
                const toml::node* b = t.get("by");
                if (a == nullptr) R.fail(&la[i], k + ".detector", "missing key");
                if (b == nullptr) R.fail(&la[i], k + ".by", "missing key (the detectors that veto it)");
                // DETS[0] is the vetoed detector and the rest are those that veto it. With
                // detectors A, B, C, detector = "B" and by = ["C", "A"] give DETS = {1, 2, 0}.
                L.DETS = R.dets(*a, k + ".detector");
                if (L.DETS.size() != 1) R.fail(a, k + ".detector", "expected one detector");
                for (int32_t d : R.dets(*b, k + ".by")) {
                    if (d == L.DETS[0]) R.fail(b, k + ".by", "a detector cannot veto itself");
                    L.DETS.push_back(d);
                }
            } else {
                R.only(t, k, {"detectors", "name"});
                const toml::node* a = t.get("detectors");
                if (a == nullptr) R.fail(&la[i], k + ".detectors", "missing key");
                // dets would also take a single string, so the array form is enforced here.
                if (!a->is_array()) R.fail(a, k + ".detectors", "expected an array of detector names");
                L.DETS = R.dets(*a, k + ".detectors");
                if (kind == LOGIC_COINC && L.DETS.size() != 2)
                    R.fail(a, k + ".detectors", "expected two detectors");
                if (kind == LOGIC_ADDBACK && L.DETS.size() < 2)
                    R.fail(a, k + ".detectors", "expected two or more detectors");
                if (const toml::node* nn = t.get("name")) L.NAME = R.string(*nn, k + ".name");
            }
            DETCFG.LOG.push_back(L);
        }
    };
    // LOG is grouped by kind in this order, whatever the order in the description: an addback
    // written before a veto still comes after it.
    logic("veto", LOGIC_VETO);
    logic("coincidence", LOGIC_COINC);
    logic("addback", LOGIC_ADDBACK);
    if (DETCFG.DET.empty() && !DETCFG.LOG.empty())
        R.fail(nullptr, P + "detector", "the logic entries need [[" + P + "detector]] entries");
}
