// The pieces of the sources that the whole-run tests see only through efficiencies: the
// 4-2-0 correlated direction against W(theta), the slab of a coordinate on and between
// planes, and the cell that a particle entering cyldet's outer cylinder is in.
#include "cylinder/cylblocks.h"
#include "cylinder/setup.h"
#include "driver/source/source.h"
#include "kernel.h"
#include "state/random.h"
#include "stats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr double PI = 3.14159265358979323846;

// The angle between the two photons follows W = 1 + cos^2/8 + cos^4/24 (in cos theta, over
// 20 bins, about directions D0 drawn isotropically), and the azimuth about D0 = z is uniform
// (12 bins); every direction is a unit vector.
TEST(CorrelatedDirection, AngleFollowsTheFourTwoZeroCorrelation) {
    RNGSET(RNG_PHILOX, 1234);
    RNGHIS(1, 1);
    const int NB = 20, N = 200000;
    auto Wint = [](double c) { return c + c * c * c / 24.0 + c * c * c * c * c / 120.0; }; // integral of W
    std::vector<long> obs(NB, 0), az(12, 0);
    std::vector<double> prob(NB);
    for (int i = 0; i < NB; ++i) prob[i] = Wint(-1 + 2.0 * (i + 1) / NB) - Wint(-1 + 2.0 * i / NB);
    double worst = 0;
    for (int n = 0; n < N; ++n) {
        float u, v, w;
        ISODIR(u, v, w);
        const double D0[3] = {u, v, w};
        double D[3];
        CORDIR(D0, D);
        worst = std::max(worst, std::fabs(D[0] * D[0] + D[1] * D[1] + D[2] * D[2] - 1));
        const double c = (D[0] * D0[0] + D[1] * D0[1] + D[2] * D0[2]) /
                         std::sqrt(D0[0] * D0[0] + D0[1] * D0[1] + D0[2] * D0[2]);
        obs[std::min(NB - 1, int((c + 1) / 2 * NB))] += 1;
        const double Z[3] = {0, 0, 1};
        CORDIR(Z, D);
        const double phi = std::atan2(D[1], D[0]) + PI;
        az[std::min(11, int(phi / (2 * PI) * 12))] += 1;
    }
    const testsupport::Chi2 ch = testsupport::chi_square(obs, prob);
    EXPECT_LT(ch.chi2, ch.limit()) << "ndf " << ch.ndf;
    const testsupport::Chi2 ca = testsupport::chi_square(az, std::vector<double>(12, 1.0));
    EXPECT_LT(ca.chi2, ca.limit()) << "ndf " << ca.ndf;
    EXPECT_LT(worst, 1e-6);
    // Against isotropy the same sample is far off: the correlation is there.
    const testsupport::Chi2 ci = testsupport::chi_square(obs, std::vector<double>(NB, 1.0));
    EXPECT_GT(ci.chi2, 5 * ci.limit());
}

// Planes 0, 1, 1, 2 (slab 2 empty): a point on a plane is in the slab it moves into, the
// empty slab is never chosen, and a point just outside by rounding gets the nearest slab.
TEST(SlabOf, PointsOnPlanesGoWhereTheyMove) {
    const float P[5] = {0, 0.0f, 1.0f, 1.0f, 2.0f};
    EXPECT_EQ(SLABOF(P, 4, 0.0f, 1.0f), 1);
    EXPECT_EQ(SLABOF(P, 4, 1.0f, 1.0f), 3);
    EXPECT_EQ(SLABOF(P, 4, 1.0f, -1.0f), 1);
    EXPECT_EQ(SLABOF(P, 4, 0.5f, -1.0f), 1);
    EXPECT_EQ(SLABOF(P, 4, 2.0f, -1.0f), 3);
    EXPECT_EQ(SLABOF(P, 4, -1e-7f, 1.0f), 1);
    EXPECT_EQ(SLABOF(P, 4, 2.0000002f, -1.0f), 3);
    EXPECT_EQ(SLABOF(P, 4, 1.0f, 0.0f), 3);
}

// Cylinders of radius 1, 1.5, 2, 2.5, 3 cm; eight slabs of 0.5 cm from z = 0.
TEST(CylinderEntry, TheCellOfTheFaceCrossed) {
    using namespace cylinder;
    PASSIT = {43, 9, 5, 40};
    for (int j = 1; j <= 9; ++j) PLADTA.PCOORD[3][j] = 0.5f * float(j - 1);
    const float r[6] = {0, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f};
    for (int k = 1; k <= 5; ++k) {
        CYLDTA.CYRAD[k] = r[k];
        CYLDTA.CYRAD2[k] = r[k] * r[k];
    }
    auto cell = [](int slab, int ring) { return 2 + 5 * (slab - 1) + (ring - 1); };
    EXPECT_EQ(cylinder::CYLOCA(1.2f, 0.5f, 0.0f, 0, 0, 1, FACE_FRONT), cell(1, 2)); // r = 1.3
    EXPECT_EQ(cylinder::CYLOCA(0.0f, 0.2f, 0.0f, 0, 0.6f, 0.8f, FACE_FRONT), cell(1, 1));
    EXPECT_EQ(cylinder::CYLOCA(2.9f, 0.0f, 4.0f, 0, 0, -1, FACE_BACK), cell(8, 5));
    EXPECT_EQ(cylinder::CYLOCA(0.0f, -3.0f, 1.7f, 0, 0.8f, 0.6f, FACE_SIDE), cell(4, 5));
    EXPECT_EQ(cylinder::CYLOCA(3.0f, 0.0f, 1.5f, -0.6f, 0, 0.8f, FACE_SIDE), cell(4, 5)); // on plane 4, moving up
    EXPECT_EQ(cylinder::CYLOCA(3.0f, 0.0f, 1.5f, -0.6f, 0, -0.8f, FACE_SIDE), cell(3, 5)); // moving down
}

} // namespace
