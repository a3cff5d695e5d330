// Statistics for the tests of sampled distributions: a Pearson chi-square test against bin
// probabilities, with its 1E-4 quantile, and a composite Simpson rule.
#pragma once

#include <cmath>
#include <functional>
#include <vector>

namespace testsupport {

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
