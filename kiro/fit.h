// Grids equal in ln E, their locators as the kernel evaluates them, and the straight-line
// fit of a table in each interval, judged as the kernel will see it (coefficients rounded to
// the file's E14.5, evaluated in single precision).
#pragma once

#include <string>
#include <vector>

namespace kiro {

// The value as the file holds it: rounded to six significant digits (E14.5 under 1P).
double e145(double v);

// Locator L = int(A1*x + A0); interval j (1..n) covers x from (j - A0)/A1 to (j + 1 - A0)/A1,
// with A0 and A1 in single precision as the kernel holds them.
struct Locator {
    double A0 = 0, A1 = 0; // as the file holds them
    int n = 0;
    double lo(int j) const { return (j - double(float(A0))) / double(float(A1)); }
    double hi(int j) const { return lo(j + 1); }
};

// The kernel's interval index for x: x and the locator in single precision, the
// multiply-add in double, truncated toward zero.
int kernel_index(const Locator& loc, double x);
// The kernel's table value Q1*x + Q0 with single-precision Q0, Q1 and x, stored as single.
float kernel_value(double Q0, double Q1, double x);

// A locator with n intervals whose first interval starts at or below x_lo and whose last
// ends above x_hi; with x_edge != 0 (and edge_step = 1) an interval boundary is placed on
// x_edge, within a small fraction of an interval, by choosing among nearby values of A1.
Locator make_locator(double x_lo, double delta, int n, bool with_edge, double x_edge);

struct Line {
    double Q0 = 0, Q1 = 0;
};

// The straight line that follows f(x) at the n points x with the smallest largest relative
// error (|fit - f| / max(|f|, floor)), found by Lawson's iteration; coefficients rounded as
// the file holds them.
Line fit_line(const std::vector<double>& x, const std::vector<double>& f, double floor);

// Chebyshev-Lobatto points of [a, b] (both ends included).
std::vector<double> nodes(double a, double b, int n);

// One fitted table: a line per interval and its largest error outside the excluded
// intervals (absorption edges, thresholds).
struct Table {
    std::string name;
    std::vector<Line> line; // [0] unused; 1..n
    double max_err = 0;     // largest relative error, outside excluded intervals
    double at_x = 0;        // ln E where it occurs
    std::vector<double> err; // largest relative error of each judged interval (-1: excluded)
};

} // namespace kiro
