// The geometry of cyldet: planes and coaxial cylinders, the discard regions, the nudges
// that bring position and region back into agreement, and random rays against an
// independent computation of the nearest boundary.
#include "cylinder/cylblocks.h"
#include "cylinder/howfar.h"
#include "kernel.h"
#include "particle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

using namespace cylinder;

namespace {

// Cylinders of radius 1, 1.5, 2, 2.5, 3 cm; eight slabs of 0.5 cm from z = 0.
void set_geometry() {
    PASSIT = {43, 9, 5, 40};
    for (int j = 1; j <= 9; ++j) {
        PLADTA.PCOORD[1][j] = PLADTA.PCOORD[2][j] = 0.0f;
        PLADTA.PCOORD[3][j] = 0.5f * float(j - 1);
        PLADTA.PNORM[1][j] = PLADTA.PNORM[2][j] = 0.0f;
        PLADTA.PNORM[3][j] = 1.0f;
    }
    const float r[6] = {0, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f};
    for (int k = 1; k <= 5; ++k) {
        CYLDTA.CYRAD[k] = r[k];
        CYLDTA.CYRAD2[k] = r[k] * r[k];
    }
}

int32_t cell(int slab, int ring) {
    return 2 + 5 * (slab - 1) + (ring - 1);
}

struct Query {
    float x, y, z, u, v, w;
    int32_t ir;
    float ustep;
};
struct Answer {
    float ustep;
    int32_t irnew;
    int32_t idrop;
};

Answer ask(const Query &q) {
    set_geometry();
    testsupport::start(testsupport::Particle(0, 1.0).at(q.x, q.y, q.z, q.ir).along(q.u, q.v, q.w));
    EPCONT.USTEP = q.ustep;
    EPCONT.IRNEW = q.ir;
    EPCONT.IDROP = 0;
    cylinder::HOWFAR();
    return {EPCONT.USTEP, EPCONT.IRNEW, EPCONT.IDROP};
}

struct Case {
    const char *what;
    Query q;
    Answer expect;
};

const float s2 = float(std::sqrt(0.5));

const Case kCases[] = {
    {"along the axis: only the planes limit the step",
     {0, 0, 0.1f, 0, 0, 1, cell(1, 1), 10},
     {0.4f, cell(2, 1), 0}},
    {"along the axis backward through the front plane",
     {0.2f, 0, 0.1f, 0, 0, -1, cell(1, 1), 10},
     {0.1f, 1, 0}},
    {"ring 1 on the axis, U = 1: cylinder 1 at its radius",
     {0, 0, 0.1f, 1, 0, 0, cell(1, 1), 10},
     {1.0f, cell(1, 2), 0}},
    {"ring 3 toward the axis: inner cylinder 2 only",
     {1.8f, 0, 0.2f, -1, 0, 0, cell(1, 3), 10},
     {0.3f, cell(1, 2), 0}},
    {"ring 3, line passing outside cylinder 2: outer cylinder 3",
     {1.8f, -0.5f, 0.2f, 0, 1, 0, cell(1, 3), 10},
     {float(0.5 + std::sqrt(4.0 - 1.8 * 1.8)), cell(1, 4), 0}},
    {"ring 5 crossing cylinder 5 enters region 43", {2.9f, 0, 0.2f, 1, 0, 0, cell(1, 5), 10}, {0.1f, 43, 0}},
    {"slab 8 crossing plane 9 enters region 42", {0.5f, 0, 3.9f, 0, 0, 1, cell(8, 3), 10}, {0.1f, 42, 0}},
    {"ring 2 inside cylinder 1 beyond the tolerance: nudge into ring 1",
     {0.99f, 0, 0.2f, 1, 0, 0, cell(1, 2), 10},
     {0.0001f, cell(1, 1), 0}},
    {"ring 2 on cylinder 1 within the tolerance moving outward: cylinder 1 not hit",
     {1.0f, 0, 0.2f, 1, 0, 0, cell(1, 2), 10},
     {0.5f, cell(1, 3), 0}},
    {"ring 1 found outside cylinder 1: nudge into ring 2",
     {1.01f, 0, 0.2f, 1, 0, 0, cell(1, 1), 10},
     {0.0001f, cell(1, 2), 0}},
    {"ring 2 on its outer surface moving inward, missing cylinder 1: the chord",
     {0, -1.5f, 0.2f, s2, s2, 0, cell(1, 2), 10},
     {float(2 * 1.5 * s2), cell(1, 3), 0}},
    {"plane and cylinder at the same distance: the cylinder wins",
     {0.5f, 0, 0, s2, 0, s2, cell(1, 1), 10},
     {float(0.5 / s2), cell(1, 2), 0}},
    {"a short step is returned unchanged",
     {0, 0, 0.1f, s2, 0, s2, cell(1, 1), 0.05f},
     {0.05f, cell(1, 1), 0}},
    {"region 1 discards", {0, 0, -1, 0, 0, 1, 1, 10}, {10, 1, 1}},
    {"region 42 discards", {0, 0, 5, 0, 0, -1, 42, 10}, {10, 42, 1}},
    {"region 43 discards", {4, 0, 1, -1, 0, 0, 43, 10}, {10, 43, 1}},
};

TEST(CylinderHowfar, EdgeCases) {
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.what);
        const Answer a = ask(c.q);
        EXPECT_NEAR(a.ustep, c.expect.ustep, 2e-6f * std::max(1.0f, c.expect.ustep));
        EXPECT_EQ(a.irnew, c.expect.irnew);
        EXPECT_EQ(a.idrop, c.expect.idrop);
    }
}

// The nearest boundary of a cell computed independently in double precision: the two
// planes of the slab and the two cylinders of the ring, each as a root of its equation.
// `ambiguous` is set when the two nearest candidates are closer than single precision
// can tell apart.
Answer reference(const Query &q, int slab, int ring, bool &ambiguous) {
    std::vector<std::pair<double, int32_t>> cand{{q.ustep, q.ir}};
    const double zlo = 0.5 * (slab - 1), zhi = 0.5 * slab;
    if (q.w > 0) cand.push_back({(zhi - q.z) / q.w, slab < 8 ? q.ir + 5 : 42});
    if (q.w < 0) cand.push_back({(zlo - q.z) / q.w, slab > 1 ? q.ir - 5 : 1});
    const double a = double(q.u) * q.u + double(q.v) * q.v;
    const double b = double(q.x) * q.u + double(q.y) * q.v;
    const double r2 = double(q.x) * q.x + double(q.y) * q.y;
    const double rad[6] = {0, 1.0, 1.5, 2.0, 2.5, 3.0};
    if (a > 0) {
        bool inner = false;
        if (ring > 1) { // inner cylinder, met from outside only when approaching it
            const double c = r2 - rad[ring - 1] * rad[ring - 1];
            const double disc = b * b - a * c;
            if (disc >= 0 && b < 0) {
                cand.push_back({(-b - std::sqrt(disc)) / a, q.ir - 1});
                inner = true;
            }
        }
        if (!inner) { // the outer cylinder, always met from inside
            const double c = r2 - rad[ring] * rad[ring];
            cand.push_back({(-b + std::sqrt(b * b - a * c)) / a, ring < 5 ? q.ir + 1 : 43});
        }
    }
    std::sort(cand.begin(), cand.end());
    ambiguous = cand.size() > 1 && cand[1].first - cand[0].first < 1e-4 * std::max(1.0, cand[0].first);
    return {float(cand[0].first), cand[0].second, 0};
}

TEST(CylinderHowfar, RandomRaysAgreeWithIndependentGeometry) {
    std::mt19937 gen(12345);
    std::uniform_real_distribution<double> uni(0.0, 1.0);
    const double rad[6] = {0, 1.0, 1.5, 2.0, 2.5, 3.0};
    int checked = 0;
    for (int n = 0; n < 20000; ++n) {
        const int slab = 1 + int(uni(gen) * 8), ring = 1 + int(uni(gen) * 5);
        // A point well inside the cell (away from every surface by more than the tolerances).
        const double rlo = ring > 1 ? rad[ring - 1] : 0.0, rhi = rad[ring];
        const double r = rlo + (0.05 + 0.9 * uni(gen)) * (rhi - rlo);
        const double phi = 2 * M_PI * uni(gen);
        const double z = 0.5 * (slab - 1) + (0.05 + 0.9 * uni(gen)) * 0.5;
        const double cth = 2 * uni(gen) - 1, sth = std::sqrt(1 - cth * cth), ph = 2 * M_PI * uni(gen);
        Query q{float(r * std::cos(phi)),  float(r * std::sin(phi)),  float(z),
                float(sth * std::cos(ph)), float(sth * std::sin(ph)), float(cth),
                cell(slab, ring),          float(5 * uni(gen))};
        bool ambiguous = false;
        const Answer want = reference(q, slab, ring, ambiguous);
        const Answer got = ask(q);
        SCOPED_TRACE(n);
        EXPECT_NEAR(got.ustep, want.ustep, 1e-5f * std::max(1.0f, want.ustep));
        if (ambiguous) continue; // two boundaries closer than single precision separates
        EXPECT_EQ(got.irnew, want.irnew);
        ++checked;
    }
    EXPECT_GT(checked, 19000);
}

// DNEAR: HOWFAR stores the distance to the nearest surface of the cell less DNEAR_MARGIN
// (negative within the cylinders' tolerance band, where its own tests nudge), and it is a
// safe bound: the boundary found along any direction lies beyond it, so a step within DNEAR
// (which the transport then takes without asking) is one that HOWFAR would have returned
// unchanged. Points anywhere in the cell, many of them within a few micrometres of a surface.
TEST(CylinderHowfar, DnearIsBelowEveryBoundaryAhead) {
    std::mt19937 gen(2468);
    std::uniform_real_distribution<double> uni(0.0, 1.0);
    const double rad[6] = {0, 1.0, 1.5, 2.0, 2.5, 3.0};
    int positive = 0;
    for (int n = 0; n < 20000; ++n) {
        const int slab = 1 + int(uni(gen) * 8), ring = 1 + int(uni(gen) * 5);
        const double rlo = ring > 1 ? rad[ring - 1] : 0.0, rhi = rad[ring];
        auto near_edge = [&](double lo, double hi) {
            const double f = uni(gen);
            if (f < 0.25) return lo + 1e-6 + 3e-5 * uni(gen);
            if (f < 0.5) return hi - 1e-6 - 3e-5 * uni(gen);
            return lo + uni(gen) * (hi - lo);
        };
        const double r = near_edge(rlo, rhi), phi = 2 * M_PI * uni(gen);
        const double z = near_edge(0.5 * (slab - 1), 0.5 * slab);
        const double cth = 2 * uni(gen) - 1, sth = std::sqrt(1 - cth * cth), ph = 2 * M_PI * uni(gen);
        Query q{float(r * std::cos(phi)),  float(r * std::sin(phi)),  float(z),
                float(sth * std::cos(ph)), float(sth * std::sin(ph)), float(cth),
                cell(slab, ring),          1.0e10f};
        const Answer got = ask(q);
        const float dnear = STACK.DNEAR[1];
        SCOPED_TRACE(n);
        ASSERT_LT(dnear, got.ustep) << "a step within DNEAR would reach the boundary";
        // Not far below the distance to the nearest surface (from the double-precision point).
        const double rr = std::hypot(double(q.x), double(q.y));
        const double dtrue = std::min({double(q.z) - 0.5 * (slab - 1), 0.5 * slab - double(q.z), rhi - rr,
                                       ring > 1 ? rr - rlo : 1e30});
        if (dnear > 0.0f) {
            EXPECT_NEAR(dnear, dtrue - DNEAR_MARGIN, 2e-6);
            ++positive;
        } else {
            EXPECT_LT(dtrue, 5e-5) << "DNEAR given up far from any surface";
        }
        // A step within DNEAR is returned unchanged.
        if (dnear > 0.0f) {
            q.ustep = dnear;
            const Answer within = ask(q);
            EXPECT_EQ(within.ustep, dnear);
            EXPECT_EQ(within.irnew, q.ir);
        }
    }
    EXPECT_GT(positive, 10000);
}

} // namespace
