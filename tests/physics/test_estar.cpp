// Electron stopping powers, CSDA ranges and the density effect of the data-preparation
// program against NIST ESTAR (ICRU Report 37) for water, silicon and lead, over the whole
// table (12.5 keV to 1 GeV).
#include "kiro/electron.h"
#include "kiro/electron_detail.h"

#include <gtest/gtest.h>
#include <xraylib/xraylib.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using namespace kiro;

namespace {

struct Row {
    double T, col, rad, tot, range, yield, delta;
};

std::vector<Row> estar(const std::string& file) {
    std::ifstream in(std::string(SOURCE_DIR) + "/data/estar/" + file);
    EXPECT_TRUE(in.good()) << file;
    std::vector<Row> v;
    std::string l;
    while (std::getline(in, l)) {
        Row r;
        if (l.empty() || l[0] == '#') continue;
        if (std::sscanf(l.c_str(), "%lf,%lf,%lf,%lf,%lf,%lf,%lf", &r.T, &r.col, &r.rad, &r.tot, &r.range,
                        &r.yield, &r.delta) == 7)
            v.push_back(r);
    }
    EXPECT_EQ(v.size(), 80u) << file;
    return v;
}

Medium element(const char* name, int Z) {
    Medium m;
    m.name = name;
    m.rho = ElementDensity(Z, nullptr);
    m.el.push_back({Z, AtomicWeight(Z, nullptr), 1, 0});
    return m;
}
Medium water() {
    Medium m;
    m.name = "H2O";
    m.rho = 1.0;
    m.el = {{1, AtomicWeight(1, nullptr), 2, 0}, {8, AtomicWeight(8, nullptr), 1, 0}};
    return m;
}

struct Case {
    Medium m;
    const char* file;
    double ddelta; // largest |delta - delta_ESTAR| found with the fitted parameters
};
std::vector<Case> cases() {
    return {{water(), "estar_water_liquid.csv", 0.10}, {element("SI", 14), "estar_Si.csv", 0.06},
            {element("PB", 82), "estar_Pb.csv", 0.025}};
}

} // namespace

// Collision stopping power: ICRU 37 formula with the Sternheimer-Berger-Seltzer density effect,
// within 2% everywhere (found: water 0.5%, Si 0.4%, Pb 0.15%, the residue of the fitted delta
// against ESTAR's own).
TEST(Estar, CollisionStoppingPower) {
    for (const Case& c : cases())
        for (const Row& r : estar(c.file))
            EXPECT_NEAR(collision_stopping_power(c.m, r.T) / r.col, 1, 0.02) << c.file << " T=" << r.T;
}

// Radiative stopping power: the screened formula scaled by R(T) from the elemental ESTAR
// tables returns ESTAR's value of the medium (mass-fraction sum for water) to the 4 digits of
// the tables.
TEST(Estar, RadiativeStoppingPowerAfterScaling) {
    for (const Case& c : cases())
        for (const Row& r : estar(c.file))
            EXPECT_NEAR(radiative_stopping_power(c.m, r.T) / r.rad, 1, 1e-3) << c.file << " T=" << r.T;
}

// CSDA range from the total stopping power, within 2% (found: 1.1% in lead at 12.5 keV, where
// the part below the formula's validity counts; below 0.5% elsewhere).
TEST(Estar, CsdaRange) {
    for (const Case& c : cases())
        for (const Row& r : estar(c.file))
            EXPECT_NEAR(csda_range(c.m, r.T) / r.range, 1, 0.02) << c.file << " T=" << r.T;
}

// Density effect: the Sternheimer-Berger-Seltzer fit against ESTAR's delta (found: within 0.10
// in water, 0.06 in Si, 0.02 in Pb); the general Sternheimer-Peierls formula, used for the
// other media, is further off in delta (up to 0.5): its collision stopping power is within 3%
// of ESTAR's (found: 2.5% in lead at 5 MeV, the largest).
TEST(Estar, DensityEffect) {
    for (const Case& c : cases()) {
        const double za = detail::z_over_a(c.m);
        for (const Row& r : estar(c.file)) {
            EXPECT_NEAR(density_effect(c.m, r.T), r.delta, c.ddelta) << c.file << " T=" << r.T;
            const double tau = r.T / double(0.5110034f), b2 = tau * (tau + 2) / ((tau + 1) * (tau + 1));
            // S with the general delta: K <Z/A>/beta^2 times the change of delta (ICRU 37, eq. 2.2).
            const double sg = collision_stopping_power(c.m, r.T) -
                              0.153537 * za / b2 * (density_effect_general(c.m, r.T) - density_effect(c.m, r.T));
            EXPECT_NEAR(sg / r.col, 1, 0.03) << c.file << " general formula, T=" << r.T;
        }
    }
}
