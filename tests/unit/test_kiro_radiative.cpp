// Radiative stopping power of the data-preparation program for elements without an ESTAR
// table: the leave-one-out accuracy of the scaled screened formula, the ICRU 37 mean excitation
// energies against the ESTAR tables' headers, and the ESTAR search path (an added folder is
// searched first, the project's folder stays).
#include "kiro/electron.h"
#include "kiro/electron_detail.h"
#include "scratch.h"

#include <gtest/gtest.h>
#include <xraylib/xraylib.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

using namespace kiro;

namespace {

// The sixteen shipped tables: every element of the twelve built-in media.
TEST(KiroRadiative, ShippedTablesAndTheirMeanExcitationEnergies) {
    const std::vector<int> z = estar_elements();
    EXPECT_EQ(z, (std::vector<int>{1, 6, 7, 8, 11, 13, 14, 18, 26, 29, 30, 32, 48, 52, 53, 82}));
    // ICRU Report 37's element values, which an element without a table takes, are the ones
    // ESTAR lists in the header of each table
    for (int Z : z) EXPECT_DOUBLE_EQ(detail::icru37_element_I(Z), detail::estar_element_I(Z)) << "Z = " << Z;
    EXPECT_FALSE(has_estar_table(83));
    EXPECT_EQ(detail::estar_element_I(83), 823.0); // Bi, ICRU 37
    EXPECT_EQ(detail::estar_element_I(57), 501.0); // La
}

// Each tabulated element computed from its tabulated neighbours alone: within 1.5% of its own
// table at every energy from 12.5 keV to 1 GeV where it has neighbours on both sides (found:
// 1.34% at most, argon at 30 keV; 0.6% rms or less), 5% for carbon between hydrogen and
// nitrogen (found 4.7% at 12.5 keV). Beyond the heaviest table the ratio is held: lead from
// iodine alone (29 units of Z) is off by up to 15% at the lowest energies; one unit of Z,
// as for bismuth from lead, costs at most 0.5% near Z = 53 (Te from I).
TEST(KiroRadiative, LeaveOneOutAccuracy) {
    int interior = 0;
    for (const RadiativeCheck& c : radiative_leave_one_out()) {
        if (c.Z == 1 || c.Z == 82) continue; // no neighbour on one side
        EXPECT_LT(std::fabs(c.max_err), c.Z == 6 ? 0.05 : 0.015) << "Z = " << c.Z << " at T = " << c.at_T;
        EXPECT_LT(c.rms, c.Z == 6 ? 0.025 : 0.006) << "Z = " << c.Z;
        if (c.Z == 52) {
            EXPECT_EQ(c.hold_from, 53);
            EXPECT_LT(std::fabs(c.hold_err), 0.006);
        }
        ++interior;
    }
    EXPECT_EQ(interior, 14);
}

// A folder given with --estar is searched before the project's: its table of bismuth is used,
// lead still comes from the project's folder.
TEST(KiroRadiative, AddedFolderIsSearchedFirst) {
    const std::vector<std::string> saved = estar_search_path();
    ASSERT_EQ(saved.size(), 1u);
    const double APb = AtomicWeight(82, nullptr), ABi = AtomicWeight(83, nullptr);
    const double pb = detail::element_radiative(82, APb, 1.0);
    const double bi_theory = detail::element_radiative(83, ABi, 1.0);
    // lead and bismuth differ by about Z^2/A: a 2.4% higher radiative stopping power per gram
    EXPECT_NEAR(bi_theory / pb, (83.0 * 84.0 / ABi) / (82.0 * 83.0 / APb), 0.01);
    testsupport::Scratch s;
    ASSERT_EQ(testsupport::run("mkdir -p radiative"), 0);
    {
        std::ifstream in(saved[0] + "/radiative/radiative_Pb.csv");
        std::ofstream out("radiative/radiative_Bi.csv");
        std::string line;
        while (std::getline(in, line)) {
            double T, S;
            if (line[0] != '#' && std::sscanf(line.c_str(), "%lf,%lf", &T, &S) == 2) {
                char b[64];
                std::snprintf(b, sizeof b, "%.4E,%.4E", T, 2 * S); // a made-up table: twice lead's
                line = b;
            }
            out << line << "\n";
        }
    }
    add_estar_dir(s.path());
    EXPECT_TRUE(has_estar_table(83));
    EXPECT_NEAR(detail::element_radiative(83, ABi, 1.0) / (2 * pb), 1, 1e-4);
    EXPECT_DOUBLE_EQ(detail::element_radiative(82, APb, 1.0), pb);
    EXPECT_EQ(estar_search_path().size(), 2u);
    set_estar_dir(saved[0]);
    EXPECT_FALSE(has_estar_table(83));
    EXPECT_DOUBLE_EQ(detail::element_radiative(83, ABi, 1.0), bi_theory);
}

} // namespace
