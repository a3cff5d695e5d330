// Radiative stopping powers of the elements: the ESTAR tables (radiative/radiative_<symbol>.csv
// in the folders of the ESTAR search path), interpolated log-log in kinetic energy; for an
// element without a table, the screened Bethe-Heitler value scaled by the ESTAR-to-formula ratio
// of its tabulated neighbours in Z. Mixtures: sums by mass fraction.
#include "datadirs.h"
#include "electron_detail.h"

#include <xraylib/xraylib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>


namespace kiro {

namespace {

// The folders searched for radiative/radiative_<symbol>.csv, first match wins.
std::vector<std::string>& estar_dirs() {
    static std::vector<std::string> d{KIRO_ESTAR_DIR};
    return d;
}

struct Table {
    std::vector<double> lnT, lnS;
    double I = 0;     // mean excitation energy ESTAR used, eV (from the header line)
    std::string path; // where it was read
};

std::string symbol_of(int Z) {
    xrl_error* err = nullptr;
    char* s = AtomicNumberToSymbol(Z, &err);
    if (!s) {
        if (err) xrl_clear_error(&err);
        return "";
    }
    std::string r = s;
    xrlFree(s);
    return r;
}

double atomic_weight_of(int Z) {
    xrl_error* err = nullptr;
    const double a = AtomicWeight(Z, &err);
    if (err) {
        xrl_clear_error(&err);
        throw std::runtime_error("no atomic weight of element Z = " + std::to_string(Z));
    }
    return a;
}

Table read_table(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    Table t;
    t.path = path;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        if (line[0] == '#') {
            const auto k = line.find("I = ");
            if (k != std::string::npos) t.I = std::atof(line.c_str() + k + 4);
            continue;
        }
        double T, S;
        if (std::sscanf(line.c_str(), "%lf,%lf", &T, &S) == 2 && T > 0 && S > 0) {
            t.lnT.push_back(std::log(T));
            t.lnS.push_back(std::log(S));
        }
    }
    if (t.lnT.size() < 2 || t.I <= 0) throw std::runtime_error("malformed ESTAR table " + path);
    for (size_t i = 1; i < t.lnT.size(); ++i)
        if (!(t.lnT[i] > t.lnT[i - 1])) throw std::runtime_error("energies not ascending in " + path);
    return t;
}

// The table of element Z from the first folder of the search path that holds one; nullptr
// when none does. Carbon is also looked for as C_graphite (ESTAR's name of the element).
// Tables read so far, and the tabulated elements; cleared when the search path changes.
std::map<int, std::unique_ptr<Table>>& table_cache() {
    static std::map<int, std::unique_ptr<Table>> c;
    return c;
}
std::vector<int>& tabulated_cache() {
    static std::vector<int> z;
    return z;
}
void path_changed() {
    table_cache().clear();
    tabulated_cache().clear();
}

const Table* find_table(int Z) {
    auto& cache = table_cache();
    auto it = cache.find(Z);
    if (it != cache.end()) return it->second.get();
    std::unique_ptr<Table> found;
    const std::string sym = symbol_of(Z);
    if (!sym.empty()) {
        std::vector<std::string> names{sym};
        if (Z == 6) names.insert(names.begin(), "C_graphite");
        for (const std::string& d : estar_dirs()) {
            for (const std::string& n : names) {
                const std::string path = d + "/radiative/radiative_" + n + ".csv";
                if (std::ifstream(path)) {
                    found = std::make_unique<Table>(read_table(path));
                    break;
                }
            }
            if (found) break;
        }
    }
    return (cache[Z] = std::move(found)).get();
}

// The elements whose tables exist, ascending in Z (Z = 1..99, the range of the data file).
const std::vector<int>& tabulated() {
    std::vector<int>& z = tabulated_cache();
    if (z.empty())
        for (int k = 1; k <= 99; ++k)
            if (find_table(k)) z.push_back(k);
    return z;
}

const Table& hydrogen() {
    const Table* t = find_table(1);
    if (!t) throw std::runtime_error("no ESTAR radiative table of hydrogen in the ESTAR folders");
    return *t;
}

double table_value(const Table& t, double T) {
    const size_t n = t.lnT.size();
    const double x = std::log(T);
    size_t i = 1;
    while (i < n - 1 && t.lnT[i] < x) ++i;
    // Log-log interpolation; outside the table the end values are held.
    double f = (x - t.lnT[i - 1]) / (t.lnT[i] - t.lnT[i - 1]);
    f = std::min(1.0, std::max(0.0, f));
    return std::exp(t.lnS[i - 1] + f * (t.lnS[i] - t.lnS[i - 1]));
}

// Screened Bethe-Heitler radiative stopping power of element Z alone (MeV cm2/g), the shape
// the bremsstrahlung sampler draws.
double formula_element(int Z, double A, double T) {
    Medium e;
    e.name = "Z=" + std::to_string(Z);
    Element x;
    x.Z = Z, x.A = A, x.atoms = 1, x.w = 1;
    e.el.push_back(x);
    return detail::brems_formula_integral(e, T, 0, T, 1);
}

// R(T) = ESTAR / formula of a tabulated element.
double ratio_tabulated(int Z, double T) {
    return table_value(*find_table(Z), T) / formula_element(Z, atomic_weight_of(Z), T);
}

} // namespace

void set_estar_dir(const std::string& dir) {
    estar_dirs() = {dir};
    path_changed();
}
void add_estar_dir(const std::string& dir) {
    estar_dirs().insert(estar_dirs().begin(), dir);
    path_changed();
}
const std::vector<std::string>& estar_search_path() { return estar_dirs(); }
bool has_estar_table(int Z) { return find_table(Z) != nullptr; }
std::vector<int> estar_elements() { return tabulated(); }

namespace detail {

double estar_tmin() { return std::exp(hydrogen().lnT.front()); }
double estar_tmax() { return std::exp(hydrogen().lnT.back()); }

// Element Z without a table of its own (or with it left out, skip = Z): the screened
// Bethe-Heitler value times R(T, Z), R interpolated linearly in Z between the nearest
// tabulated elements below and above (Seltzer and Berger, At. Data Nucl. Data Tables 35 (1986)
// 345, show the scaled cross sections beta^2/Z^2 k dsigma/dk varying smoothly with Z at every
// energy; the ratio to the screened formula does too). Beyond the heaviest tabulated element
// (or below the lightest) R is held at that element's value.
double theory_radiative(int Z, double A, double T, int skip) {
    const std::vector<int>& zs = tabulated();
    int lo = 0, hi = 0;
    for (int z : zs) {
        if (z == skip || z == Z) continue;
        if (z < Z) lo = z;
        if (z > Z && hi == 0) hi = z;
    }
    if (lo == 0 && hi == 0) throw std::runtime_error("no ESTAR radiative table in the ESTAR folders");
    double R;
    if (lo && hi) {
        const double f = double(Z - lo) / (hi - lo);
        R = (1 - f) * ratio_tabulated(lo, T) + f * ratio_tabulated(hi, T);
    } else {
        R = ratio_tabulated(lo ? lo : hi, T);
    }
    return R * formula_element(Z, A, T);
}

double element_radiative(int Z, double A, double T) {
    if (const Table* t = find_table(Z)) return table_value(*t, T);
    // the formula is held at the ends of the tables' range, as the tables are
    const double t = std::min(std::max(T, estar_tmin()), estar_tmax());
    return theory_radiative(Z, A, t, 0);
}

double estar_radiative(const Medium& m, double T) {
    double s = 0;
    for (const El& e : elements(m)) s += e.w * element_radiative(e.Z, e.A, T);
    return s;
}

double estar_element_I(int Z) {
    if (const Table* t = find_table(Z)) return t->I;
    return icru37_element_I(Z);
}

// Mean excitation energies of the elements, eV: ICRU Report 37 (1984), Table 2.8, the values
// ESTAR uses (graphite 78 eV). Z = 1..99. Checked against a source in the project: the 16
// elements with an ESTAR table (the I of each table's header, tests/unit/test_kiro_radiative.cpp).
// The other 83 have no copy of the table in the project to be checked against (the X-ray library
// holds no mean excitation energies); the gaseous elements take gas-phase values (N 82, O 95 and
// Ar 188 eV as ESTAR's headers; Cl 174 eV), while Br's 357 eV is to be read against the report,
// where bromine may be listed as a gas (343 eV) as chlorine is.
double icru37_element_I(int Z) {
    static const double I[100] = {
        0,     19.2,  41.8,  40.0,  63.7,  76.0,  78.0,  82.0,  95.0,  115.0, // 0-9
        137.0, 149.0, 156.0, 166.0, 173.0, 173.0, 180.0, 174.0, 188.0, 190.0, // 10-19
        191.0, 216.0, 233.0, 245.0, 257.0, 272.0, 286.0, 297.0, 311.0, 322.0, // 20-29
        330.0, 334.0, 350.0, 347.0, 348.0, 357.0, 352.0, 363.0, 366.0, 379.0, // 30-39
        393.0, 417.0, 424.0, 428.0, 441.0, 449.0, 470.0, 470.0, 469.0, 488.0, // 40-49
        488.0, 487.0, 485.0, 491.0, 482.0, 488.0, 491.0, 501.0, 523.0, 535.0, // 50-59
        546.0, 560.0, 574.0, 580.0, 591.0, 614.0, 628.0, 650.0, 658.0, 674.0, // 60-69
        684.0, 694.0, 705.0, 718.0, 727.0, 736.0, 746.0, 757.0, 790.0, 790.0, // 70-79
        800.0, 810.0, 823.0, 823.0, 830.0, 825.0, 794.0, 827.0, 826.0, 841.0, // 80-89
        847.0, 878.0, 890.0, 902.0, 921.0, 934.0, 939.0, 952.0, 966.0, 980.0}; // 90-99
    if (Z < 1 || Z > 99) throw std::runtime_error("no mean excitation energy of element Z = " + std::to_string(Z));
    return I[Z];
}

} // namespace detail

// Leave-one-out accuracy of the theory path: each tabulated element in turn computed as if it
// had no table, against its own table at the table's energies.
std::vector<RadiativeCheck> radiative_leave_one_out() {
    std::vector<RadiativeCheck> out;
    for (int Z : tabulated()) {
        const Table& t = *find_table(Z);
        const double A = atomic_weight_of(Z);
        RadiativeCheck c{Z, 0, 0, 0, 0, 0};
        // a tabulated neighbour one unit of Z away, whose ratio held gives the error of holding
        // R beyond the heaviest tabulated element, one unit on
        const int nb = find_table(Z - 1) ? Z - 1 : find_table(Z + 1) ? Z + 1 : 0;
        c.hold_from = nb;
        double s2 = 0;
        for (size_t i = 0; i < t.lnT.size(); ++i) {
            const double T = std::exp(t.lnT[i]), S = std::exp(t.lnS[i]);
            const double err = detail::theory_radiative(Z, A, T, Z) / S - 1;
            s2 += err * err;
            if (std::fabs(err) > std::fabs(c.max_err)) c.max_err = err, c.at_T = T;
            if (nb) {
                const double h = ratio_tabulated(nb, T) * formula_element(Z, A, T) / S - 1;
                if (std::fabs(h) > std::fabs(c.hold_err)) c.hold_err = h;
            }
        }
        c.rms = std::sqrt(s2 / t.lnT.size());
        out.push_back(c);
    }
    return out;
}

} // namespace kiro
