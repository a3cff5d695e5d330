// K-shell fluorescence set-up: the listing for vacuum, disabled and enabled regions, the
// emission probabilities of silicon and carbon, the reference rows and zero entries of the
// atomic table, Moseley's law for its K-alpha-1 energies, and the zero-fraction interpolation.
#include "io/fio.h"
#include "kernel.h"
#include "listing.h"
#include "reference.h"
#include "samplers/edgtab.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using testsupport::read_file;
using testsupport::Scratch;

using testsupport::Listing;

void name_medium(int m, const char *name) {
    std::memset(&MEDIAC.MEDNAM[m][1], ' ', 24);
    std::memcpy(&MEDIAC.MEDNAM[m][1], name, std::strlen(name));
}

// Media 1 NAI, 2 SI, 3 GE, 4 POLYPROPYLENE with their K-edge energies (MeV) as the data file
// would give them; every region cleared.
void set_media() {
    for (int r = 1; r <= MXREG; ++r) {
        MISC.MEDREG[r] = 0;
        EDGE.KEDGEZ[r] = 0;
    }
    for (int m = 1; m <= MXMED; ++m) {
        EDGE.EALPHA1[m] = EDGE.EALPHA2[m] = EDGE.EBETA1[m] = EDGE.EBETA2[m] = 0.0f;
        EDGE.BKR1[m] = EDGE.BKR2[m] = EDGE.BKR3[m] = EDGE.BKR4[m] = 0.0f;
    }
    name_medium(1, "NAI");
    name_medium(2, "SI");
    name_medium(3, "GE");
    name_medium(4, "POLYPROPYLENE");
    PHOTIN.EBINDA[1] = 0.03317f;
    PHOTIN.EBINDA[2] = 0.001839f;
    PHOTIN.EBINDA[3] = 0.0111f;
    PHOTIN.EBINDA[4] = 0.000284f;
}

// Region 1 vacuum (its element set, still vacuum), region 2 NaI without fluorescence,
// region 3 germanium with Ge, region 4 silicon with Si, region 5 polypropylene with C.
TEST(Edgset, ListsVacuumDisabledAndEnabledRegions) {
    Scratch scratch;
    set_media();
    const int med[6] = {0, 0, 1, 3, 2, 4};
    const int z[6] = {0, 32, 0, 32, 14, 6};
    for (int r = 1; r <= 5; ++r) {
        MISC.MEDREG[r] = med[r];
        EDGE.KEDGEZ[r] = z[r];
    }
    Listing listing;
    EDGSET(5);
    const std::string text = listing.text();
    EXPECT_TRUE(reference::matches("listings/edgset_regions.txt", text));
    // The header as the set-up writes it, then an empty record.
    EXPECT_EQ(
        text.substr(0, text.find("      1 ")),
        " OUTPUT FROM SUBROUTINE EDGSET;\n REGION MEDIUM NAME                         K-EDGE    EALPHA1   "
        "EALPHA2   EBETA1    EBETA2   BKR1     BKR2     BKR3    BKR4\n\n");
    // Germanium: the line energies of the table converted to MeV.
    EXPECT_FLOAT_EQ(EDGE.EALPHA1[3], 9.886e-3f);
    EXPECT_FLOAT_EQ(EDGE.EALPHA2[3], 9.855e-3f);
    EXPECT_FLOAT_EQ(EDGE.EBETA1[3], 10.98e-3f);
    EXPECT_FLOAT_EQ(EDGE.EBETA2[3], 11.1e-3f);
    EXPECT_FLOAT_EQ(EDGE.BKR1[3], 0.54f * 0.868f);
    // NaI, disabled, keeps no data.
    EXPECT_EQ(EDGE.BKR1[1], 0.0f);
}

TEST(Edgset, SiliconNeverChoosesKBeta2AndCarbonEmitsNothing) {
    Scratch scratch;
    set_media();
    MISC.MEDREG[1] = 2;
    EDGE.KEDGEZ[1] = 14;
    MISC.MEDREG[2] = 4;
    EDGE.KEDGEZ[2] = 6;
    Listing listing;
    EDGSET(2);
    listing.text();
    // Si: yield 0.047, K-shell fraction 0.911; intensities 100, 50, 4.0, 0 (total 154).
    const double bkr1 = double(0.047f) * double(0.911f);
    EXPECT_FLOAT_EQ(EDGE.BKR1[2], float(bkr1));
    EXPECT_FLOAT_EQ(EDGE.BKR2[2], float(bkr1 * 100.0 / 154.0));
    EXPECT_FLOAT_EQ(EDGE.BKR3[2], float(bkr1 * 150.0 / 154.0));
    EXPECT_EQ(EDGE.BKR4[2], EDGE.BKR1[2]); // K-beta-2 has no share
    EXPECT_LT(EDGE.BKR2[2], EDGE.BKR3[2]);
    EXPECT_LT(EDGE.BKR3[2], EDGE.BKR4[2]);
    // C: fluorescence switched on, but no X-ray: the whole binding energy stays local.
    EXPECT_EQ(EDGE.BKR1[4], 0.0f);
    EXPECT_EQ(EDGE.BKR2[4], 0.0f);
    EXPECT_EQ(EDGE.BKR3[4], 0.0f);
    EXPECT_EQ(EDGE.BKR4[4], 0.0f);
    EXPECT_FLOAT_EQ(EDGE.EALPHA1[4], 0.277e-3f);
}

// Two regions of one medium with different elements: the higher-numbered region's data stand.
TEST(Edgset, LastRegionOfAMediumSetsItsData) {
    Scratch scratch;
    set_media();
    MISC.MEDREG[1] = 3;
    EDGE.KEDGEZ[1] = 32;
    MISC.MEDREG[2] = 3;
    EDGE.KEDGEZ[2] = 53;
    Listing listing;
    EDGSET(2);
    listing.text();
    EXPECT_FLOAT_EQ(EDGE.EALPHA1[3], 28.612e-3f);
    EXPECT_FLOAT_EQ(EDGE.BKR1[3], 0.882f * 0.835f);
}

TEST(Edgtab, ReferenceRowsStandAsPrinted) {
    struct Row {
        int z;
        float v[10]; // EALF1 EALF2 EBET1 EBET2 OMEGA PHOTOK PKA1 PKA2 PKB1 PKB2
    };
    const Row rows[] = {
        {1, {0, 0, 0, 0, 0, 1.0f, 100, 0, 0, 0}},
        {6, {0.277f, 0, 0, 0, 0, 1.0f, 100, 0, 0, 0}},
        {13, {1.487f, 1.486f, 1.557f, 0, 0.0357f, 0.916f, 100, 50, 2.8f, 0}},
        {14, {1.74f, 1.739f, 1.836f, 0, 0.047f, 0.911f, 100, 50, 4.0f, 0}},
        {32, {9.886f, 9.855f, 10.98f, 11.1f, 0.54f, 0.868f, 100, 51.3f, 22.2f, 0}},
        {53, {28.612f, 28.317f, 32.3f, 33.0f, 0.882f, 0.835f, 100, 53.8f, 29.0f, 6.1f}},
        {82, {74.969f, 72.804f, 84.936f, 87.3f, 0.968f, 0.788f, 100, 59.3f, 33.8f, 10.2f}},
        {100, {122.19f, 116.28f, 137.69f, 141.7f, 0.98f, 0.746f, 100, 64.8f, 34.5f, 13.5f}},
    };
    const auto &T = EDGTAB;
    for (const auto &r : rows) {
        const float got[10] = {T.EALF1[r.z],  T.EALF2[r.z], T.EBET1[r.z], T.EBET2[r.z], T.OMEGA[r.z],
                               T.PHOTOK[r.z], T.PKA1[r.z],  T.PKA2[r.z],  T.PKB1[r.z],  T.PKB2[r.z]};
        for (int k = 0; k < 10; ++k)
            EXPECT_EQ(got[k], r.v[k]) << "Z=" << r.z << " column " << k + 1;
    }
    EXPECT_EQ(T.PHOTOK[11], 0.928f);
}

TEST(Edgtab, ZeroEntriesAndShape) {
    const auto &T = EDGTAB;
    for (int z = 1; z <= 100; ++z) {
        SCOPED_TRACE("Z=" + std::to_string(z));
        EXPECT_EQ(T.PKA1[z], 100.0f);
        EXPECT_GT(T.PHOTOK[z], 0.7f);
        EXPECT_LE(T.PHOTOK[z], 1.0f);
        if (z <= 10) {
            EXPECT_EQ(T.PHOTOK[z], 1.0f);
        }
        if (z <= 12) {
            EXPECT_EQ(T.OMEGA[z], 0.0f);
            EXPECT_EQ(T.PKA2[z], 0.0f);
        } else {
            EXPECT_GT(T.OMEGA[z], 0.0f);
            EXPECT_LE(T.OMEGA[z], 0.98f);
            EXPECT_GT(T.PKA2[z], 45.0f);
            EXPECT_GT(T.PKB1[z], 0.0f);
            // K-alpha-2 lies just below K-alpha-1, K-beta-1 above both.
            EXPECT_LE(T.EALF2[z], T.EALF1[z]);
            EXPECT_GT(T.EBET1[z], T.EALF1[z]);
        }
        if (z <= 11) {
            EXPECT_EQ(T.EBET1[z], 0.0f);
            EXPECT_EQ(T.PKB1[z], 0.0f);
        }
        if (z <= 29) {
            EXPECT_EQ(T.EBET2[z], 0.0f);
        } else if (z > 30) {
            EXPECT_GT(T.EBET2[z], T.EBET1[z]);
        }
        if (z <= 35) {
            EXPECT_EQ(T.PKB2[z], 0.0f);
        } else {
            EXPECT_GT(T.PKB2[z], 0.0f);
        }
    }
    EXPECT_LT(T.PHOTOK[100], T.PHOTOK[11]);
}

// Moseley's law (H. G. J. Moseley, Phil. Mag. 27 (1914) 703): E(K-alpha) = (3/4) Ry (Z - 1)^2,
// Ry = 13.606 eV. It holds within a few per cent up to Z = 50, before relativistic effects
// grow; a column shifted by one row or one line is far outside.
TEST(Edgtab, KAlphaEnergiesFollowMoseleysLaw) {
    constexpr double RY_KEV = 13.6057e-3; // Rydberg energy, keV (CODATA)
    for (int z = 11; z <= 50; ++z) {
        const double moseley = 0.75 * RY_KEV * (z - 1) * (z - 1);
        EXPECT_NEAR(EDGTAB.EALF1[z] / moseley, 1.0, 0.05) << "Z=" << z;
    }
}

// A zero K-shell fraction is replaced, in the table, by the line between the nearest non-zero
// entries. The table has none, so the rule is tried on two entries set to 0 and restored.
TEST(Edgset, ZeroKShellFractionIsInterpolatedInZ) {
    Scratch scratch;
    set_media();
    const float p40 = EDGTAB.PHOTOK[40], p41 = EDGTAB.PHOTOK[41];
    EDGTAB.PHOTOK[40] = 0.0f;
    EDGTAB.PHOTOK[41] = 0.0f;
    MISC.MEDREG[1] = 3;
    EDGE.KEDGEZ[1] = 40;
    Listing listing;
    EDGSET(1);
    listing.text();
    const double lo = EDGTAB.PHOTOK[39], hi = EDGTAB.PHOTOK[42];
    const float want = float(hi + (42 - 40) * (lo - hi) / (42 - 39));
    EXPECT_EQ(EDGTAB.PHOTOK[40], want);
    EXPECT_EQ(EDGTAB.PHOTOK[41], 0.0f); // only the entry in use is filled
    EXPECT_FLOAT_EQ(EDGE.BKR1[3], float(double(EDGTAB.OMEGA[40]) * want));
    EDGTAB.PHOTOK[40] = p40;
    EDGTAB.PHOTOK[41] = p41;
}

using EdgsetDeathTest = ::testing::Test;

TEST_F(EdgsetDeathTest, ValuesOutsideTheTablesStopTheSetUp) {
    Scratch scratch;
    set_media();
    std::fflush(nullptr);
    // An element beyond the table.
    EXPECT_EXIT(
        {
            fio::open(6, "vaskjob.out", fio::Status::Replace);
            MISC.MEDREG[2] = 3;
            EDGE.KEDGEZ[2] = 101;
            EDGSET(2);
        },
        ::testing::ExitedWithCode(1), "REGION     2 HAS KEDGEZ=   101; THE ATOMIC TABLE HOLDS Z = 1 TO 100");
    // A medium beyond the media.
    EXPECT_EXIT(
        {
            fio::open(6, "vaskjob.out", fio::Status::Replace);
            MISC.MEDREG[1] = 21;
            EDGE.KEDGEZ[1] = 32;
            EDGSET(1);
        },
        ::testing::ExitedWithCode(1), "REGION     1 HAS MEDIUM    21; MEDIA 0 TO 20 ARE ALLOWED");
    // A zero K-shell fraction with no entry above it to interpolate from.
    EXPECT_EXIT(
        {
            fio::open(6, "vaskjob.out", fio::Status::Replace);
            EDGTAB.PHOTOK[100] = 0.0f;
            MISC.MEDREG[1] = 3;
            EDGE.KEDGEZ[1] = 100;
            EDGSET(1);
        },
        ::testing::ExitedWithCode(1), "NO K-SHELL FRACTION FOR Z= 100");
}

} // namespace
