// Named materials and the material cache (see matlib.h).
#include "matlib.h"

#include "datadirs.h"
#include "medfile.h"
#include "tables.h"
#include "writer.h"

#include <xraylib/xraylib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

#ifndef KIRO_SOURCE_HASH
#define KIRO_SOURCE_HASH "unknown"
#endif

namespace kiro {

namespace {

namespace fs = std::filesystem;

// 64-bit FNV-1a: detects a damaged or cut entry and names entries; not a defence against a
// hostile writer of the cache folder (whoever can write there can write any data file).
struct Fnv {
    uint64_t h = 1469598103934665603ull;
    // Successive calls chain, so the result depends only on the joined bytes and not on where one
    // call ends; a caller that must tell fields apart puts its own separators in. The bytes are
    // taken as unsigned because a negative char would spread its sign over the upper bits of h.
    void add(const std::string& s) {
        for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    }
    std::string hex() const {
        char b[17];
        std::snprintf(b, sizeof b, "%016" PRIx64, h);
        return b;
    }
};

// A file that cannot be opened gives the same empty string as an empty file. valid_body then finds
// no line end and reports no entry.
std::string read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::string();
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

const char* HEAD = " MATERIAL CACHE ENTRY KEY ";

// The content after the entry record when the record matches it and KEY, else nothing.
std::optional<std::string> valid_body(const std::string& path, const std::string& key) {
    const std::string all = read_whole(path);
    const size_t nl = all.find('\n');
    if (nl == std::string::npos) return std::nullopt;
    char k[32] = {0}, h[32] = {0};
    unsigned long long n = 0;
    const std::string first = all.substr(0, nl);
    if (first.compare(0, std::strlen(HEAD), HEAD) != 0) return std::nullopt;
    // The widths of 31 leave room for the terminator in the 32-byte buffers, and all three fields
    // must be read for the record to count.
    if (std::sscanf(first.c_str() + std::strlen(HEAD), "%31s BODY %llu %31s", k, &n, h) != 3) return std::nullopt;
    std::string body = all.substr(nl + 1);
    Fnv f;
    f.add(body);
    // The key catches an entry stored under another medium's name, the size a cut body, and the
    // checksum altered bytes.
    if (key != k || body.size() != n || f.hex() != h) return std::nullopt;
    return body;
}

// Writes the entry record and BODY to PATH under a temporary name, then renames it.
void write_entry(const std::string& path, const std::string& key, const std::string& body) {
    Fnv f;
    f.add(body);
    const std::string text = HEAD + key + " BODY " + std::to_string(body.size()) + " " + f.hex() + "\n" + body;
    // The process number keeps two processes that make the same entry from writing into one
    // temporary file. It lies in the same folder as PATH, so the rename replaces the entry in one
    // step and a reader meets the old content or the whole new one.
    const std::string tmp = path + ".tmp-" + std::to_string(::getpid());
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + tmp + ": " + std::strerror(errno));
    size_t done = 0;
    while (done < text.size()) {
        // write may take only part of the text, so the loop goes on from done; an interrupted call
        // is simply repeated.
        const ssize_t w = ::write(fd, text.data() + done, text.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            // Saved first, because close and unlink may overwrite errno.
            const std::string why = std::strerror(errno);
            ::close(fd);
            ::unlink(tmp.c_str());
            throw std::runtime_error("cannot write " + tmp + ": " + why);
        }
        done += size_t(w);
    }
    // The data are forced to disk before the rename; in the other order a crash could leave the
    // final name on a file without its content.
    if (::fsync(fd) != 0 || ::close(fd) != 0 || std::rename(tmp.c_str(), path.c_str()) != 0) {
        const std::string why = std::strerror(errno);
        ::unlink(tmp.c_str());
        throw std::runtime_error("cannot complete " + path + ": " + why);
    }
}

// 17 significant digits identify a double exactly, so two values that differ in their last bit
// give different keys.
std::string num(double v) {
    char b[40];
    std::snprintf(b, sizeof b, "%.17g", v);
    return b;
}

// What a section depends on besides the medium: the data tables and the program.
std::string data_identity(const Medium& m) {
    std::string id = std::string("kiro sources ") + KIRO_SOURCE_HASH + "; xraylib " + std::to_string(XRAYLIB_MAJOR) +
                     "." + std::to_string(XRAYLIB_MINOR) + "\n";
    for (const Element& e : m.el) {
        char f[16];
        std::snprintf(f, sizeof f, "MDATX3.%03d", e.Z);
        id += f;
        // This must be the folder that cached_section hands to build_medium, or the key would
        // describe other tables than those used.
        id += read_whole(std::string(KIRO_XCOM_DIR) + "/" + f);
    }
    std::error_code ec;
    std::vector<std::string> tabs;
    // With the error code, a folder that cannot be listed gives an empty loop instead of an
    // exception.
    for (const auto& de : fs::directory_iterator(std::string(KIRO_ESTAR_DIR) + "/radiative", ec))
        tabs.push_back(de.path().string());
    // Directory order is unspecified; without the sort the same tables could give different keys.
    std::sort(tabs.begin(), tabs.end());
    for (const std::string& t : tabs) id += fs::path(t).filename().string() + read_whole(t);
    return id;
}

// Everything that may change the section has to enter here, or an old entry would be returned for
// a changed medium. The name counts too, so one composition under two names makes two entries, and
// so does the order of the elements. The source text is left out.
std::string medium_key(const Medium& m) {
    std::string d = "medium " + m.name + "\nrho " + num(m.rho) + "\n";
    for (const Element& e : m.el) d += "el " + std::to_string(e.Z) + " " + num(e.A) + " " + num(e.atoms) + " " + num(e.w) + "\n";
    d += "limits " + num(m.AE) + " " + num(m.AP) + " " + num(m.UE) + " " + num(m.UP) + "\nrayleigh " +
         std::to_string(m.rayleigh) + "\niev " + num(m.I_eV) + "\n";
    Fnv f;
    f.add(d);
    f.add(data_identity(m));
    return f.hex();
}

std::string trim_right(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.pop_back();
    return s;
}

} // namespace

// The order matters: when both files hold a medium of the same name, library() keeps the one from
// the first.
std::vector<std::string> library_files() {
    return {std::string(KIRO_DATA_DIR) + "/materials.txt", std::string(KIRO_DATA_DIR) + "/media.txt"};
}

namespace {
const std::vector<Medium>& library() {
    // Read once, at the first use; later changes to the files are not seen by a running process.
    // If reading throws, the next call tries again.
    static const std::vector<Medium> all = [] {
        std::vector<Medium> v;
        for (const std::string& f : library_files())
            for (Medium& m : read_media(f)) {
                bool seen = false;
                for (const Medium& o : v) seen = seen || o.name == m.name;
                if (!seen) v.push_back(m);
            }
        return v;
    }();
    return all;
}
} // namespace

std::optional<Medium> library_medium(const std::string& name) {
    for (const Medium& m : library())
        if (m.name == name) return m;
    return std::nullopt;
}

std::vector<std::string> library_names() {
    std::vector<std::string> n;
    for (const Medium& m : library()) n.push_back(m.name);
    return n;
}

std::string cache_dir() {
    std::string d;
    // An empty variable counts as unset and the next one is tried.
    if (const char* c = std::getenv("SHOWER_MATERIAL_CACHE"); c && *c) d = c;
    else if (const char* x = std::getenv("XDG_CACHE_HOME"); x && *x) d = std::string(x) + "/showersim/media";
    else if (const char* h = std::getenv("HOME"); h && *h) d = std::string(h) + "/.cache/showersim/media";
    else throw std::runtime_error("no material cache folder: set SHOWER_MATERIAL_CACHE (or HOME)");
    std::error_code ec;
    fs::create_directories(d, ec);
    if (!fs::is_directory(d)) throw std::runtime_error("cannot create the material cache folder " + d + ": " + ec.message());
    return d;
}

Medium composed_medium(const std::string& name, const std::vector<std::pair<int, double>>& parts, bool mass,
                       double rho, const std::string& source, const std::vector<double>& weights) {
    // Throws at every call, so the code after each check may rely on the condition it tested.
    auto bad = [&](const std::string& what) { throw std::runtime_error("medium " + name + ": " + what); };
    // 24 characters is the width of the name field that data_file_media reads back.
    if (name.empty() || name.size() > 24) bad("a name of 1 to 24 characters is needed");
    for (char c : name)
        if (c < 33 || c > 126) bad("the name holds a blank or a non-printing character");
    // Written as !(rho > 0) so that NaN is refused as well.
    if (!(rho > 0) || !std::isfinite(rho)) bad("density " + num(rho) + " g/cm3 is not a positive number");
    if (parts.empty() || parts.size() > 50) bad("1 to 50 elements are needed");
    double sum = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        const auto& [z, v] = parts[i];
        if (z < 1 || z > 99) bad("element Z = " + std::to_string(z) + " outside 1..99 (the data file's Z field)");
        if (!(v > 0) || !std::isfinite(v)) bad("element Z = " + std::to_string(z) + " has amount " + num(v) + ", not positive");
        if (!mass && !(v >= 1e-9 && v <= 1e9)) bad("atom count " + num(v) + " outside 1E-9 to 1E9");
        for (size_t j = 0; j < i; ++j)
            if (parts[j].first == z) bad("element Z = " + std::to_string(z) + " given twice");
        sum += v;
    }
    Medium m;
    m.name = name;
    m.source = source;
    if (mass) {
        if (std::fabs(sum - 1) > 1e-3) bad("mass fractions sum to " + num(sum) + ", not 1");
        std::vector<std::pair<int, double>> w = parts;
        // Takes out the rounding that the tolerance lets through: fractions 0.112 and 0.8885 sum
        // to 1.0005 and are each divided by it.
        for (auto& p : w) p.second /= sum;
        set_mass(m, w);
    } else {
        set_atoms(m, parts);
    }
    // Comes after set_mass or set_atoms because it replaces the weights in m.el, and it relies on
    // m.el keeping the order of parts. A weight of 0 leaves the element's A as it is.
    if (!weights.empty()) {
        if (weights.size() != parts.size()) bad("one atomic weight a part is needed");
        for (size_t i = 0; i < weights.size(); ++i) {
            if (!std::isfinite(weights[i]) || weights[i] < 0 || weights[i] > 1000)
                bad("element Z = " + std::to_string(parts[i].first) + " has atomic weight " + num(weights[i]) +
                    ", not 0 to 1000 g/mol");
            if (weights[i] > 0) m.el[i].A = weights[i];
        }
        // The mass fractions (or the relative numbers of atoms) again, with these weights.
        double s = 0;
        // The sum must be complete before any element is changed. By mass, w = 0.2 and 0.8 with A
        // = 2 and 16 give w/A = 0.1 and 0.05, s = 0.15, atoms 2/3 and 1/3. By atoms, 2 of A = 1
        // and 1 of A = 16 give s = 18 and w = 0.111 and 0.889.
        for (Element& e : m.el) s += mass ? e.w / e.A : e.atoms * e.A;
        for (Element& e : m.el) {
            if (mass) e.atoms = e.w / e.A / s;
            else e.w = e.atoms * e.A / s;
        }
    }
    m.rho = rho;
    // These limits are part of medium_key, so changing them makes new entries and leaves the old
    // ones unused.
    m.AE = 0.512, m.AP = 0.001, m.UE = 21.0, m.UP = 21.0;
    m.rayleigh = true;
    return m;
}

std::string cached_section(const Medium& given) {
    Medium m = given;
    m.rho = file_density(m.rho); // as kiro makes every table: with the density the file holds
    // Taken after the rounding, so densities that the file holds alike share one entry.
    const std::string key = medium_key(m);
    const std::string path = cache_dir() + "/m-" + key + ".xse";
    // A damaged entry counts as absent and is made again under the same name.
    if (valid_body(path, key)) return path;
    MediumData d = build_medium(m, KIRO_XCOM_DIR);
    check_section(d);
    const std::string tmp = path + ".body-" + std::to_string(::getpid());
    write_data_file(tmp, " CROSS-SECTION DATA WRITTEN BY KIRO FOR THE MATERIAL CACHE, 1 MEDIUM", {d});
    const std::string body = read_whole(tmp);
    ::unlink(tmp.c_str());
    write_entry(path, key, body);
    if (!valid_body(path, key)) throw std::runtime_error("the material cache entry " + path + " does not read back");
    return path;
}

// The name is the 24 columns after the 8 characters of the tag, without its padding. A file that
// cannot be opened gives an empty list.
std::vector<std::string> data_file_media(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> names;
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, 8, " MEDIUM=") == 0) names.push_back(trim_right(line.substr(8, 24)));
    return names;
}

std::string data_with_media(const std::string& base, const std::vector<std::string>& names,
                            std::vector<std::string>* made) {
    return data_with_media(base, names, {}, made);
}

std::string data_with_media(const std::string& base, const std::vector<std::string>& names,
                            const std::vector<Medium>& composed, std::vector<std::string>* made) {
    const std::vector<std::string> have = data_file_media(base);
    std::vector<std::string> faults, added, entries;
    for (const std::string& n : names) {
        bool found = false;
        // A name already in the data file, or repeated in names, is passed over. Otherwise a
        // composed medium goes before a library medium of the same name.
        for (const std::string& h : have) found = found || h == n;
        for (const std::string& a : added) found = found || a == n;
        if (found) continue;
        std::optional<Medium> m;
        for (const Medium& c : composed)
            if (!m && c.name == n) m = c;
        if (!m) m = library_medium(n);
        if (!m) {
            faults.push_back("medium " + n + ": not in the data file " + base + " nor in the material library (" +
                             library_files()[0] + ")");
            continue;
        }
        try {
            entries.push_back(cached_section(*m));
            added.push_back(n);
        } catch (const std::exception& e) {
            // Collected instead of thrown at once, so that one message names every medium that
            // failed. Entries already made stay in the cache for the next run.
            faults.push_back("medium " + n + ": cannot be made: " + e.what());
        }
    }
    if (!faults.empty()) {
        std::string all = faults[0];
        for (size_t k = 1; k < faults.size(); ++k) all += "\n" + faults[k];
        throw std::runtime_error(all);
    }
    // Set before the early return, so the caller gets an empty list when nothing had to be added.
    if (made) *made = added;
    if (added.empty()) return base;
    // The run file: the run's data file first (its sections win), then the entries' sections.
    const std::string base_text = read_whole(base);
    Fnv f;
    f.add(base_text);
    std::vector<std::string> bodies;
    for (size_t i = 0; i < entries.size(); ++i) {
        // The file is named m-KEY.xse; the stem without its first two characters is the key.
        const std::string key = fs::path(entries[i]).stem().string().substr(2);
        std::optional<std::string> b = valid_body(entries[i], key);
        if (!b) throw std::runtime_error("the material cache entry " + entries[i] + " changed while it was read");
        // The key stands for the entry's content here. The order of the entries counts, as it does
        // in the file.
        f.add(key);
        bodies.push_back(*b);
    }
    const std::string key = f.hex();
    const std::string path = cache_dir() + "/run-" + key + ".xse";
    if (valid_body(path, key)) return path;
    std::string body = base_text;
    // Without it the first line of the next section would run on from the last line of the data
    // file.
    if (!body.empty() && body.back() != '\n') body += '\n';
    for (const std::string& b : bodies) body += b;
    write_entry(path, key, body);
    if (!valid_body(path, key)) throw std::runtime_error("the material cache file " + path + " does not read back");
    return path;
}

} // namespace kiro
