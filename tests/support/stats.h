// Statistics for the tests of sampled distributions: a Pearson chi-square test against bin
// probabilities, with its 1E-4 quantile, and a composite Simpson rule. With SHOWER_CHI2_DIR
// set in the environment every chi-square test also writes its bins there (record_chi2), for
// the plots of the validation report (validation/validate.py); without it nothing is written.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

// The axis of the bins of the next recorded test: nb equal bins on [t0, t1] of the named
// variable (binned_chi2 sets it); with nb = 0 the bins are written by their index.
struct Chi2Axis {
    double t0 = 0, t1 = 0;
    int nb = 0;
    std::string variable;
};
inline Chi2Axis& chi2_axis() {
    static Chi2Axis a;
    return a;
}

// Writes SHOWER_CHI2_DIR/<suite>.<test>.<k>.tsv for the k-th recorded test of the running
// GoogleTest case: its chi-square, degrees of freedom and pass bound, then one line a bin
// (lower and upper edge, observed and expected counts). Clears the axis.
inline void record_chi2(const std::vector<double>& observed, const std::vector<double>& expected, double chi2,
                        int ndf, double bound) {
    Chi2Axis axis = chi2_axis();
    chi2_axis() = Chi2Axis();
    const char* dir = std::getenv("SHOWER_CHI2_DIR");
    if (!dir || !*dir) return;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "outside_a_test";
    for (char& c : name)
        if (c == '/') c = '_';
    static std::map<std::string, int> calls;
    const int k = ++calls[name];
    const std::string path = std::string(dir) + "/" + name + "." + std::to_string(k) + ".tsv";
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return;
    std::fprintf(f, "# test %s\n# chi2 %.6g ndf %d bound %.6g\n# variable %s\n", name.c_str(), chi2, ndf, bound,
                 axis.nb ? axis.variable.c_str() : "bin");
    for (size_t i = 0; i < observed.size(); ++i) {
        const bool ax = axis.nb == int(observed.size());
        const double lo = ax ? axis.t0 + (axis.t1 - axis.t0) * double(i) / axis.nb : double(i);
        const double hi = ax ? axis.t0 + (axis.t1 - axis.t0) * double(i + 1) / axis.nb : double(i + 1);
        std::fprintf(f, "%.9g %.9g %.9g %.9g\n", lo, hi, observed[i], expected[i]);
    }
    std::fclose(f);
}

// The chi-square and its degrees of freedom. limit() is the value a correct sampler
// exceeds with probability 1E-4 (Wilson-Hilferty approximation of the chi-square quantile,
// z = 3.719).
struct Chi2 {
    double chi2 = 0;
    int ndf = 0;
    double limit() const {
        const double k = ndf, z = 3.719;
        const double c = 1.0 - 2.0 / (9.0 * k) + z * std::sqrt(2.0 / (9.0 * k));
        return k * c * c * c;
    }
};

// Pearson chi-square of observed counts against bin probabilities (normalised here), with
// neighbouring bins merged until each expects at least 10 counts. Bins of probability 0 must
// be empty; a count there is returned as an infinite chi-square.
inline Chi2 chi_square(const std::vector<long>& obs, const std::vector<double>& prob) {
    double ptot = 0;
    long ntot = 0;
    for (double p : prob) ptot += p;
    for (long o : obs) ntot += o;
    Chi2 r;
    double e = 0;
    long o = 0;
    int bins = 0;
    for (size_t i = 0; i < obs.size(); ++i) {
        if (prob[i] <= 0 && obs[i] > 0) {
            r.chi2 = INFINITY;
            chi2_axis() = Chi2Axis();
            return r;
        }
        e += prob[i] / ptot * double(ntot);
        o += obs[i];
        if (e >= 10 || i + 1 == obs.size()) {
            if (e > 0) {
                r.chi2 += (o - e) * (o - e) / e;
                ++bins;
            }
            e = 0;
            o = 0;
        }
    }
    r.ndf = bins - 1;
    if (std::getenv("SHOWER_CHI2_DIR")) {
        std::vector<double> o(obs.begin(), obs.end()), x(prob.size());
        for (size_t i = 0; i < prob.size(); ++i) x[i] = prob[i] / ptot * double(ntot);
        record_chi2(o, x, r.chi2, r.ndf, r.limit());
    } else {
        chi2_axis() = Chi2Axis();
    }
    return r;
}

// Composite Simpson rule with n (even) intervals.
inline double simpson(const std::function<double(double)>& f, double a, double b, int n = 64) {
    const double h = (b - a) / n;
    double s = f(a) + f(b);
    for (int i = 1; i < n; ++i) s += (i % 2 ? 4.0 : 2.0) * f(a + i * h);
    return s * h / 3.0;
}

} // namespace testsupport
