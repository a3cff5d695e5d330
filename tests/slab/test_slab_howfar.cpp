// The slab geometry: discard regions, the front face in both directions, flight parallel to
// a pair, ties at edges and corners, the three outer exits, short and marginal steps.
#include "io/fio.h"
#include "kernel.h"
#include "particle.h"
#include "scratch.h"
#include "slab/howfar.h"
#include "slab/setup.h"
#include "slab/slabblocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace slab;

namespace {

// Cells of 1 cm x 1 cm x 1 cm: x and y planes at -2.5, -1.5, ..., 2.5; z planes at 0..4.
void unit_cells() {
    testsupport::Scratch scratch;
    fio::open(6, "planes.out", fio::Status::Replace);
    PASSIT.NPERL = 25;
    PASSIT.NCELL = 100;
    PASSIT.NREG = 106;
    for (int k = 1; k <= 14; ++k)
        SLABIN.DIM[k] = 1.0;
    SLPLAN();
    fio::close(6);
}

// Region of cell (layer I, row J, column K).
int cell(int I, int J, int K) {
    return 2 + 25 * (I - 1) + 5 * (J - 1) + (K - 1);
}

struct Ray {
    const char *what;
    int ir;
    float x, y, z, u, v, w;
    float ustep;     // proposed step
    float ustep_out; // expected step after HOWFAR
    int irnew;       // expected region beyond (the current one when unchanged)
    int idrop;
};

class SlabHowfar : public ::testing::TestWithParam<Ray> {
  protected:
    static void SetUpTestSuite() { unit_cells(); }
};

TEST_P(SlabHowfar, StepRegionAndDiscard) {
    const Ray &c = GetParam();
    testsupport::start(
        testsupport::Particle(0, 1.0).at(c.x, c.y, c.z, c.ir).along(c.u, c.v, c.w).near(-7.0f));
    EPCONT.USTEP = c.ustep;
    EPCONT.IRNEW = c.ir;
    EPCONT.IDROP = 0;
    slab::HOWFAR();
    EXPECT_FLOAT_EQ(EPCONT.USTEP, c.ustep_out) << c.what;
    EXPECT_EQ(EPCONT.IRNEW, c.irnew) << c.what;
    EXPECT_EQ(EPCONT.IDROP, c.idrop) << c.what;
    if (c.idrop == 0) {
        if (c.irnew != c.ir) {
            EXPECT_LT(STACK.DNEAR[1], c.ustep_out) << "DNEAR beyond the boundary found";
        }
        EXPECT_LE(STACK.DNEAR[1], 0.5f - float(DNEAR_MARGIN)) << "every cell's centre is 0.5 cm from its faces";
    } else {
        EXPECT_EQ(STACK.DNEAR[1], -7.0f) << "a discard region leaves DNEAR alone";
    }
    EXPECT_EQ(STACK.Z[1], c.z) << "HOWFAR never moves the particle";
}

const float D = 0.70710677f; // 1/sqrt(2) in single precision
const float T = 0.57735026f; // 1/sqrt(3)

INSTANTIATE_TEST_SUITE_P(
    Cases, SlabHowfar,
    ::testing::Values(
        Ray{"front vacuum, heading in", 1, 0, 0, -1, 0, 0, 1, 10, 10, 1, 1},
        Ray{"behind", 102, 0, 0, 5, 0, 0, -1, 10, 10, 102, 1},
        Ray{"beyond +y", 103, 0, 3, 1, 0, -1, 0, 10, 10, 103, 1},
        Ray{"beyond -y", 104, 0, -3, 1, 0, 1, 0, 10, 10, 104, 1},
        Ray{"beyond +x", 105, 3, 0, 1, -1, 0, 0, 10, 10, 105, 1},
        Ray{"beyond -x", 106, -3, 0, 1, 1, 0, 0, 10, 10, 106, 1},
        Ray{"front face, +z: to plane 2", cell(1, 3, 3), 0, 0, 0, 0, 0, 1, 10, 1, cell(2, 3, 3), 0},
        Ray{"front face, -z: zero step into region 1", cell(1, 3, 3), 0, 0, 0, 0, 0, -1, 10, 0, 1, 0},
        Ray{"W = 0, along +x", cell(1, 3, 3), 0, 0, 0.5f, 1, 0, 0, 10, 0.5f, cell(1, 3, 4), 0},
        Ray{"W = 0, y plane nearer", cell(2, 3, 3), 0, 0, 1.5f, 0.6f, 0.8f, 0, 10, 0.625f, cell(2, 4, 3), 0},
        Ray{"edge tie y/x goes to x", cell(1, 3, 3), 0, 0, 0.5f, D, D, 0, 10, 0.5f / D, cell(1, 3, 4), 0},
        Ray{"corner tie z/y/x goes to x", cell(1, 3, 3), 0, 0, 0.5f, -T, -T, T, 10, 0.5f / T, cell(1, 3, 2),
            0},
        Ray{"edge tie z/y goes to y", cell(1, 3, 3), 0, 0, 0.5f, 0, D, D, 10, 0.5f / D, cell(1, 4, 3), 0},
        Ray{"layer 4 out of the back", cell(4, 3, 3), 0, 0, 3.5f, 0, 0, 1, 10, 0.5f, 102, 0},
        Ray{"row 5 out through +y", cell(1, 5, 3), 0, 2, 0.5f, 0, 1, 0, 10, 0.5f, 103, 0},
        Ray{"row 1 out through -y", cell(3, 1, 2), -1, -2, 2.5f, 0, -1, 0, 10, 0.5f, 104, 0},
        Ray{"column 5 out through +x", cell(2, 2, 5), 2, -1, 1.5f, 1, 0, 0, 10, 0.5f, 105, 0},
        Ray{"column 1 out through -x", cell(1, 3, 1), -2, 0, 0.5f, -1, 0, 0, 10, 0.5f, 106, 0},
        Ray{"layer 2 back into layer 1", cell(2, 2, 2), -1, -1, 1.25f, 0, 0, -1, 10, 0.25f, cell(1, 2, 2), 0},
        Ray{"short step returned unchanged", cell(1, 3, 3), 0, 0, 0.5f, D, 0, D, 0.1f, 0.1f, cell(1, 3, 3),
            0},
        Ray{"step exactly to the plane still names the region", cell(1, 3, 3), 0, 0, 0.5f, 0, 0, 1, 0.5f,
            0.5f, cell(2, 3, 3), 0},
        Ray{"marginally past the plane ahead: negative step", cell(1, 3, 3), 0, 0, 1.0000001f, 0, 0, 1, 10,
            1.0f - 1.0000001f, cell(2, 3, 3), 0}));

// DNEAR is the distance to the nearest face of the cell less DNEAR_MARGIN, and the face
// found along any direction lies beyond it (a step within DNEAR is returned unchanged):
// random points of random cells, a quarter of them within a few micrometres of a face.
TEST(SlabHowfarDnear, BelowEveryBoundaryAhead) {
    unit_cells();
    uint64_t st = 88172645463325252ull;
    auto uni = [&st] {
        st ^= st << 13;
        st ^= st >> 7;
        st ^= st << 17;
        return double(st >> 11) * 0x1p-53;
    };
    for (int n = 0; n < 20000; ++n) {
        const int I = 1 + int(uni() * 4), J = 1 + int(uni() * 5), K = 1 + int(uni() * 5);
        auto coord = [&](double lo) {
            const double f = uni();
            if (f < 0.125) return lo + 1e-6 + 3e-5 * uni();
            if (f < 0.25) return lo + 1.0 - 1e-6 - 3e-5 * uni();
            return lo + uni();
        };
        const double x = coord(-2.5 + (K - 1)), y = coord(-2.5 + (J - 1)), z = coord(double(I - 1));
        const double cth = 2 * uni() - 1, sth = std::sqrt(1 - cth * cth), ph = 6.283185307179586 * uni();
        const float fx = float(x), fy = float(y), fz = float(z);
        const float u = float(sth * std::cos(ph)), v = float(sth * std::sin(ph)), w = float(cth);
        auto ask = [&](float ustep) {
            testsupport::start(testsupport::Particle(0, 1.0).at(fx, fy, fz, cell(I, J, K)).along(u, v, w));
            EPCONT.USTEP = ustep;
            EPCONT.IRNEW = cell(I, J, K);
            EPCONT.IDROP = 0;
            slab::HOWFAR();
        };
        ask(1.0e10f);
        const float dnear = STACK.DNEAR[1], found = EPCONT.USTEP;
        SCOPED_TRACE(n);
        ASSERT_LT(dnear, found);
        const double dtrue = std::min({double(fx) + 2.5 - (K - 1), -1.5 + (K - 1) - double(fx),
                                       double(fy) + 2.5 - (J - 1), -1.5 + (J - 1) - double(fy),
                                       double(fz) - (I - 1), double(I) - double(fz)});
        EXPECT_NEAR(dnear, dtrue - DNEAR_MARGIN, 1e-6);
        if (dnear > 0.0f) {
            ask(dnear);
            EXPECT_EQ(EPCONT.USTEP, dnear);
            EXPECT_EQ(EPCONT.IRNEW, cell(I, J, K));
        }
    }
}

} // namespace
