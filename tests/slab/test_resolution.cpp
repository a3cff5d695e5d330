// The resolution models: the one-parameter width of the run parameters (relative FWHM at
// 0.662 MeV, absolute width growing as sqrt(E)) and FWHM(E) = sqrt(a + b E + c E^2) of --fwhm,
// and the parsing of --fwhm's three numbers.
#include "driver/history.h"
#include "driver/run/options.h"
#include "driver/score/resolution.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct ResetOptions {
    ~ResetOptions() { RUNOPT.FWHMSET = false; }
};

TEST(Resolution, ResolIsTheRelativeFwhmAt662keV) {
    ResetOptions reset;
    RUNOPT.FWHMSET = false;
    RUNDAT.RESOL = 7.0;
    // FWHM = 2.35 sigma is 7 % of 0.662 MeV at 0.662 MeV (0.00346227 = sqrt(0.662)/235).
    EXPECT_NEAR(2.35 * sigma_of(0.662) / 0.662, 0.07, 1e-7);
    // The absolute width grows as sqrt(E): four times the energy, twice the width.
    EXPECT_NEAR(sigma_of(4 * 0.3) / sigma_of(0.3), 2.0, 1e-12);
    // The history loop's digits: the same operations in the same order.
    EXPECT_EQ(sigma_of(0.5123), RUNDAT.RESOL * double(0.00346227f) * std::sqrt(0.5123));
    RUNDAT.RESOL = 0.0;
    EXPECT_EQ(sigma_of(1.0), 0.0);
}

TEST(Resolution, ThreeTermFwhm) {
    ResetOptions reset;
    RUNOPT.FWHMSET = true;
    RUNDAT.RESOL = 7.0; // ignored with --fwhm
    const struct {
        double a, b, c, E, fwhm;
    } cases[] = {
        {1e-4, 0, 0, 0.1, 0.01},   {1e-4, 0, 0, 2.0, 0.01},          // noise only: constant
        {0, 4e-4, 0, 1.0, 0.02},   {0, 4e-4, 0, 0.25, 0.01},         // statistics: sqrt(E)
        {0, 0, 1e-4, 3.0, 0.03},                                     // proportional to E
        {1e-6, 2e-6, 3e-6, 0.662, std::sqrt(1e-6 + 2e-6 * 0.662 + 3e-6 * 0.662 * 0.662)},
    };
    for (const auto& c : cases) {
        RUNOPT.FWHM[0] = c.a;
        RUNOPT.FWHM[1] = c.b;
        RUNOPT.FWHM[2] = c.c;
        EXPECT_NEAR(sigma_of(c.E) * 2.0 * std::sqrt(2.0 * std::log(2.0)), c.fwhm, 1e-12 * c.fwhm) << c.a << " " << c.b;
    }
}

TEST(Resolution, FwhmOptionParsing) {
    double abc[3];
    ASSERT_TRUE(FWHMPARSE("1e-6,2.5e-3,0", abc));
    EXPECT_EQ(abc[0], 1e-6);
    EXPECT_EQ(abc[1], 2.5e-3);
    EXPECT_EQ(abc[2], 0.0);
    for (const char* bad : {"1,2", "1,2,3,4", "a,b,c", "-1,0,0", "1,,2", "2e6,0,0", "1,2,3x", "nan,0,0", ""})
        EXPECT_FALSE(FWHMPARSE(bad, abc)) << bad;
}

} // namespace
