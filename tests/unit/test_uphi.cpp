// Direction rotation: the turned direction against an independent construction, the
// near-vertical branch and its threshold, two products sharing one axis, the copied fields,
// the draws and events, and the stop on a bad entry or level.
#include "harness.h"
#include "io/fio.h"
#include "kernel.h"
#include "particle.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Sine-table accuracy: the table matches sin within about 1E-5, so a unit vector built from
// three table values is unit within a few times that.
constexpr double kTable = 2.0e-5;

struct Vec {
    double x, y, z;
};
double dot(const Vec &a, const Vec &b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec cross(const Vec &a, const Vec &b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vec top() {
    return {STACK.U[STACK.NSTK], STACK.V[STACK.NSTK], STACK.W[STACK.NSTK]};
}

// The deviate the generator will give next, without advancing it.
float peek() {
    const int32_t s = RANDOM.IXX;
    const float r = RNDM();
    RANDOM.IXX = s;
    return r;
}

class Uphi : public ::testing::Test {
  protected:
    void SetUp() override {
        SINTAB();
        harness::reset();
        testsupport::seed(17847465);
        STACK.NSTK = 1;
    }
    void TearDown() override {
        harness::reset();
        EPCONT.IAUSON[22] = 0;
        EPCONT.IAUSON[23] = 0;
    }
    static void axis(double a, double b, double c) {
        STACK.U[STACK.NSTK] = float(a);
        STACK.V[STACK.NSTK] = float(b);
        STACK.W[STACK.NSTK] = float(c);
    }
};

// Axis along +z or -z, angles given: the result is the polar/azimuth construction, with
// only W following the sign of the axis (the transverse part is not mirrored).
TEST_F(Uphi, AxisAlongZ) {
    struct Case {
        double c, theta, phi;
    };
    const Case cases[] = {{1.0, M_PI / 2, 0.0}, {1.0, 0.3, 1.1}, {-1.0, 0.3, 1.1}, {-1.0, 2.5, 4.0}};
    for (const Case &k : cases) {
        axis(0.0, 0.0, k.c);
        UPHIOT.SINTH = float(std::sin(k.theta));
        UPHIOT.COSTH = float(std::cos(k.theta));
        UPHIOT.SINPH = float(std::sin(k.phi));
        UPHIOT.COSPH = float(std::cos(k.phi));
        UPHI(3, 1);
        const Vec d = top();
        EXPECT_NEAR(d.x, std::sin(k.theta) * std::cos(k.phi), 1e-6) << k.c << " " << k.theta;
        EXPECT_NEAR(d.y, std::sin(k.theta) * std::sin(k.phi), 1e-6);
        EXPECT_NEAR(d.z, k.c * std::cos(k.theta), 1e-6);
    }
    // theta = pi/2 and phi = 0 through the table (THETA given, azimuth given): (1, 0, 0).
    axis(0.0, 0.0, 1.0);
    UPHIOT.THETA = float(M_PI / 2);
    UPHI(1, 1); // draws an azimuth; redo with phi = 0
    UPHIOT.SINPH = 0.0f;
    UPHIOT.COSPH = 1.0f;
    axis(0.0, 0.0, 1.0);
    UPHI(3, 1);
    EXPECT_NEAR(STACK.U[1], 1.0, kTable);
    EXPECT_NEAR(STACK.V[1], 0.0, kTable);
    EXPECT_NEAR(STACK.W[1], 0.0, kTable);
}

// A^2 + B^2 = 1E-21 takes the near-vertical branch, 1E-19 the general formulas. With the axis
// close to -z the two differ visibly: the general rotation mirrors U, the vertical one not.
TEST_F(Uphi, NearVerticalThreshold) {
    UPHIOT.SINTH = 0.6f;
    UPHIOT.COSTH = 0.8f;
    UPHIOT.SINPH = 0.0f;
    UPHIOT.COSPH = 1.0f;
    axis(std::sqrt(1.0e-21), 0.0, -1.0);
    UPHI(3, 1);
    EXPECT_FLOAT_EQ(STACK.U[1], 0.6f);
    EXPECT_FLOAT_EQ(STACK.W[1], -0.8f);
    axis(std::sqrt(1.0e-19), 0.0, -1.0);
    UPHI(3, 1);
    EXPECT_FLOAT_EQ(STACK.U[1], -0.6f);
    EXPECT_FLOAT_EQ(STACK.W[1], -0.8f);
}

// For many axes and angles: unit length, the polar angle to the axis, and the azimuth the
// generator gave (measured in a frame built independently from the axis).
TEST_F(Uphi, GeneralAxisPolarAngleAzimuthAndUnitLength) {
    double worst = 0.0;
    for (int i = 0; i < 2000; ++i) {
        // Axis uniform on the sphere, theta uniform in [0, pi].
        const double ca = 2.0 * RNDM() - 1.0, pa = 2.0 * M_PI * RNDM();
        const double sa = std::sqrt(1.0 - ca * ca);
        const Vec a{sa * std::cos(pa), sa * std::sin(pa), ca};
        axis(a.x, a.y, a.z);
        UPHIOT.THETA = float(M_PI * RNDM());
        const double phi = double(float(double(peek()) * UPHIOT.TWOPI));
        UPHI(1, 1);
        const Vec d = top();
        worst = std::max(worst, std::fabs(dot(d, d) - 1.0));
        EXPECT_NEAR(dot(d, a), std::cos(UPHIOT.THETA), 3 * kTable);
        if (std::sin(UPHIOT.THETA) < 0.05 || a.x * a.x + a.y * a.y < 1e-6) continue;
        // Frame of the azimuth: e1 in the plane of the axis and z, perpendicular to the axis,
        // on the side away from +z; e2 = a x e1 (phi = 0 turns toward e1, phi = pi/2 toward e2).
        const double sp = std::sqrt(a.x * a.x + a.y * a.y);
        const Vec e1{a.z * a.x / sp, a.z * a.y / sp, -sp};
        const Vec e2 = cross(a, e1);
        const double measured = std::atan2(dot(d, e2), dot(d, e1));
        double diff = std::remainder(measured - phi, 2.0 * M_PI);
        EXPECT_NEAR(diff, 0.0, 1e-3) << i;
    }
    EXPECT_LT(worst, 2 * kTable);
}

// (2, 1) then (3, 2) with the sine negated: two directions in one plane with the axis, on
// opposite sides of it, each at its own polar angle; the second entry copies the fields
// of the first, except energy and charge.
TEST_F(Uphi, TwoProductsShareAxisAndPlane) {
    const Vec a{0.48, -0.6, 0.64};
    axis(a.x, a.y, a.z);
    STACK.X[1] = 1.5f;
    STACK.Y[1] = -2.0f;
    STACK.Z[1] = 3.25f;
    STACK.IR[1] = 7;
    STACK.WT[1] = 0.25f;
    STACK.DNEAR[1] = 0.125f;
    STACK.ITAG[1] = 42;
    STACK.E[2] = 9.0;
    STACK.IQ[2] = 1;
    UPHIOT.SINTH = 0.6f;
    UPHIOT.COSTH = 0.8f;
    UPHI(2, 1);
    const Vec d1 = top();
    STACK.NSTK = 2;
    UPHIOT.SINTH = -0.28f;
    UPHIOT.COSTH = 0.96f;
    const int32_t before = RANDOM.IXX;
    UPHI(3, 2);
    EXPECT_EQ(RANDOM.IXX, before); // the azimuth is reused, no draw
    const Vec d2 = top();
    EXPECT_NEAR(dot(d1, a), 0.8, 1e-6);
    EXPECT_NEAR(dot(d2, a), 0.96, 1e-6);
    EXPECT_NEAR(dot(cross(a, d1), d2), 0.0, 1e-6); // coplanar with the axis
    const Vec p1{d1.x - 0.8 * a.x, d1.y - 0.8 * a.y, d1.z - 0.8 * a.z};
    const Vec p2{d2.x - 0.96 * a.x, d2.y - 0.96 * a.y, d2.z - 0.96 * a.z};
    EXPECT_NEAR(dot(p1, p2) / std::sqrt(dot(p1, p1) * dot(p2, p2)), -1.0, 1e-6); // opposite sides
    EXPECT_EQ(STACK.X[2], 1.5f);
    EXPECT_EQ(STACK.Y[2], -2.0f);
    EXPECT_EQ(STACK.Z[2], 3.25f);
    EXPECT_EQ(STACK.IR[2], 7);
    EXPECT_EQ(STACK.WT[2], 0.25f);
    EXPECT_EQ(STACK.DNEAR[2], 0.125f);
    EXPECT_EQ(STACK.ITAG[2], 42);
    EXPECT_EQ(STACK.E[2], 9.0);
    EXPECT_EQ(STACK.IQ[2], 1);

    // Level 3 takes the direction of the entry below as the axis.
    STACK.U[1] = 0.0f;
    STACK.V[1] = 1.0f;
    STACK.W[1] = 0.0f;
    UPHIOT.SINTH = 0.6f;
    UPHIOT.COSTH = 0.8f;
    UPHI(3, 3);
    EXPECT_NEAR(STACK.V[2], 0.8, 1e-6);
}

// Entries 1 and 2 draw the azimuth once, entry 3 not at all; codes 21 and 22 come on entry
// and before return when switched on.
TEST_F(Uphi, DrawsAndEvents) {
    std::vector<harness::Event> events;
    harness::record_events(events);
    EPCONT.IAUSON[22] = 1;
    EPCONT.IAUSON[23] = 1;
    for (int32_t ientry = 1; ientry <= 3; ++ientry) {
        axis(0.0, 0.6, 0.8);
        UPHIOT.THETA = 1.0f;
        const int32_t s = RANDOM.IXX;
        int32_t expected = s;
        if (ientry != 3) {
            RNDM();
            expected = RANDOM.IXX;
            RANDOM.IXX = s;
        }
        UPHI(ientry, 1);
        EXPECT_EQ(RANDOM.IXX, expected) << ientry;
    }
    ASSERT_EQ(events.size(), 6u);
    for (size_t i = 0; i < events.size(); ++i)
        EXPECT_EQ(events[i].iarg, i % 2 == 0 ? 21 : 22);
}

using UphiDeathTest = Uphi;

TEST_F(UphiDeathTest, BadEntryOrLevelStops) {
    struct Case {
        int32_t ientry, lvl;
        const char *message;
    };
    const Case cases[] = {{0, 1, "STOPPED IN UPHI WITH IENTRY,LVL=     0     1"},
                          {4, 2, "STOPPED IN UPHI WITH IENTRY,LVL=     4     2"},
                          {2, 0, "STOPPED IN UPHI WITH IENTRY,LVL=     2     0"},
                          {3, 4, "STOPPED IN UPHI WITH IENTRY,LVL=     3     4"}};
    testsupport::Scratch scratch;
    for (const Case &k : cases) {
        std::fflush(nullptr);
        EXPECT_EXIT(
            {
                fio::open(6, "vaskjob.out", fio::Status::Replace);
                UPHI(k.ientry, k.lvl);
                fio::stop(0);
            },
            ::testing::ExitedWithCode(1), k.message);
        EXPECT_EQ(testsupport::read_file("vaskjob.out"), std::string(" ") + k.message + "\n");
    }
}

} // namespace
