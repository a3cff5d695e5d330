// The typed readers of a run description's keys, each stopping the run with one message that
// names the file, the line and the key.
#include "driver/run/rdkeys.h"

#include "driver/run/runsetup.h"
#include "io/fio.h"

#include <cctype>
#include <cmath>
#include <cstdio>

// Reads toml++ nodes into plain values with strict types, and turns a mismatch into one message
// and exit status 1. The readers take the context, the node and the full key, and hand both to
// fail, which adds the line when the node has one. Since fail does not return, the readers need no
// error value and their callers can use the result unchecked. Values accepted by a program's own
// part then go through set into the parameter array.
[[noreturn]] void Rdctx::fail(const toml::node* at, const std::string& key, const std::string& what) const {
    std::string where = file;
    if (at != nullptr && at->source().begin.line > 0) where += ":" + std::to_string(at->source().begin.line);
    std::fprintf(stderr, "%s: %s: %s: %s\n", prog.c_str(), where.c_str(), key.c_str(), what.c_str());
    fio::leave(1);
}

std::string Rdctx::label(const toml::node* at, const std::string& key) const {
    std::string where = file;
    if (at != nullptr && at->source().begin.line > 0) where += ":" + std::to_string(at->source().begin.line);
    return where + ": " + key;
}

// POS indexes P and PARKEY directly, with no range check, so the caller must keep it within both.
// Setting a position again replaces its value and key, while given still holds it once.
void Rdctx::set(int pos, double v, const std::string& key) {
    P[pos] = v;
    PARKEY[pos] = "RUN DESCRIPTION KEY " + key;
    given.insert(pos);
}

namespace rdk {

std::string type_name(const toml::node& n) {
    switch (n.type()) {
    case toml::node_type::string: return "a string";
    case toml::node_type::integer: return "an integer";
    case toml::node_type::floating_point: return "a number";
    case toml::node_type::boolean: return "a boolean";
    case toml::node_type::array: return "an array";
    case toml::node_type::table: return "a table";
    default: return "a date or time";
    }
}

// The section NAME of the document: a table, required.
const toml::table& section(const Rdctx& T, const toml::table& doc, const char* name) {
    // A missing section has no node, so its message carries the file without a line.
    const toml::node* n = doc.get(name);
    if (n == nullptr) T.fail(nullptr, std::string("[") + name + "]", "missing section");
    if (!n->is_table()) T.fail(n, name, "expected a section (table), found " + type_name(*n));
    return *n->as_table();
}

// Every key of TB must be one of ALLOWED.
void only_keys(const Rdctx& T, const toml::table& tb, const std::string& sec, const std::vector<const char*>& allowed) {
    // A toml++ table iterates in key order, so with several unknown keys the message names the
    // first by name, not the first in the file.
    for (const auto& [k, v] : tb) {
        bool ok = false;
        for (const char* a : allowed) ok = ok || k.str() == a;
        if (!ok) {
            std::string list;
            for (const char* a : allowed) list += std::string(list.empty() ? "" : ", ") + a;
            // With an empty SEC the key stands alone, without a leading dot.
            const std::string key = (sec.empty() ? "" : sec + ".") + std::string(k.str());
            T.fail(&v, key, "unknown key (allowed " + (sec.empty() ? std::string("at the top level") : "in [" + sec + "]") + ": " + list + ")");
        }
    }
}

double number(const Rdctx& T, const toml::node& n, const std::string& key) {
    // Integers are accepted where a number is wanted, so 5 and 5.0 read alike. Beyond 2^53 the
    // conversion to double can round.
    if (auto i = n.as_integer()) return static_cast<double>(i->get());
    if (auto f = n.as_floating_point()) {
        // TOML has nan and inf; no setting of a run takes them.
        if (!std::isfinite(f->get())) T.fail(&n, key, "expected a finite number, found " + std::string(std::isnan(f->get()) ? "nan" : "an infinity"));
        return f->get();
    }
    T.fail(&n, key, "expected a number, found " + type_name(n));
}

const toml::node* find(const toml::table& tb, const char* key) { return tb.get(key); }

double need_number(const Rdctx& T, const toml::table& tb, const std::string& sec, const char* key) {
    const toml::node* n = find(tb, key);
    if (n == nullptr) T.fail(nullptr, sec + "." + key, "missing key");
    return number(T, *n, sec + "." + key);
}

std::string string_of(const Rdctx& T, const toml::node& n, const std::string& key) {
    if (auto s = n.as_string()) return s->get();
    T.fail(&n, key, "expected a string, found " + type_name(n));
}

std::string upper(std::string s) {
    // toupper is undefined for negative values, which a plain char can hold for bytes above 127.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// N numbers: an array of exactly N, or one number for all N.
std::vector<double> numbers(const Rdctx& T, const toml::table& tb, const std::string& sec, const char* key, size_t N) {
    const std::string k = sec + "." + key;
    const toml::node* n = find(tb, key);
    if (n == nullptr) T.fail(nullptr, k, "missing key");
    // One number serves all: with N = 3, the value 2 gives {2, 2, 2}.
    if (!n->is_array()) return std::vector<double>(N, number(T, *n, k));
    const toml::array& a = *n->as_array();
    if (a.size() != N)
        T.fail(n, k, "expected " + std::to_string(N) + " numbers (or one for all), found " + std::to_string(a.size()));
    std::vector<double> v;
    // Elements are named from 1 in messages, so a bad a[0] is reported as KEY[1].
    for (size_t i = 0; i < N; ++i) v.push_back(number(T, a[i], k + "[" + std::to_string(i + 1) + "]"));
    return v;
}

bool boolean(const Rdctx& T, const toml::node& n, const std::string& key) {
    if (auto b = n.as_boolean()) return b->get();
    T.fail(&n, key, "expected true or false, found " + type_name(n));
}

// One name or an array of names.
std::vector<std::string> names(const Rdctx& T, const toml::node& n, const std::string& key) {
    // A lone name becomes a list of one. An empty array passes here and gives an empty list, so a
    // caller that needs a name must check for it.
    if (!n.is_array()) return {string_of(T, n, key)};
    std::vector<std::string> v;
    const toml::array& a = *n.as_array();
    for (size_t i = 0; i < a.size(); ++i) v.push_back(string_of(T, a[i], key + "[" + std::to_string(i + 1) + "]"));
    return v;
}

} // namespace rdk
