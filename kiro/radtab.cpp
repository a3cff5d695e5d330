// The ESTAR radiative stopping powers of the elements (data/estar/radiative/), read once
// per element, interpolated log-log in kinetic energy, summed by mass fraction.
#include "electron_detail.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#ifndef KIRO_ESTAR_DIR
#define KIRO_ESTAR_DIR "data/estar"
#endif

namespace kiro {

namespace {

std::string& estar_dir_ref() {
    static std::string d = KIRO_ESTAR_DIR;
    return d;
}

struct Table {
    std::vector<double> lnT, lnS;
    double I = 0; // mean excitation energy ESTAR used, eV (from the header line)
};

// File names of the elements of the built-in media in data/estar/radiative/.
const char* file_of(int Z) {
    switch (Z) {
    case 1: return "H";
    case 6: return "C_graphite";
    case 7: return "N";
    case 8: return "O";
    case 11: return "Na";
    case 13: return "Al";
    case 14: return "Si";
    case 18: return "Ar";
    case 26: return "Fe";
    case 29: return "Cu";
    case 30: return "Zn";
    case 32: return "Ge";
    case 48: return "Cd";
    case 52: return "Te";
    case 53: return "I";
    case 82: return "Pb";
    default: return nullptr;
    }
}

const Table& table(int Z) {
    static std::map<int, Table> cache;
    auto it = cache.find(Z);
    if (it != cache.end()) return it->second;
    const char* f = file_of(Z);
    if (!f)
        throw std::runtime_error("no ESTAR radiative stopping power for element Z = " +
                                 std::to_string(Z) + " in " + estar_dir_ref() + "/radiative");
    const std::string path = estar_dir_ref() + "/radiative/radiative_" + f + ".csv";
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    Table t;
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
    return cache.emplace(Z, std::move(t)).first->second;
}

} // namespace

void set_estar_dir(const std::string& dir) { estar_dir_ref() = dir; }

namespace detail {

double estar_tmin() { return std::exp(table(1).lnT.front()); }
double estar_tmax() { return std::exp(table(1).lnT.back()); }

double estar_radiative(const Medium& m, double T) {
    double s = 0;
    for (const El& e : elements(m)) {
        const Table& t = table(e.Z);
        const size_t n = t.lnT.size();
        const double x = std::log(T);
        size_t i = 1;
        while (i < n - 1 && t.lnT[i] < x) ++i;
        // Log-log interpolation; outside the table the end values are held.
        double f = (x - t.lnT[i - 1]) / (t.lnT[i] - t.lnT[i - 1]);
        f = std::min(1.0, std::max(0.0, f));
        s += e.w * std::exp(t.lnS[i - 1] + f * (t.lnS[i] - t.lnS[i - 1]));
    }
    return s;
}

double estar_element_I(int Z) { return table(Z).I; }

} // namespace detail
} // namespace kiro
