// Locators, interval fits and their judgement in the arithmetic of the kernel.
#include "fit.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kiro {

double e145(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.5e", v);
    return std::strtod(buf, nullptr);
}

int kernel_index(const Locator& loc, double x) {
    const float xf = float(x);
    return int(double(float(loc.A1)) * double(xf) + double(float(loc.A0)));
}

float kernel_value(double Q0, double Q1, double x) {
    const float xf = float(x);
    return float(double(float(Q1)) * double(xf) + double(float(Q0)));
}

namespace {
// One unit in the sixth significant digit of v.
double ulp6(double v) { return std::pow(10.0, std::floor(std::log10(std::fabs(v))) - 5); }
} // namespace

Locator make_locator(double x_lo, double delta, int n, bool with_edge, double x_edge) {
    Locator loc;
    loc.n = n;
    const double a1 = e145(1 / delta);
    if (!with_edge) {
        loc.A1 = a1;
        loc.A0 = e145(1 - x_lo * a1);
        return loc;
    }
    // The edge starts interval j_e + 1, j_e = number of whole intervals below it. Among A1
    // within +-20 units of its last digit (a change of Delta by 1E-4 at most) take the one
    // whose A0 = j_e + 1 - A1*x_edge is rounded least by the file's six digits.
    const int je = int(std::lround((x_edge - x_lo) / delta));
    double best = 1e30;
    for (int k = -20; k <= 20; ++k) {
        const double A1 = e145(a1 + k * ulp6(a1));
        const double A0 = (je + 1) - A1 * x_edge;
        const double r = std::fabs(e145(A0) - A0);
        if (r < best) best = r, loc.A1 = A1, loc.A0 = e145(A0);
    }
    return loc;
}

std::vector<double> nodes(double a, double b, int n) {
    std::vector<double> x(n);
    for (int i = 0; i < n; ++i) x[i] = 0.5 * (a + b) - 0.5 * (b - a) * std::cos(M_PI * i / (n - 1));
    x[0] = a, x[n - 1] = b;
    return x;
}

Line fit_line(const std::vector<double>& x, const std::vector<double>& f, double floor) {
    const int n = int(x.size());
    bool zero = true;
    for (double v : f) zero = zero && v == 0;
    if (zero) return {};
    const double xm = 0.5 * (x.front() + x.back());
    std::vector<double> w(n, 1.0 / n), d(n);
    for (int i = 0; i < n; ++i) d[i] = std::max(std::fabs(f[i]), floor);
    double c0 = 0, c1 = 0; // line c0 + c1 (x - xm)
    // Lawson's algorithm (C. L. Lawson, thesis, UCLA 1961; see J. R. Rice, The Approximation
    // of Functions, vol. 1, 1964): weighted least squares whose weights, multiplied by the
    // moduli of the residuals at each pass, converge to the minimax (Chebyshev) solution.
    for (int it = 0; it < 200; ++it) {
        double s00 = 0, s01 = 0, s11 = 0, b0 = 0, b1 = 0;
        for (int i = 0; i < n; ++i) {
            const double u = x[i] - xm, wi = w[i] / (d[i] * d[i]);
            s00 += wi, s01 += wi * u, s11 += wi * u * u, b0 += wi * f[i], b1 += wi * u * f[i];
        }
        const double det = s00 * s11 - s01 * s01;
        c0 = (b0 * s11 - b1 * s01) / det;
        c1 = (s00 * b1 - s01 * b0) / det;
        double sum = 0;
        for (int i = 0; i < n; ++i) {
            w[i] *= std::fabs((c0 + c1 * (x[i] - xm) - f[i]) / d[i]);
            sum += w[i];
        }
        if (!(sum > 1e-300)) break; // the points lie on a line
        for (double& v : w) v /= sum;
    }
    // Rounded as the file holds them: the slope first, then the intercept that keeps the
    // line's value at the middle of the interval.
    Line l;
    l.Q1 = e145(c1);
    l.Q0 = e145(c0 - l.Q1 * xm);
    return l;
}

} // namespace kiro
