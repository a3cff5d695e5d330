// Reading the NIST XCOM element files and interpolating their cross sections log-log.
#include "xcom.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>

namespace kiro {

namespace {
// Avogadro constant, 1/mol (CODATA 2018, exact): barn/atom -> cm2/g is 1E-24 * N_A / A.
constexpr double N_A = 6.02214076e23;
} // namespace

XcomElement::XcomElement(const std::string& dir, int Z) : Z_(Z) {
    char name[32];
    std::snprintf(name, sizeof name, "/MDATX3.%03d", Z);
    const std::string path = dir + name;
    std::ifstream in(path);
    auto fail = [&](const char* what) { throw std::runtime_error(path + ": " + what); };
    if (!in) fail("cannot be opened");
    int z = 0, nedge = 0, n = 0;
    if (!(in >> z >> A_ >> nedge >> n) || z != Z || n < 2 || nedge < 0) fail("bad header");
    std::vector<int> idx(nedge);
    for (auto& i : idx)
        if (!(in >> i) || i < 2 || i > n) fail("bad edge indices");
    edge_label_.resize(nedge);
    for (auto& l : edge_label_)
        if (!(in >> l)) fail("bad edge labels");
    edge_e_.resize(nedge);
    for (auto& e : edge_e_) {
        if (!(in >> e)) fail("bad edge energies");
        e *= 1e-6; // eV -> MeV
    }
    e_.resize(n);
    for (auto& e : e_) {
        if (!(in >> e)) fail("bad energies");
        e *= 1e-6;
    }
    const double f = 1e-24 * N_A / A_;
    for (int p = 0; p < 5; ++p) {
        s_[p].resize(n);
        for (auto& s : s_[p]) {
            if (!(in >> s)) fail("bad cross sections");
            s *= f;
        }
    }
    for (int i = 1; i < n; ++i)
        if (!(e_[i] >= e_[i - 1])) fail("energies not ascending");
    for (int i : idx) edge_idx_.push_back(i - 1); // 0-based index of the point just above
}

double XcomElement::k_edge() const {
    for (size_t i = 0; i < edge_label_.size(); ++i)
        if (edge_label_[i] == "K") return edge_e_[i];
    return 0;
}

double XcomElement::sigma(Process p, double E, int side) const {
    const std::vector<double>& s = s_[int(p)];
    const int n = int(e_.size());
    // Segment [i, i+1] holding E. A repeated energy (an edge, listed just below and just
    // above, 0.1 eV apart) splits the list into edge-free pieces: interpolation never
    // crosses one.
    int i;
    if (E <= e_[0]) {
        i = 0; // below 1 keV: extrapolate the first segment
    } else if (E >= e_[n - 1]) {
        i = n - 2;
    } else {
        int lo = 0, hi = n - 1;
        while (hi - lo > 1) {
            int mid = (lo + hi) / 2;
            (e_[mid] <= E ? lo : hi) = mid;
        }
        i = lo;
    }
    // An energy at an edge (from the point just below to the point just above it, 0.1 eV
    // apart, within 1E-5): the side asked for. Elsewhere the segment holding E, which never
    // crosses an edge except across those 0.1 eV.
    if (side != 0) {
        for (int ja : edge_idx_) {
            const int jb = ja - 1;
            if (E >= e_[jb] * (1 - 1e-5) && E <= e_[ja] * (1 + 1e-5)) return side > 0 ? s[ja] : s[jb];
        }
    }
    const double e0 = e_[i], e1 = e_[i + 1], s0 = s[i], s1 = s[i + 1];
    if (s0 > 0 && s1 > 0) return std::exp(std::log(s0) + std::log(s1 / s0) * std::log(E / e0) / std::log(e1 / e0));
    // pair production at its threshold (a zero end): linear in E, zero below the threshold
    if (s0 <= 0 && s1 <= 0) return 0;
    const double v = s0 + (s1 - s0) * (E - e0) / (e1 - e0);
    return v > 0 ? v : 0;
}

double XcomMixture::sigma(Process p, double E, int side) const {
    double s = 0;
    for (size_t i = 0; i < el.size(); ++i) s += w[i] * el[i]->sigma(p, E, side);
    return s;
}

double XcomMixture::nocoh(double E, int side) const {
    return sigma(Process::Incoherent, E, side) + sigma(Process::Photo, E, side) +
           sigma(Process::PairNuclear, E, side) + sigma(Process::PairElectron, E, side);
}

std::vector<double> XcomMixture::edges() const {
    std::vector<double> e;
    for (auto* x : el) e.insert(e.end(), x->edges().begin(), x->edges().end());
    return e;
}

const XcomElement& xcom_element(const std::string& dirs, int Z) {
    static std::map<int, std::unique_ptr<XcomElement>> cache;
    auto& p = cache[Z];
    if (p) return *p;
    // dirs: one folder, or several separated by ':', searched in order for MDATX3.zzz
    char name[32];
    std::snprintf(name, sizeof name, "MDATX3.%03d", Z);
    std::vector<std::string> list;
    for (size_t a = 0;;) {
        const size_t b = dirs.find(':', a);
        list.push_back(dirs.substr(a, b == std::string::npos ? std::string::npos : b - a));
        if (b == std::string::npos) break;
        a = b + 1;
    }
    for (const std::string& d : list)
        if (!d.empty() && std::ifstream(d + "/" + name)) return *(p = std::make_unique<XcomElement>(d, Z));
    std::string where;
    for (const std::string& d : list) where += (where.empty() ? "" : ", ") + d;
    throw std::runtime_error("no XCOM table " + std::string(name) + " of element Z = " + std::to_string(Z) +
                             " in " + where + " (add a folder holding it with --xcom DIR)");
}

} // namespace kiro
