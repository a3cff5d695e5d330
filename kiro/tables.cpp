// Building the tables of one medium: grids, interval fits and their constraints, the
// Rayleigh table and the binding energy.
#include "tables.h"
#include "medfile.h"

#include <xraylib/xraylib.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <stdexcept>

namespace kiro {

namespace {

// One unit in the sixth significant digit of v (0 for v = 0).
double ulp6(double v) { return v == 0 ? 0 : std::pow(10.0, std::floor(std::log10(std::fabs(v))) - 5); }

// Makes the line's kernel values at both ends of [lo, hi] lie within [lower, upper] (per
// end), moving an end that is outside to the bound and keeping the other, then nudging the
// intercept by units of its last digit against what the rounding left. Each end is tried
// at its single-precision value and the two neighbouring ones, since the kernel's ln E and
// locator may land on either side of a boundary by one rounding.
void fix_line(Line& l, double lo, double hi, const double lower[2], const double upper[2]) {
    const double xs[2] = {lo, hi};
    auto range = [&](const Line& ln, int k, double& vmin, double& vmax) {
        const float x = float(xs[k]);
        const float d1 = std::nextafter(x, -INFINITY), u1 = std::nextafter(x, INFINITY);
        const float xn[5] = {std::nextafter(d1, -INFINITY), d1, x, u1, std::nextafter(u1, INFINITY)};
        vmin = 1e300, vmax = -1e300;
        for (float xx : xn) {
            const double v = kernel_value(ln.Q0, ln.Q1, xx);
            vmin = std::min(vmin, v), vmax = std::max(vmax, v);
        }
    };
    double t[2];
    bool moved = false;
    for (int k = 0; k < 2; ++k) {
        double vmin, vmax;
        range(l, k, vmin, vmax);
        t[k] = kernel_value(l.Q0, l.Q1, xs[k]);
        if (vmin < lower[k]) t[k] = lower[k], moved = true;
        if (vmax > upper[k]) t[k] = upper[k], moved = true;
    }
    if (!moved) return;
    const double xlo = float(lo), xhi = float(hi);
    l.Q1 = e145((t[1] - t[0]) / (xhi - xlo));
    l.Q0 = e145(0.5 * (t[0] + t[1]) - l.Q1 * 0.5 * (xlo + xhi));
    // then shift the intercept by what the worst neighbouring point still misses, rounded
    // away from the bound to the file's six digits
    for (int it = 0; it < 20; ++it) {
        double need = 0;
        for (int k = 0; k < 2; ++k) {
            double vmin, vmax;
            range(l, k, vmin, vmax);
            if (vmin < lower[k]) need = std::max(need, lower[k] - vmin);
            else if (vmax > upper[k] && need <= 0) need = std::min(need, upper[k] - vmax);
        }
        if (need == 0) return;
        const double want = l.Q0 + need;
        double q = e145(want);
        double u = ulp6(want);
        if (u == 0) u = 1e-30;
        while (need > 0 ? q < want : q > want) q = e145(q + (need > 0 ? u : -u));
        if (q == l.Q0) q = e145(q + (need > 0 ? u : -u));
        l.Q0 = q;
    }
    char buf[200];
    std::snprintf(buf, sizeof buf, "a fitted line (%.5e, %.5e) on [%.6g, %.6g] cannot be kept within [%g, %g] [%g, %g]",
                  l.Q0, l.Q1, lo, hi, lower[0], upper[0], lower[1], upper[1]);
    throw std::runtime_error(buf);
}

// Whether some x of `marks` lies strictly inside [a, b] (by more than 1E-6 in ln E).
bool holds(const std::vector<double>& marks, double a, double b) {
    for (double x : marks)
        if (x > a + 1e-6 && x < b - 1e-6) return true;
    return false;
}

constexpr int NODES = 17; // fitting points per interval
constexpr int PROBES = 24; // judging points per interval

// Error of the fitted line of table t in interval j at x against the value f.
void judge(Table& t, int j, double x, double f, double floor) {
    const double v = kernel_value(t.line[j].Q0, t.line[j].Q1, x);
    const double e = std::fabs(v - f) / std::max(std::fabs(f), floor);
    if (e > t.max_err) t.max_err = e, t.at_x = x;
    t.err[j] = std::max(t.err[j], e);
}

void build_photon(MediumData& d, const std::string& dir) {
    const Medium& m = d.m;
    // XCOM, mixtures by mass fraction
    int zmax = 0;
    for (auto& e : m.el) {
        d.xcom.el.push_back(&xcom_element(dir, e.Z));
        d.xcom.w.push_back(e.w);
        zmax = std::max(zmax, e.Z);
    }
    const double xa = std::log(m.AP), xb = std::log(m.UP);
    // K edges inside the photon range, heaviest element first
    std::vector<std::pair<int, double>> kx;
    for (auto* x : d.xcom.el)
        if (x->k_edge() > m.AP && x->k_edge() < m.UP) kx.push_back({x->Z(), std::log(x->k_edge())});
    std::sort(kx.begin(), kx.end(), [](auto& a, auto& b) { return a.first > b.first; });
    if (!kx.empty() && kx[0].first != zmax) kx.clear(); // only the heaviest element's edge counts
    // Spacing: the range with margins of a quarter interval in MGE_MAX intervals, and, where
    // the next heaviest element's K edge also lies in range and a whole number of intervals
    // fits between the two edges without exceeding MGE_MAX, that spacing (CdTe and CZT:
    // ln(K(Te)/K(Cd))/3 puts both on boundaries).
    double delta = (xb - xa) / (MGE_MAX - 1.5);
    auto count = [&](double dl, double& x_lo) {
        if (kx.empty()) {
            x_lo = xa - 0.5 * dl;
        } else {
            const int jk = int(std::ceil((kx[0].second - (xa - 0.25 * dl)) / dl));
            x_lo = kx[0].second - jk * dl;
        }
        return int(std::ceil((xb + 0.25 * dl - x_lo) / dl));
    };
    double x_lo;
    if (kx.size() >= 2) {
        const double gap = kx[0].second - kx[1].second;
        const int k = int(std::floor(gap / delta));
        if (k >= 1 && count(gap / k, x_lo) <= MGE_MAX) delta = gap / k;
    }
    const int n = count(delta, x_lo);
    if (n > MGE_MAX) throw std::runtime_error("medium " + m.name + ": photon grid needs more than 200 intervals");
    d.ge = make_locator(x_lo, delta, n, !kx.empty(), kx.empty() ? 0 : kx[0].second);
    const double ends[2] = {xa, xb};
    for (double x : ends) {
        int L = kernel_index(d.ge, x);
        if (L < 1 || L > n) throw std::runtime_error("medium " + m.name + ": photon locator misses the range");
    }
    // marks: every edge and the pair thresholds (XCOM lists 1.022 and 2.044 MeV)
    std::vector<double> marks;
    for (double e : d.xcom.edges()) marks.push_back(std::log(e));
    marks.push_back(std::log(1.022));
    marks.push_back(std::log(2.044));
    for (double x : marks)
        if (x > d.ge.lo(1) && x < d.ge.hi(n)) d.photon_edges.push_back(x);

    using Q = double (*)(const MediumData&, double, int);
    const Q qs[4] = {q_gmfp, q_gbr1, q_gbr2, q_cohe};
    const char* names[4] = {"GMFP", "GBR1", "GBR2", "COHE"};
    // floors of the relative error: the branching ratios near zero are judged against 1%
    // of their largest value
    const double floors[4] = {0, 1e-2, 1e-2, 0};
    d.gtab.resize(4);
    for (int t = 0; t < 4; ++t) {
        Table& tb = d.gtab[t];
        tb.name = names[t];
        tb.line.assign(n + 1, Line());
        tb.err.assign(n + 1, -1);
        double fmax = 0;
        for (int j = 1; j <= n; ++j) fmax = std::max(fmax, std::fabs(qs[t](d, d.ge.lo(j), 1)));
        const double floor = floors[t] * fmax;
        for (int j = 1; j <= n; ++j) {
            std::vector<double> x = nodes(d.ge.lo(j), d.ge.hi(j), NODES), f(NODES);
            for (int i = 0; i < NODES; ++i) f[i] = qs[t](d, x[i], i == 0 ? 1 : (i == NODES - 1 ? -1 : 0));
            tb.line[j] = fit_line(x, f, floor);
            // positive mean free path, ratios within [0, 1]
            double lower[2] = {0, 0}, upper[2] = {1, 1};
            if (t == 0) lower[0] = lower[1] = 1e-30, upper[0] = upper[1] = 1e30;
            fix_line(tb.line[j], d.ge.lo(j), d.ge.hi(j), lower, upper);
            if (holds(marks, d.ge.lo(j), d.ge.hi(j))) continue;
            tb.err[j] = 0;
            for (int i = 0; i < PROBES; ++i) {
                const double xp = d.ge.lo(j) + (d.ge.hi(j) - d.ge.lo(j)) * (i + 0.5) / PROBES;
                if (xp < xa || xp > xb) continue;
                judge(tb, j, xp, qs[t](d, xp, 0), floor);
            }
        }
    }
    // GBR2 is cumulative: not below GBR1 at either end of an interval
    for (int j = 1; j <= n; ++j) {
        double lower[2], upper[2] = {1, 1};
        lower[0] = kernel_value(d.gtab[1].line[j].Q0, d.gtab[1].line[j].Q1, d.ge.lo(j));
        lower[1] = kernel_value(d.gtab[1].line[j].Q0, d.gtab[1].line[j].Q1, d.ge.hi(j));
        fix_line(d.gtab[2].line[j], d.ge.lo(j), d.ge.hi(j), lower, upper);
    }

    // Binding energy: the K edge of the heaviest element, from the X-ray library, the same
    // compilation as the fluorescence line energies (EdgeEnergy, keV).
    xrl_error* err = nullptr;
    d.ZK = zmax;
    d.EBINDA = EdgeEnergy(zmax, K_SHELL, &err) * 1e-3;
    if (err) {
        xrl_clear_error(&err);
        throw std::runtime_error("medium " + m.name + ": no K edge of Z = " + std::to_string(zmax));
    }

    // Rayleigh table: equal-probability intervals of the distribution of q = x^2 from 0 to
    // (UP/hc)^2. The locator is int(RCO1*r + RCO0) with RCO0 = 1 and RCO1 a little below
    // NGR, so that every r in [0, 1], 1 included, falls in 1..NGR.
    d.rco.n = NGR_RAYL;
    d.rco.A0 = 1;
    d.rco.A1 = e145(NGR_RAYL * (1 - 1e-5));
    if (m.rayleigh) {
        const double a1 = float(d.rco.A1);
        std::vector<double> ps(NGR_RAYL + 1);
        for (int j = 0; j < NGR_RAYL; ++j) ps[j] = j / a1;
        ps[NGR_RAYL] = 1;
        const double qmax = (m.UP / HC_MEV_A) * (m.UP / HC_MEV_A);
        std::vector<double> q = rayleigh_inverse_cdf(m, qmax, ps);
        d.rsct.assign(NGR_RAYL + 1, Line());
        for (int L = 1; L <= NGR_RAYL; ++L) {
            Line& l = d.rsct[L];
            const double s = (q[L] - q[L - 1]) / (ps[L] - ps[L - 1]);
            l.Q1 = e145(s);
            l.Q0 = e145(0.5 * (q[L] + q[L - 1]) - l.Q1 * 0.5 * (ps[L] + ps[L - 1]));
            // q is never below 0: where the six digits of a steep slope (the last interval up
            // to a high UP) pull the line below 0 at an end by more than the programs' check
            // lets pass (1E-5 of the interval's largest value), the intercept is raised.
            for (int it = 0; it < 40; ++it) {
                const float a = float(l.Q0) + float(l.Q1) * float(ps[L - 1]);
                const float b = float(l.Q0) + float(l.Q1) * float(ps[L]);
                const double low = std::min(double(a), double(b));
                if (low >= -0.5e-5 * std::max(std::fabs(double(a)), std::fabs(double(b)))) break;
                l.Q0 = e145(l.Q0 - low + 1e-6 * (it + 1) * std::fabs(l.Q0));
            }
        }
    }
}

void build_electron(MediumData& d) {
    const Medium& m = d.m;
    const double tc = m.AE - RM; // knock-on threshold, kinetic, MeV
    const double xa = std::log(tc), xb = std::log(m.UE - RM);
    // the mid-step energy of a step that ends at AE - m can lie 5E-5 MeV below it: the
    // first interval reaches below tc - 5.5E-5 MeV and below tc by three quarters of an
    // interval; a quarter interval of margin above UE - m
    double delta = (xb - xa) / MEKE_MAX, x_lo = xa;
    for (int it = 0; it < 20; ++it) {
        x_lo = std::min(xa - 0.75 * delta, std::log(tc - 5.5e-5) - 0.05 * delta);
        delta = (xb + 0.25 * delta - x_lo) / MEKE_MAX;
    }
    const int n = MEKE_MAX;
    d.eke = make_locator(x_lo, delta, n, false, 0);
    const double ends[3] = {std::log(tc - 5.5e-5), xa, xb};
    for (double x : ends) {
        int L = kernel_index(d.eke, x);
        if (L < 1 || L > n) throw std::runtime_error("medium " + m.name + ": electron locator misses the range");
    }
    // thresholds inside the grid: bremsstrahlung above AP, Bhabha above tc, Moller above 2 tc
    const std::vector<double> marks = {std::log(m.AP), xa, std::log(2 * tc)};

    const char* names[8] = {"ESIG", "PSIG", "EDEDX", "PDEDX", "EBR1", "PBR1", "PBR2", "TMXS"};
    auto values = [&](double x, double out[8]) {
        ElectronValues v = electron_values(m, std::exp(x));
        // file units: per radiation length, lengths in radiation lengths
        out[0] = v.esig * d.RLC;
        out[1] = v.psig * d.RLC;
        out[2] = v.ededx * d.RLC;
        out[3] = v.pdedx * d.RLC;
        out[4] = v.ebr1;
        out[5] = v.pbr1;
        out[6] = v.pbr2;
        out[7] = v.tmxs / d.RLC;
    };
    // values at the fitting points of every interval
    std::vector<std::vector<double>> xs(n + 1), fs[8];
    for (auto& f : fs) f.resize(n + 1);
    double fmax[8] = {0};
    for (int j = 1; j <= n; ++j) {
        xs[j] = nodes(d.eke.lo(j), d.eke.hi(j), NODES);
        for (auto& f : fs) f[j].resize(NODES);
        for (int i = 0; i < NODES; ++i) {
            double v[8];
            values(xs[j][i], v);
            for (int t = 0; t < 8; ++t) fs[t][j][i] = v[t], fmax[t] = std::max(fmax[t], std::fabs(v[t]));
        }
    }
    // the cross sections start from zero at their thresholds; the ratios are judged
    // against 1% of their largest value, the cross sections against 0.1% of theirs
    const double ffrac[8] = {1e-3, 1e-3, 0, 0, 1e-2, 1e-2, 1e-2, 0};
    d.etab.resize(8);
    for (int t = 0; t < 8; ++t) {
        d.etab[t].name = names[t];
        d.etab[t].line.assign(n + 1, Line());
        d.etab[t].err.assign(n + 1, -1);
        for (int j = 1; j <= n; ++j) {
            d.etab[t].line[j] = fit_line(xs[j], fs[t][j], ffrac[t] * fmax[t]);
            double lower[2] = {0, 0}, upper[2] = {1e30, 1e30};
            if (t == 2 || t == 3 || t == 7) lower[0] = lower[1] = 1e-30; // stopping powers, step > 0
            if (t >= 4 && t <= 6) upper[0] = upper[1] = 1;               // branching ratios
            fix_line(d.etab[t].line[j], d.eke.lo(j), d.eke.hi(j), lower, upper);
        }
    }
    for (int j = 1; j <= n; ++j) { // PBR2 not below PBR1
        double lower[2], upper[2] = {1, 1};
        lower[0] = kernel_value(d.etab[5].line[j].Q0, d.etab[5].line[j].Q1, d.eke.lo(j));
        lower[1] = kernel_value(d.etab[5].line[j].Q0, d.etab[5].line[j].Q1, d.eke.hi(j));
        fix_line(d.etab[6].line[j], d.eke.lo(j), d.eke.hi(j), lower, upper);
    }
    for (int j = 1; j <= n; ++j) {
        if (holds(marks, d.eke.lo(j), d.eke.hi(j))) continue;
        for (auto& t : d.etab) t.err[j] = 0;
        for (int i = 0; i < PROBES; ++i) {
            const double xp = d.eke.lo(j) + (d.eke.hi(j) - d.eke.lo(j)) * (i + 0.5) / PROBES;
            if (xp < xa || xp > xb) continue;
            double v[8];
            values(xp, v);
            for (int t = 0; t < 8; ++t) judge(d.etab[t], j, xp, v[t], ffrac[t] * fmax[t]);
        }
    }
}

} // namespace

double q_gmfp(const MediumData& d, double x, int side) {
    return 1 / (d.xcom.nocoh(std::exp(x), side) * d.m.rho * d.RLC);
}
double q_gbr1(const MediumData& d, double x, int side) {
    const double E = std::exp(x);
    return (d.xcom.sigma(Process::PairNuclear, E, side) + d.xcom.sigma(Process::PairElectron, E, side)) /
           d.xcom.nocoh(E, side);
}
double q_gbr2(const MediumData& d, double x, int side) {
    const double E = std::exp(x);
    return (d.xcom.sigma(Process::PairNuclear, E, side) + d.xcom.sigma(Process::PairElectron, E, side) +
            d.xcom.sigma(Process::Incoherent, E, side)) /
           d.xcom.nocoh(E, side);
}
double q_cohe(const MediumData& d, double x, int side) {
    const double E = std::exp(x);
    return d.xcom.nocoh(E, side) / d.xcom.total(E, side);
}

std::vector<double> rayleigh_inverse_cdf(const Medium& m, double qmax, const std::vector<double>& ps) {
    // sum n_i F(x, Z_i)^2 with F from the X-ray library (FF_Rayl, x = sin(theta/2)/lambda
    // in 1/Angstrom), integrated by the trapezoidal rule on a grid even in ln q above 1E-8
    const int K = 20000;
    const double qa = 1e-8;
    std::vector<double> q(K + 1), c(K + 1);
    auto g = [&](double qq) {
        double s = 0;
        for (auto& e : m.el) {
            xrl_error* err = nullptr;
            const double f = FF_Rayl(e.Z, std::sqrt(qq), &err);
            if (err != nullptr || !std::isfinite(f)) {
                const std::string why = err != nullptr ? err->message : "not a finite number";
                if (err != nullptr) xrl_clear_error(&err);
                throw std::runtime_error("medium " + m.name + ": the X-ray library has no Rayleigh form factor of element Z = " +
                                         std::to_string(e.Z) + " (" + why + "); write 'rayleigh off' for this medium");
            }
            s += e.atoms * f * f;
        }
        return s;
    };
    q[0] = 0;
    c[0] = 0;
    double gprev = g(0);
    for (int k = 1; k <= K; ++k) {
        q[k] = qa * std::pow(qmax / qa, double(k - 1) / (K - 1));
        const double gk = g(q[k]);
        c[k] = c[k - 1] + 0.5 * (gprev + gk) * (q[k] - q[k - 1]);
        gprev = gk;
    }
    if (!(c[K] > 0.0 && std::isfinite(c[K])))
        throw std::runtime_error("medium " + m.name + ": the X-ray library has no Rayleigh form factor of element Z = " +
                                 std::to_string(m.el.empty() ? 0 : int(m.el[0].Z)) + " (its form factors are 0); write "
                                 "'rayleigh off' for this medium");
    std::vector<double> out;
    for (double p : ps) {
        const double target = p * c[K];
        if (p <= 0) {
            out.push_back(0);
            continue;
        }
        if (p >= 1) {
            out.push_back(qmax);
            continue;
        }
        int k = int(std::lower_bound(c.begin(), c.end(), target) - c.begin());
        k = std::max(1, std::min(K, k));
        const double t = (target - c[k - 1]) / (c[k] - c[k - 1]);
        out.push_back(q[k - 1] + t * (q[k] - q[k - 1]));
    }
    return out;
}

MediumData build_medium(const Medium& m, const std::string& xcom_dir) {
    MediumData d;
    d.m = m;
    d.RLC = radiation_length(m);
    d.brems = brems_params(m);
    d.msc = msc_consts(m);
    d.XR0 = xr0(m);
    d.TEFF0 = teff0(m) / d.RLC;
    build_photon(d, xcom_dir);
    build_electron(d);
    return d;
}

} // namespace kiro
