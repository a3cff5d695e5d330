// The energy-deposition and event-count summaries: the printed pages of a small filled tally
// against reference listings, row 4 as the sum of the three charge rows, the total fraction,
// counts beyond 32 bits, an empty geometry, no energy brought in, and the region capacity.
#include "io/fio.h"
#include "kernel.h"
#include "listing.h"
#include "reference.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using testsupport::read_file;
using testsupport::Scratch;

using testsupport::Listing;

void clear_all() {
    for (auto &row : ETALY1.EDEPTB)
        for (auto &reg : row)
            for (auto &v : reg)
                v = 0.0;
    for (auto &row : NTALY1.NEVTB)
        for (auto &reg : row)
            for (auto &v : reg)
                v = 0;
}

// Two regions, 10 MeV brought in and all of it reported: electrons (row 1) in region 1 at
// codes 0 and 1, photons (row 2) at code 3 in region 1 and code 4 in region 2, positrons
// (row 3) in region 2 at codes 0 and 2. Fractions .25, .05, .1, .025, .075, .5; total 1.
void fill_small() {
    clear_all();
    ECNSV1(0, 2, 0.0);
    NTALLY(0, 2);
    auto &E = ETALY1.EDEPTB;
    auto &N = NTALY1.NEVTB;
    E[1][1][1] = 2.5;
    N[1][1][1] = 40;
    E[1][1][2] = 0.5;
    N[1][1][2] = 3;
    E[2][1][4] = 1.0;
    N[2][1][4] = 2;
    E[2][2][5] = 0.25;
    N[2][2][5] = 7;
    E[3][2][1] = 0.75;
    N[3][2][1] = 11;
    E[3][2][3] = 5.0;
    N[3][2][3] = 1;
    N[2][2][1] = 123456; // photon steps deposit nothing but are counted
}

TEST(Tallies, EnergySummaryPagesOfASmallTally) {
    Scratch scratch;
    fill_small();
    Listing listing;
    ECNSV1(1, 2, 10.0);
    EXPECT_TRUE(reference::matches("listings/ecnsv1_small.txt", listing.text()));
    // Row 4 holds the sum of the three charge rows, divided like them.
    for (int ir = 1; ir <= 2; ++ir)
        for (int k = 1; k <= 5; ++k)
            EXPECT_DOUBLE_EQ(ETALY1.EDEPTB[4][ir][k],
                             ETALY1.EDEPTB[1][ir][k] + ETALY1.EDEPTB[2][ir][k] + ETALY1.EDEPTB[3][ir][k]);
    EXPECT_DOUBLE_EQ(ETALY1.EDEPTB[3][2][3], 0.5);
}

TEST(Tallies, CountSummaryPagesOfASmallTally) {
    Scratch scratch;
    fill_small();
    Listing listing;
    NTALLY(1, 2);
    EXPECT_TRUE(reference::matches("listings/ntally_small.txt", listing.text()));
    for (int ir = 1; ir <= 2; ++ir)
        for (int k = 1; k <= 5; ++k)
            EXPECT_EQ(NTALY1.NEVTB[4][ir][k],
                      NTALY1.NEVTB[1][ir][k] + NTALY1.NEVTB[2][ir][k] + NTALY1.NEVTB[3][ir][k]);
}

// The last record of the energy summary: the grand sum over the three charge rows, equal to
// the row-4 sum, and 1 when all the energy brought in was reported.
TEST(Tallies, TotalFractionIsTheGrandSum) {
    Scratch scratch;
    clear_all();
    ECNSV1(0, 3, 0.0);
    // 0.1 MeV in each of 45 cells: an inexact binary fraction, summed over many entries.
    for (int iq = 1; iq <= 3; ++iq)
        for (int ir = 1; ir <= 3; ++ir)
            for (int k = 1; k <= 5; ++k)
                ETALY1.EDEPTB[iq][ir][k] = 0.1;
    Listing listing;
    ECNSV1(1, 3, 4.5);
    const std::string text = listing.text();
    const auto last = text.rfind(" TOTAL FRACTION=");
    ASSERT_NE(last, std::string::npos);
    EXPECT_EQ(text.substr(last),
              " TOTAL FRACTION=   1.000000         NOTE: THIS NUMBER SHOULD BE VERY CLOSE TO UNITY\n");
    // The row-4 column-sum line ends with the row-4 sum, the same within rounding (it is summed
    // in another order).
    const auto all = text.find("1ENERGY DEPOSITION SUMMARY FOR ALL PARTICLES:");
    const auto colsum = text.find("   COL SUM", all);
    ASSERT_NE(colsum, std::string::npos);
    const std::string line = text.substr(colsum, text.find('\n', colsum) - colsum);
    ASSERT_EQ(line.size(), 12u + 5 * 15 + 5 + 15);
    for (int k = 0; k < 5; ++k)
        EXPECT_NEAR(std::stod(line.substr(12 + 15 * k, 15)), 0.2, 1e-7) << line;
    EXPECT_NEAR(std::stod(line.substr(12 + 75 + 5, 15)), 1.0, 1e-7) << line;
}

TEST(Tallies, NoRegionsPrintHeadersZeroSumsAndZeroTotals) {
    Scratch scratch;
    clear_all();
    Listing listing;
    ECNSV1(1, 0, 10.0);
    NTALLY(1, 0);
    EXPECT_TRUE(reference::matches("listings/tallies_no_regions.txt", listing.text()));
}

// No energy brought in (no history run): the fractions are undefined, so the summary says so
// and shows the energies in MeV; never a page of NaN.
TEST(Tallies, NoEnergyBroughtInPrintsMeVWithANote) {
    Scratch scratch;
    clear_all();
    ECNSV1(0, 1, 0.0);
    ETALY1.EDEPTB[2][1][4] = 0.662;
    Listing listing;
    ECNSV1(1, 1, 0.0);
    const std::string text = listing.text();
    EXPECT_EQ(
        text.substr(0, text.find("1ENERGY")),
        "\n ***** NOTE: TOTKE= 0 IN SUBROUTINE ECNSV1; NO ENERGY WAS BROUGHT IN, SO THE ENERGIES BELOW ARE "
        "IN MEV, NOT FRACTIONS *****\n");
    EXPECT_EQ(text.find("nan"), std::string::npos);
    EXPECT_EQ(text.find("INF"), std::string::npos);
    EXPECT_NE(text.find("      1         .000000        .000000        .000000       .6620000        .000000"
                        "            .6620000    \n"),
              std::string::npos);
    EXPECT_NE(text.find(" TOTAL FRACTION=   .6620000    "), std::string::npos);
}

// Counts are 64-bit. A record holding a count the library's 32-bit integers cannot show is
// written in the same columns with F15.0 fields; the other records keep I15.
TEST(Tallies, CountsBeyondThirtyTwoBitsKeepTheirColumns) {
    Scratch scratch;
    clear_all();
    NTALLY(0, 2);
    NTALY1.NEVTB[1][1][1] = 3000000000LL;
    NTALY1.NEVTB[1][2][2] = 5;
    Listing listing;
    NTALLY(1, 2);
    const std::string text = listing.text();
    EXPECT_NE(
        text.find(
            "\n      1         3000000000.             0.             0.             0.             0."
            "         3000000000.\n      2                   0              5              0              0"
            "              0                   5\n"),
        std::string::npos);
    EXPECT_NE(
        text.find("\n   COL SUM      3000000000.             5.             0.             0.             0."
                  "         3000000005.\n"),
        std::string::npos);
    EXPECT_NE(text.find(" TOTAL NUMBER OF EVENTS=    3000000005.\n"), std::string::npos);
    // The photon page has only small counts and keeps its integer fields.
    EXPECT_NE(
        text.find("\n   COL SUM                0              0              0              0              0"
                  "                   0\n"),
        std::string::npos);
}

// The capacity: 2000 regions are accepted in both modes.
TEST(Tallies, TwoThousandRegionsAreAccepted) {
    Scratch scratch;
    clear_all();
    ECNSV1(0, MXREG, 1.0);
    NTALLY(0, MXREG);
    ETALY1.EDEPTB[2][MXREG][5] = 1.0;
    NTALY1.NEVTB[2][MXREG][5] = 1;
    Listing listing;
    ECNSV1(1, MXREG, 1.0);
    NTALLY(1, MXREG);
    const std::string text = listing.text();
    EXPECT_NE(
        text.find("\n   2000         .000000        .000000        .000000        .000000       1.000000"
                  "            1.000000    \n"),
        std::string::npos);
    EXPECT_NE(
        text.find("\n   2000                   0              0              0              0              1"
                  "                   1\n"),
        std::string::npos);
    EXPECT_NE(text.find(" TOTAL NUMBER OF EVENTS=              1\n"), std::string::npos);
}

using TalliesDeathTest = ::testing::Test;

TEST_F(TalliesDeathTest, MoreRegionsThanTheCapacityStopTheRun) {
    Scratch scratch;
    std::fflush(nullptr);
    const char *ecnsv1 = "\n\n\n ***** NOTE: STOPPED IN SUBROUTINE ECNSV1 BECAUSE NREG=  2001 IS LARGER THAN "
                         "$MXREG=  2000 *****\n";
    const char *ntally = "\n\n\n ***** NOTE: STOPPED IN SUBROUTINE NTALLY BECAUSE NREG=  2001 IS LARGER THAN "
                         "$MXREG=  2000 *****\n";
    for (int mode : {0, 1}) {
        EXPECT_EXIT(
            {
                fio::open(6, "vaskjob.out", fio::Status::Replace);
                ECNSV1(mode, MXREG + 1, 1.0);
            },
            ::testing::ExitedWithCode(1),
            "STOPPED IN SUBROUTINE ECNSV1 BECAUSE NREG=  2001 IS LARGER THAN "
            "\\$MXREG=  2000");
        EXPECT_EQ(read_file("vaskjob.out"), ecnsv1) << "mode " << mode;
        EXPECT_EXIT(
            {
                fio::open(6, "vaskjob.out", fio::Status::Replace);
                NTALLY(mode, MXREG + 1);
            },
            ::testing::ExitedWithCode(1),
            "STOPPED IN SUBROUTINE NTALLY BECAUSE NREG=  2001 IS LARGER THAN "
            "\\$MXREG=  2000");
        EXPECT_EQ(read_file("vaskjob.out"), ntally) << "mode " << mode;
    }
}

} // namespace
