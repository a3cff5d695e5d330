// The set-up routine HATCH and its data-file reader: locating media, both header layouts,
// Rayleigh records, the echo file, unit conversion, cut-offs and densities, the fatal stops
// and the checks of counts, locators and length unit; the sine table of the first call.
#include "io/fio.h"
#include "kernel.h"
#include "particle.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testsupport::read_file;
using testsupport::Scratch;

// The position in this list is the medium number: entry m - 1 is medium m, so NAI is medium 1 and
// CDTE medium 12. The density list of the first reader case and the twelve-media test both index
// by this order, so a new name belongs at the end.
const std::vector<std::string> kTwelve = {"NAI", "SI", "GE", "POLYPROPYLENE", "AIR", "H2O", "AL",
                                          "PB",  "CU", "FE", "CZT",           "CDTE"};

// Writes vaskjob.xse in the current folder with the fixture generator.
void make_xse(const std::string &args, const std::string &file = "vaskjob.xse") {
    // The file name is relative, so a Scratch folder must be current before the call. The options
    // are pasted into a shell command as they stand, and a value with a blank needs its own
    // quotes, as in "NAI= NAI".
    const std::string cmd =
        std::string("python3 ") + SOURCE_DIR + "/tools/make_fixture.py xse " + file + " " + args;
    // A fatal assertion leaves only this helper, not the test that called it: after a failed
    // generator run the caller still goes on to HATCH.
    ASSERT_EQ(testsupport::run(cmd), 0) << cmd;
}

// The blocks HATCH reads and writes, back to their state at program load (regions: vacuum).
void reset_blocks(const std::vector<std::string> &names) {
    // Assigning a fresh object clears whole blocks, so that no table of an earlier case can make a
    // later one pass. THRESH, MISC and BOUNDS are cleared only member by member below;
    // BOUNDS.VACSTP is not among them and carries over from one HATCH call to the next.
    MEDIA = Media{};
    ELECIN = Elecin{};
    PHOTIN = Photin{};
    // HALFPW is filled by SINTAB along with the sine table, not from the data file. Its 51 floats
    // (index 0 unused by the tests, then 1 to 50) are therefore saved across the clearing of
    // BREMPR.
    const float *halfpw = BREMPR.HALFPW;
    float keep[51];
    std::memcpy(keep, halfpw, sizeof keep);
    BREMPR = Brempr{};
    std::memcpy(BREMPR.HALFPW, keep, sizeof keep);
    for (int m = 1; m <= MXMED; ++m)
        THRESH.AE[m] = THRESH.AP[m] = THRESH.UE[m] = THRESH.UP[m] = 0.0f;
    // Regions count from 1, and medium 0 means vacuum. Cut-offs and densities of 0 leave HATCH to
    // fill them from the medium, so a case sets just the regions it is about.
    for (int r = 1; r <= MXREG; ++r) {
        MISC.MEDREG[r] = 0;
        MISC.RHOREG[r] = 0.0f;
        MISC.IRAYRG[r] = 0;
        BOUNDS.ECUT[r] = BOUNDS.PCUT[r] = 0.0f;
    }
    // These unit numbers must agree with the ones open_units opens: 12 for the data file and 8 for
    // the echo. A DUNIT of 1 keeps lengths in cm.
    MISC.KDATA = 12;
    MISC.KECHO = 8;
    MISC.DUNIT = 1.0f;
    MEDIA.NMED = int32_t(names.size());
    for (int m = 1; m <= MXMED; ++m)
        for (int k = 1; k <= 24; ++k)
            MEDIAC.MEDNAM[m][k] = ' ';
    // Names are fixed fields of 24 characters counted from 1, without a terminating null. The
    // blanks written above stay as padding behind a shorter name; a name longer than 24 characters
    // would run past its field.
    for (size_t m = 0; m < names.size(); ++m)
        std::memcpy(&MEDIAC.MEDNAM[m + 1][1], names[m].data(), names[m].size());
}

// Unit 6 is the listing, 8 the echo and 12 the data file. The data file is opened as an existing
// one, so make_xse has to run first in the same folder.
void open_units() {
    fio::open(6, "vaskjob.out", fio::Status::Replace);
    fio::open(8, "vaskjob.dummy", fio::Status::Replace);
    fio::open(12, "vaskjob.xse", fio::Status::Old);
}
// The units are closed before the listing or the echo is read back, and before the next call opens
// the same numbers again.
void close_units() {
    fio::close(6);
    fio::close(8);
    fio::close(12);
}

// One HATCH call on the current vaskjob.xse; returns the listing.
std::string hatch(const std::vector<std::string> &names, const std::function<void()> &before = {}) {
    // The order matters: the reset comes first because it would wipe what the case sets, and the
    // case's settings come before HATCH because HATCH reads them. After the return the blocks
    // still hold the loaded tables for the caller to check.
    reset_blocks(names);
    if (before) before();
    open_units();
    HATCH();
    close_units();
    return read_file("vaskjob.out");
}

// A line end at the close of the text gives no extra empty entry, so the counts of two files can
// be compared directly.
std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

// For a name of blanks only, find_last_not_of returns npos; adding 1 wraps to 0 and the result is
// an empty string.
std::string name_of(int m) {
    std::string s(&MEDIAC.MEDNAM[m][1], 24);
    return s.substr(0, s.find_last_not_of(' ') + 1);
}

// --- The sine table -------------------------------------------------------------------------

TEST(SineTable, LocatorAndExactZeros) {
    SINTAB();
    // A thousand intervals cover 0 to 5 pi/2, hence 1000 / (5 pi/2) = 127.32 intervals per radian.
    // The offset 2 puts angle 0 at the start of interval 2 and leaves interval 1 for the stretch
    // just below 0.
    EXPECT_EQ(UPHIIN.SNLOC0, 2.0f);
    EXPECT_NEAR(UPHIIN.SNLOC1, 2000.0 / (5.0 * M_PI), 2e-5);
    // Angle 0 lies in interval 2, and the table gives exactly 0 there.
    const int32_t L0 = LOCATE(UPHIIN.SNLOC0, UPHIIN.SNLOC1, 0.0f);
    EXPECT_EQ(L0, 2);
    EXPECT_EQ(LOOKUP(UPHIIN.SNTAB0, UPHIIN.SNTAB1, L0, 0.0f), 0.0f);
    // sin(pi/2) = 1 and cos 0 = sin(5 pi/2) = 1 within 1E-5.
    const float h = float(double(UPHIOT.PI) / 2.0);
    EXPECT_NEAR(LOOKUP(UPHIIN.SNTAB0, UPHIIN.SNTAB1, LOCATE(UPHIIN.SNLOC0, UPHIIN.SNLOC1, h), h), 1.0, 1e-5);
    // The upper end of the table's range: a cosine is looked up as the sine of 5 pi/2 minus the
    // angle, so angle 0 needs this last point.
    const float f = UPHIOT.FIVPI2;
    EXPECT_NEAR(LOOKUP(UPHIIN.SNTAB0, UPHIIN.SNTAB1, LOCATE(UPHIIN.SNLOC0, UPHIIN.SNLOC1, f), f), 1.0, 1e-5);
}

TEST(SineTable, IntervalsHoldingAZeroArePinnedAndTheirLinesPassThroughIt) {
    SINTAB();
    // With single-precision interval bounds WID*(ISUB-2) and the constants PI and TWOPI, the
    // intervals that hold a zero of sine are 1 and 2 (0 is the end of one and the start of
    // the other), 402 (pi) and 801 (2 pi).
    const float WID = float(double(UPHIOT.FIVPI2) / 1000.0);
    // These are the rounded constants, not the exact zeros of sine. A line pinned to the float PI
    // gives exactly 0 when the float PI is looked up.
    const float Z[3] = {0.0f, UPHIOT.PI, UPHIOT.TWOPI};
    std::vector<int> holding;
    // Interval 402 starts at 400 WID, about pi, and interval 801 ends at 800 WID, about 2 pi. In
    // exact arithmetic 401 and 802 would share those edges; rounding leaves each zero in one
    // interval only. The bounds must therefore be rounded to float at exactly these steps, or the
    // list checked at the end changes.
    for (int i = 1; i <= 1002; ++i) {
        const float a = float(double(WID) * (i - 2)), b = float(double(a) + double(WID));
        for (float z : Z)
            if (a <= z && z <= b) {
                holding.push_back(i);
                // The line is forced through the zero: SNTAB0 = -SNTAB1 * zero.
                EXPECT_EQ(UPHIIN.SNTAB0[i], float(-double(UPHIIN.SNTAB1[i]) * double(z))) << "interval " << i;
                // One zero is enough for an interval; leaving here keeps it from being listed
                // twice.
                break;
            }
    }
    EXPECT_EQ(holding, (std::vector<int>{1, 2, 402, 801}));
}

TEST(SineTable, FollowsTheSineOverTheWholeRangeAndHalfPowers) {
    SINTAB();
    double worst = 0.0;
    const int n = 200000;
    for (int j = 0; j <= n; ++j) {
        // 200001 angles over 1000 intervals give about 200 samples in each, enough to meet the
        // largest deviation within an interval and not just the values at its ends.
        const float t = float(double(UPHIOT.FIVPI2) * j / n);
        const float s = LOOKUP(UPHIIN.SNTAB0, UPHIIN.SNTAB1, LOCATE(UPHIIN.SNLOC0, UPHIIN.SNLOC1, t), t);
        worst = std::max(worst, std::fabs(double(s) - std::sin(double(t))));
    }
    // A straight line over an interval of width w deviates from sin by up to w^2/8 (w = 7.85E-3:
    // 7.7E-6); the least-squares fit halves that, single-precision rounding adds about 1E-7.
    EXPECT_LT(worst, 8.0e-6);
    EXPECT_GT(worst, 1.0e-6); // a line, not a library call
    // HALFPW[I] is 2 to the power 1 - I: 1 for I = 1, 0.5 for I = 2, 0.25 for I = 3. Powers of two
    // are exact in single precision, so equality is required and no tolerance is needed.
    for (int I = 1; I <= 50; ++I)
        EXPECT_EQ(BREMPR.HALFPW[I], std::ldexp(1.0f, 1 - I)) << I;
}

// --- The reader -----------------------------------------------------------------------------

struct ReadCase {
    const char *what;
    const char *args;               // fixture generator options
    std::vector<std::string> names; // media requested, in this order
    // Runs between the reset of the blocks and the HATCH call; empty when the case needs no region
    // settings.
    std::function<void()> setup;    // region settings before the call
    // Runs after HATCH while the scratch folder still exists, so it may look at the blocks, the
    // listing and the echo file.
    std::function<void(const std::string &listing)> check;
};

TEST(HatchReader, TableOfFiles) {
    const ReadCase cases[] = {
        {"media in reverse order load in one pass",
         "--media CDTE,CZT,FE,CU,PB,AL,H2O,AIR,POLYPROPYLENE,GE,SI,NAI",
         kTwelve,
         {},
         [](const std::string &) {
             // In the order of the requested names, not of the file. The file runs backwards, so a
             // reader that numbered media by their place in the file would give medium 1 the
             // density of CDTE.
             const float rho[12] = {3.667f, 2.33f,  5.323f, 0.9f,   1.20479e-3f, 1.0f,
                                    2.699f, 11.35f, 8.96f,  7.874f, 5.78f,       6.2f};
             for (int m = 1; m <= 12; ++m)
                 EXPECT_EQ(MEDIA.RHO[m], rho[m - 1]) << name_of(m);
             // The echo lists the sections in file order: the last requested medium first.
             const std::string echo = read_file("vaskjob.dummy");
             // Searching backwards from position 0 finds the text only at the very start, which
             // makes this a test for a prefix.
             EXPECT_EQ(echo.rfind(" DATA FOR MEDIUM # 12, WHICH IS: MEDIUM=CDTE", 0), 0u);
         }},
        {"two sections of one name: the first wins",
         "--media SI,NAI --name SI=NAI",
         {"NAI"},
         {},
         [](const std::string &) {
             // The silicon section is relabelled NAI and stands before the real one. Density 2.33,
             // one element and the symbol SI show that its data were taken and the later section
             // of that name was passed over.
             EXPECT_EQ(MEDIA.RHO[1], 2.33f);
             EXPECT_EQ(BREMPR.NE[1], 1);
             EXPECT_EQ(std::string(&BREMPR.ELSYM[1][1][1], 2), "SI");
         }},
        {"layout B header: flags from columns 54, 64, 74",
         "--media NAI,SI --layout AB --flags 4,5,6",
         {"SI", "NAI"},
         {},
         [](const std::string &) {
             for (int m = 1; m <= 2; ++m) {
                 EXPECT_EQ(ELECIN.MFLAG1[m], 4);
                 EXPECT_EQ(ELECIN.MFLAG2[m], 5);
                 EXPECT_EQ(ELECIN.MFLAG3[m], 6);
             }
             // The file holds NAI first but the request puts it second, so its two elements must
             // land in medium 2, with iodine (Z = 53) as the second element.
             EXPECT_EQ(MEDIA.RHO[1], 2.33f);
             EXPECT_EQ(BREMPR.NE[2], 2);
             EXPECT_EQ(BREMPR.ZELEM[2][2], 53.0f);
             EXPECT_EQ(BREMPR.AELEM[2][2], 126.91f);
         }},
        {"Rayleigh records read when present, option not requested",
         "--media NAI,SI --rayleigh NAI",
         {"NAI", "SI"},
         {},
         [](const std::string &listing) {
             EXPECT_EQ(PHOTIN.NGR[1], 4);
             // The locator takes x from 0 to 1 to 1 + 3.999 x, that is 1 to 4.999, which stays in
             // interval 4 = NGR even at x = 1. With a slope of 4 it would reach 5, and HATCH
             // stops, as a case of the stop table shows.
             EXPECT_EQ(PHOTIN.RCO0[1], 1.0f);
             EXPECT_EQ(PHOTIN.RCO1[1], 3.999f);
             EXPECT_EQ(PHOTIN.RSCT1[1][4], 1.0f);
             EXPECT_EQ(PHOTIN.COHE0[1][12], 0.9f);
             EXPECT_EQ(MEDIA.RHO[2], 2.33f); // the section after the Rayleigh records
             EXPECT_EQ(listing, " RAYLEIGH DATA AVAILABLE FOR MEDIUM  1 BUT OPTION NOT REQUESTED.\n\n"
                                " VOR SUCCESSFULLY 'HATCHED' FOR     2 MEDIA.\n");
         }},
        {"Rayleigh records requested through a region switch",
         "--media NAI --rayleigh NAI",
         {"NAI"},
         [] {
             // The switch belongs to a region, not to a medium: one region that holds medium 1
             // with its switch on is enough to set IRAYMD[1].
             MISC.MEDREG[7] = 1;
             MISC.IRAYRG[7] = 1;
         },
         [](const std::string &listing) {
             EXPECT_EQ(MEDIA.IRAYMD[1], 1);
             EXPECT_EQ(PHOTIN.NGR[1], 4);
             EXPECT_EQ(listing, " RAYLEIGH OPTION REQUESTED FOR MEDIUM NUMBER  1\n\n"
                                " VOR SUCCESSFULLY 'HATCHED' FOR ONE MEDIUM.\n");
         }},
        {"IRAYL 0: the next line scanned is the one after the photon tables",
         "--media NAI,SI --filler 1",
         {"SI"},
         {},
         [](const std::string &) {
             EXPECT_EQ(PHOTIN.NGR[1], 0);
             EXPECT_EQ(MEDIA.RHO[1], 2.33f);
         }},
        {"a 16 x MEKE group with MEKE = 3 occupies 10 lines",
         "--media NAI --meke 3",
         {"NAI"},
         {},
         [](const std::string &) {
             EXPECT_EQ(MEDIA.MEKE[1], 3);
             const auto echo = lines_of(read_file("vaskjob.dummy"));
             // Indexes of the title lines of the electron tables and of the group that follows;
             // the records of the electron tables are the lines between the two.
             size_t t10 = 0, t11 = 0;
             for (size_t i = 0; i < echo.size(); ++i) {
                 if (echo[i].find("ECHO READ:($LGN(ESIG") != std::string::npos) t10 = i;
                 if (echo[i].find("ECHO READ:EBINDA") != std::string::npos) t11 = i;
             }
             // 16 values for each of 3 intervals make 48 numbers; at 5 to a line that is 9 full
             // lines and a tenth with 3. The next check looks at those last three.
             EXPECT_EQ(t11 - t10 - 1, 10u);
             EXPECT_EQ(echo[t11 - 1], "    0.00000E+00   1.00000E-02   0.00000E+00"); // PBR21, TMXS0, TMXS1
             // Interval 3 carries its 16 values: stopping power 1.5 RHO X0 converted to cm.
             EXPECT_NEAR(ELECIN.EDEDX0[1][3], 1.5 * 3.667, 1e-4);
             // The step limit is 0.01 radiation lengths in the file; multiplied by RLC it is in
             // cm.
             EXPECT_NEAR(ELECIN.TMXS0[1][3], 0.01 * MEDIA.RLC[1], 1e-7);
         }},
    };
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own folder, entered before the fixture is written and kept until its
        // check has read the files.
        Scratch scratch;
        make_xse(c.args);
        const std::string listing = hatch(c.names, c.setup);
        c.check(listing);
    }
}

TEST(HatchReader, EchoFileReproducesTheSectionBelowItsTitles) {
    Scratch scratch;
    make_xse("--media NAI --rayleigh NAI");
    hatch({"NAI"});
    const auto in = lines_of(read_file("vaskjob.xse"));
    const auto echo = lines_of(read_file("vaskjob.dummy"));
    std::vector<std::string> body, titles;
    // Titles are the lines HATCH adds; the rest are data records. Once they are sorted apart, the
    // body must match the input line for line, with no record lost or echoed twice.
    for (const auto &l : echo)
        (l.rfind(" ECHO READ:", 0) == 0 ? titles : body).push_back(l);
    ASSERT_EQ(body.size(), in.size());
    // The first two records are rewritten on the echo, the label with the medium number in front
    // and the composition line in a new format. The comparison with the input as it stands
    // therefore starts at the third.
    EXPECT_EQ(body[0], " DATA FOR MEDIUM #  1, WHICH IS:" + in[0]);
    EXPECT_EQ(body[1], " COMP,RHO=  3.667    ,NE= 2,COMPOSITION IS :");
    for (size_t i = 2; i < in.size(); ++i)
        EXPECT_EQ(body[i], in[i]) << "record " << i + 1;
    // The last four titles belong to the Rayleigh records, which is why the fixture is made with
    // them.
    const std::vector<std::string> expected = {
        " ECHO READ:$LGN(RLC,AE,AP,UE,UP(IM))",
        " ECHO READ:$LGN(MSGE,MGE,MSEKE,MEKE,MLEKE,MCMFP,MRANGE(IM)),IRAYL",
        " ECHO READ:($LGN(DL(I,IM)/1,2,3,4,5,6/),I=1,6)",
        " ECHO READ:DELCM(IM),($LGN(ALPHI,BPAR, DELPOS(I,IM)),I=1,2)",
        " ECHO READ:$LGN(XR0,TEFF0,BLCC,XCC(IM))",
        " ECHO READ:$LGN(EKE(IM)/0,1/)",
        " ECHO READ:($LGN(ESIG,PSIG,EDEDX,PDEDX,EBR1,PBR1,PBR2, TMXS(I,IM)/0,1/),I=1,NEKE)",
        " ECHO READ:EBINDA(IM),$LGN(GE(IM)/0,1/)",
        " ECHO READ:($LGN(GMFP,GBR1,GBR2(I,IM)/0,1/),I=1,NGE)",
        " ECHO READ:NGR(IM)",
        " ECHO READ:$LGN(RCO(IM)/0,1/)",
        " ECHO READ:($LGN(RSCT(I,IM)/0,1/),I=1,NGRIM)",
        " ECHO READ:($LGN(COHE(I,IM)/0,1/),I=1,NGE)",
    };
    EXPECT_EQ(titles, expected);
    // The title of each group stands right before its first record.
    EXPECT_EQ(echo[4], expected[0]);
    EXPECT_EQ(echo[5], in[4]);
}

TEST(Hatch, TwelveMediaFixtureLoadsAndEveryReachableEnergyMapsInsideTheTables) {
    Scratch scratch;
    std::string cmd = std::string("cp ") + SOURCE_DIR + "/tests/fixtures/twelve.xse vaskjob.xse";
    ASSERT_EQ(testsupport::run(cmd), 0);
    testsupport::seed(12345);
    const std::string listing = hatch(kTwelve);
    EXPECT_EQ(listing, " VOR SUCCESSFULLY 'HATCHED' FOR    12 MEDIA.\n");
    EXPECT_EQ(RANDOM.IXX, 12345); // a preset seed is kept
    // This is the single-precision number 0.5110034 written out in double precision; the mass is
    // carried over from a float, and a double 0.5110034 would not compare equal.
    EXPECT_EQ(USEFUL.DRMASS, 0.5110033750534058);
    EXPECT_EQ(USEFUL.DRMAS2, 2.0 * 0.5110033750534058);
    for (int m = 1; m <= 12; ++m) {
        SCOPED_TRACE(name_of(m));
        EXPECT_EQ(name_of(m), kTwelve[m - 1]);
        EXPECT_EQ(THRESH.AE[m], 0.512f);
        EXPECT_EQ(THRESH.AP[m], 0.001f);
        // The threshold kinetic energy is 0.512 - 0.5110034 = 0.0009966 MeV. THKNOC is twice that
        // plus the mass, about 0.5129966 MeV. Both are worked out in double and rounded once, as
        // the exact comparison demands.
        EXPECT_EQ(THRESH.AEKIN[m], float(double(0.512f) - double(0.5110034f)));
        EXPECT_EQ(THRESH.THKNOC[m], float(2.0 * double(THRESH.AEKIN[m]) + double(0.5110034f)));
        // The energies run from slightly below the threshold up to the top of the table. The first
        // is the critical one: an energy just under the cut-off must still find interval 1 or
        // higher, since a lower index would read outside the table.
        for (double e : {double(THRESH.AEKIN[m]) - 5e-5, 0.662, 2.0, double(THRESH.UE[m]) - 0.5110034}) {
            const int32_t L = LOCATE(ELECIN.EKE0[m], ELECIN.EKE1[m], float(std::log(e)));
            EXPECT_GE(L, 1);
            EXPECT_LE(L, MEDIA.MEKE[m]);
        }
        // Constant tables in cm: mean free path RLC, stopping power 1.5 RHO.
        EXPECT_NEAR(PHOTIN.GMFP0[m][5], MEDIA.RLC[m], 1e-6 * MEDIA.RLC[m]);
        EXPECT_NEAR(ELECIN.EDEDX0[m][5], 1.5 * MEDIA.RHO[m], 1e-5 * MEDIA.RHO[m]);
        // A branching ratio has no length in it, so the conversion to cm must leave it alone.
        EXPECT_EQ(PHOTIN.GBR20[m][1], 0.8f);
    }
}

// --- Unit conversion, cut-offs, densities ---------------------------------------------------

TEST(Hatch, LengthUnitConversion) {
    Scratch scratch;
    make_xse("--media NAI,SI");
    // DUNIT = 1: radiation lengths become cm, no message.
    std::string listing = hatch({"NAI", "SI"});
    EXPECT_EQ(listing, " VOR SUCCESSFULLY 'HATCHED' FOR     2 MEDIA.\n");
    const float rlc1 = MEDIA.RLC[1], rlc2 = MEDIA.RLC[2];
    // The factor is the radiation length in units of DUNIT. Lengths (GMFP, TEFF0) are multiplied
    // by it, quantities per length (EDEDX) by its inverse, and XCC by the square root of the
    // inverse. The factor and its inverse are each rounded to float, and the expected values
    // follow the same steps to match exactly.
    const float dfact2 = float(double(rlc2) / 1.0), dfacti2 = float(1.0 / double(dfact2));
    EXPECT_EQ(PHOTIN.GMFP0[2][3], float(1.0 * double(dfact2)));
    // The file gives the stopping power per radiation length: 1.5 x 2.33 x 9.36764 = 32.7399.
    // Dividing by the radiation length brings back 1.5 RHO per cm.
    EXPECT_EQ(ELECIN.EDEDX0[2][3], float(double(32.7399f) * double(dfacti2)));
    EXPECT_EQ(ELECIN.TEFF0[2], float(double(5.0e-5f) * double(dfact2)));
    EXPECT_EQ(ELECIN.XCC[2], float(double(5.06010f) * std::sqrt(double(dfacti2))));
    EXPECT_EQ(MEDIA.RLCUSR[1], rlc1);
    const float vac = BOUNDS.VACSTP;

    // DUNIT = -2: the radiation length of medium 2; RLCUSR(2) = 1 and the message.
    listing = hatch({"NAI", "SI"}, [] { MISC.DUNIT = -2.0f; });
    // HATCH replaces the request by the length it stands for, 9.36764 cm. The -2 is gone after the
    // call, so a second call needs its DUNIT set anew, as the reset does.
    EXPECT_EQ(MISC.DUNIT, rlc2);
    EXPECT_EQ(MEDIA.RLCUSR[2], 1.0f);
    EXPECT_EQ(PHOTIN.GMFP0[2][3], 1.0f);
    // Both media are expressed in the one unit: the mean free path of NAI becomes 2.58851 /
    // 9.36764, about 0.276, while that of SI is exactly 1.
    EXPECT_EQ(PHOTIN.GMFP0[1][3], float(double(rlc1) / double(rlc2)));
    EXPECT_EQ(listing, " DUNIT REQUESTED&USED ARE:  -2.00000E+00   9.36764E+00(CM.)\n"
                       " VOR SUCCESSFULLY 'HATCHED' FOR     2 MEDIA.\n");
    // The vacuum step follows the unit from one call to the next.
    EXPECT_EQ(BOUNDS.VACSTP, float(double(vac) / double(rlc2)));
}

TEST(Hatch, MinusTwentyFiveUsesTheRadiationLengthOfMediumTwenty) {
    Scratch scratch;
    // Twelve media under their own names and eight under the names M13 to M20 make twenty distinct
    // ones. Media 13 to 20 need new names because a section serves a single requested medium.
    make_xse("", "a.xse");
    make_xse("--media NAI,SI,GE,AIR,H2O,AL,PB,CU --name NAI=M13 --name SI=M14 --name GE=M15 --name AIR=M16 "
             "--name H2O=M17 --name AL=M18 --name PB=M19 --name CU=M20",
             "b.xse");
    ASSERT_EQ(testsupport::run("cat a.xse b.xse > vaskjob.xse"), 0);
    std::vector<std::string> names = kTwelve;
    for (int m = 13; m <= 20; ++m)
        names.push_back("M" + std::to_string(m));
    const std::string listing = hatch(names, [] { MISC.DUNIT = -25.0f; });
    EXPECT_EQ(MEDIA.RHO[20], 8.96f);
    // The request -25 picks medium 20, here copper under the name M20, and not a medium 25. Other
    // numbers beyond the loaded media stop the run, as -3 does with two media in the stop table.
    EXPECT_EQ(MISC.DUNIT, MEDIA.RLC[20]);
    EXPECT_EQ(MEDIA.RLCUSR[20], 1.0f);
    EXPECT_NE(listing.find(" DUNIT REQUESTED&USED ARE:  -2.50000E+01   1.43545E+00(CM.)\n"),
              std::string::npos);
    EXPECT_NE(listing.find(" VOR SUCCESSFULLY 'HATCHED' FOR    20 MEDIA.\n"), std::string::npos);
}

TEST(Hatch, CutOffsRaisedAndDensitiesFilled) {
    Scratch scratch;
    make_xse("--media NAI,SI");
    hatch({"NAI", "SI"}, [] {
        MISC.MEDREG[2] = 1; // ECUT below AE: raised
        BOUNDS.ECUT[2] = 0.3f;
        BOUNDS.PCUT[2] = 0.0f;
        MISC.MEDREG[3] = 2; // above: kept; its own density kept
        BOUNDS.ECUT[3] = 0.7f;
        BOUNDS.PCUT[3] = 0.01f;
        MISC.RHOREG[3] = 1.5f;
        MISC.MEDREG[4] = 0; // vacuum: untouched
        BOUNDS.ECUT[4] = 0.1f;
        MISC.RHOREG[4] = 0.0f;
        MISC.MEDREG[5] = 3; // medium beyond NMED: untouched
        BOUNDS.ECUT[5] = 0.2f;
    });
    // ECUT is a total energy, rest mass included, so the 0.3 given lies below AE = 0.512 and is
    // raised to it. PCUT is raised to AP = 0.001 in the same way.
    EXPECT_EQ(BOUNDS.ECUT[2], 0.512f);
    EXPECT_EQ(BOUNDS.PCUT[2], 0.001f);
    // A region density of 0 means none was given, and the density of the medium is filled in;
    // region 3 below keeps its own 1.5.
    EXPECT_EQ(MISC.RHOREG[2], 3.667f);
    EXPECT_EQ(BOUNDS.ECUT[3], 0.7f);
    EXPECT_EQ(BOUNDS.PCUT[3], 0.01f);
    EXPECT_EQ(MISC.RHOREG[3], 1.5f);
    EXPECT_EQ(BOUNDS.ECUT[4], 0.1f);
    EXPECT_EQ(BOUNDS.PCUT[4], 0.0f);
    EXPECT_EQ(MISC.RHOREG[4], 0.0f);
    // Region 5 names medium 3 while only two are loaded. HATCH has no limits or density to take
    // for it, and both values stay as they were.
    EXPECT_EQ(BOUNDS.ECUT[5], 0.2f);
    EXPECT_EQ(MISC.RHOREG[5], 0.0f);
}

TEST(Hatch, ScreeningFactorWhenAnAngleSwitchIsOn) {
    Scratch scratch;
    make_xse("--media NAI");
    hatch({"NAI"}, [] { BREMPR.IBRFLG = 1; });
    // NaI: (1 * 11 * 12 + 1 * 53 * 54) / 2 = 1497.
    EXPECT_NEAR(BREMPR.ZPARM[1], 8.116224E-05 * std::cbrt(1497.0), 1e-9);
    // The second call starts from a reset BREMPR with IBRFLG back at 0, so the factor is not
    // computed and stays 0.
    hatch({"NAI"});
    EXPECT_EQ(BREMPR.ZPARM[1], 0.0f);
}

// --- Fatal stops --------------------------------------------------------------------------

struct StopCase {
    const char *what;
    const char *args;
    std::vector<std::string> names;
    std::function<void()> setup;
    // Only the end is compared, since earlier messages may precede it. The text must run to the
    // last character, which also shows that nothing is printed after the stop message.
    const char *listing_tail; // what the listing ends with
};

using HatchDeathTest = ::testing::Test;

// The explanation after the names that a data file lacks.
#define MISSING_WHY                                                                                      \
    " THE DATA FILE vaskjob.xse ENDS WITHOUT THE MEDIA NAMED ABOVE: EACH MEDIUM STARTS WITH A LINE ' "     \
    "MEDIUM=' AND ITS NAME IN COLUMNS 9 TO 32, AS KIRO WRITES IT.\n"

TEST_F(HatchDeathTest, StopsWithAMessageAndStatusOne) {
    // Names are compared as full 24-column fields, so case and shifts count. A section satisfies
    // one request only, which leaves the second NAI of the third case unfound. The count cases go
    // just past the array limits, for example NE = 51 where 50 is allowed.
    const StopCase cases[] = {
        {"a name that differs in case is not found",
         "--media NAI --name NAI=NaI",
         {"NAI"},
         {},
         " END OF FILE ON UNIT 12\n\n PROGRAM STOPPED IN HATCH BECAUSE THE\n FOLLOWING NAMES WERE NOT "
         "RECOGNIZED:\n\n                                        'NAI                     '\n" MISSING_WHY},
        {"a name shifted by one column is not found",
         "--media NAI,SI --name \"NAI= NAI\"",
         {"SI", "NAI"},
         {},
         "RECOGNIZED:\n\n                                        'NAI                     '\n" MISSING_WHY},
        {"two requested media of one name: the second is listed once",
         "--media NAI,SI",
         {"NAI", "SI", "NAI"},
         {},
         "RECOGNIZED:\n\n                                        'NAI                     '\n" MISSING_WHY},
        {"Rayleigh option requested without data",
         "--media NAI",
         {"NAI"},
         [] {
             MISC.MEDREG[9] = 1;
             MISC.IRAYRG[9] = 1;
         },
         " RAYLEIGH OPTION REQUESTED FOR MEDIUM NUMBER  1\n\n STOPPED IN HATCH: REQUESTED RAYLEIGH OPTION "
         "FOR "
         "MEDIUM  1\n BUT RAYLEIGH DATA NOT INCLUDED IN DATA CREATED BY KIRO.\n"},
        {"more elements than the tables hold",
         "--media NAI --override NAI:NE=51",
         {"NAI"},
         {},
         " STOPPED IN HATCH: MEDIUM  1 (NAI                     ) HAS NE=    51,\n OUTSIDE THE ALLOWED RANGE "
         "0 TO  "
         "50.\n"},
        {"more electron intervals",
         "--media NAI --override NAI:MEKE=151",
         {"NAI"},
         {},
         "HAS MEKE=   151,\n OUTSIDE THE ALLOWED RANGE 0 TO 150.\n"},
        {"more photon intervals",
         "--media NAI --override NAI:MGE=201",
         {"NAI"},
         {},
         "HAS MGE=   201,\n OUTSIDE THE ALLOWED RANGE 0 TO 200.\n"},
        {"more Rayleigh intervals",
         "--media NAI --rayleigh NAI --ngr 101",
         {"NAI"},
         {},
         "HAS NGR=   101,\n OUTSIDE THE ALLOWED RANGE 0 TO 100.\n"},
        {"electron locator misses the bottom of the table",
         "--media NAI --locator-shift -1.2",
         {"NAI"},
         {},
         " STOPPED IN HATCH: THE ELECTRON TABLE LOCATOR OF MEDIUM  1 (NAI                     )\n MAPS "
         "LN(AE-RMASS)-HALF AN INTERVAL ... LN(UE-RMASS) TO  3.0005E-01 ...  9.8000E+00,\n NOT INSIDE "
         "INTERVALS 1 "
         "TO  12.\n"},
        {"photon locator beyond the top of the table",
         "--media NAI --mge 4 --ge-shift 2.5",
         {"NAI"},
         {},
         "THE PHOTON TABLE LOCATOR OF MEDIUM  1 (NAI                     )\n MAPS LN(AP) ... LN(UP) TO  "
         "4.5000E+00 "
         "...  5.5000E+00,\n NOT INSIDE INTERVALS 1 TO   4.\n"},
        {"Rayleigh locator that takes 1 beyond NGR",
         "--media NAI --rayleigh NAI --rco 1,4",
         {"NAI"},
         {},
         " MAPS 0 ... 1 TO  1.0000E+00 ...  5.0000E+00,\n NOT INSIDE INTERVALS 1 TO   4.\n"},
        {"DUNIT = 0",
         "--media NAI",
         {"NAI"},
         [] { MISC.DUNIT = 0.0f; },
         " STOPPED IN HATCH: DUNIT=   0.00000E+00 IS NOT A LENGTH UNIT:\n GIVE A POSITIVE LENGTH IN CM, OR "
         "-N FOR "
         "THE RADIATION LENGTH OF MEDIUM N.\n"},
        {"DUNIT naming a medium not loaded",
         "--media NAI,SI",
         {"NAI", "SI"},
         [] { MISC.DUNIT = -3.0f; },
         " STOPPED IN HATCH: DUNIT=  -3.00000E+00 ASKS FOR THE RADIATION LENGTH OF MEDIUM  3,\n BUT ONLY  2 "
         "MEDIA "
         "ARE LOADED.\n"},
    };
    for (const StopCase &c : cases) {
        SCOPED_TRACE(c.what);
        Scratch scratch;
        make_xse(c.args);
        // The death test may fork this process. Emptying all output buffers first keeps the child
        // from writing the parent's pending text a second time.
        std::fflush(nullptr);
        // HATCH ends the process, so it runs in a child: the blocks of the parent stay unchanged,
        // and the units need no closing here. The pattern is matched against standard error; the
        // full message is read from the listing the child left on disk.
        EXPECT_EXIT(
            {
                reset_blocks(c.names);
                if (c.setup) c.setup();
                open_units();
                HATCH();
            },
            ::testing::ExitedWithCode(1), "STOPPED IN HATCH");
        const std::string listing = read_file("vaskjob.out");
        const std::string tail = c.listing_tail;
        // Without this check a listing shorter than the tail would make the unsigned subtraction
        // below wrap round and substr throw.
        ASSERT_GE(listing.size(), tail.size()) << listing;
        EXPECT_EQ(listing.substr(listing.size() - tail.size()), tail) << listing;
    }
}

// Values that would crash the transport (a density of 0: an infinite step index) or hang it
// (a negative stopping power, an exponent raised from E+01 to E+82): each stops HATCH with a
// message naming the medium, the quantity and, for a table, the interval. The fixture of NAI
// is edited at one place: the COUNT-th occurrence of FROM on line LINE becomes TO.
struct ValueCase {
    const char *what;
    const char *args;
    // Counted from 1. With 0 the file is left as generated, and the unusable value comes from the
    // generator options instead.
    int line;
    const char *from;
    // As wide as the text it replaces in each case, so the columns behind it on the line do not
    // move.
    const char *to;
    const char *message; // part of the listing's last records
};

TEST_F(HatchDeathTest, UnusableValuesStopWithTheMediumAndTheTable) {
    // The messages quote values as the file has them, before the conversion to cm: --dedx -1 gives
    // -1 x 3.667 x 2.58851 = -9.4921 per radiation length. The exponent E+82 lies far above the
    // largest float, about 3.4E+38, and becomes infinite.
    const ValueCase cases[] = {
        {"density 0", "", 2, "RHO=3.66700E+00", "RHO=0.00000E+00",
         " STOPPED IN HATCH: MEDIUM  1 (NAI                     ) HAS AN UNUSABLE VALUE IN THE DATA FILE:\n"
         " THE DENSITY RHO (G/CM**3) IS  0.0000E+00; IT MUST LIE ABOVE 0 AND AT MOST 1000 G/CM**3.\n"},
        {"negative radiation length", "", 5, "    2.58851E+00", "   -2.58851E+00",
         " THE RADIATION LENGTH RLC (CM) IS -2.5885E+00; IT MUST BE AT LEAST 1E-3 CM AND FINITE.\n"},
        {"Z of 0", "", 3, "Z=11.", "Z= 0.", " THE ATOMIC NUMBER Z OF ELEMENT 1 IS  0.0000E+00; IT MUST BE AT LEAST 1.\n"},
        {"IRAYL 2", "", 6, "   12    0", "   12    2", "HAS IRAYL=     2,\n OUTSIDE THE ALLOWED RANGE 0 TO   1.\n"},
        {"negative BLCC", "", 17, "6.40414E+04", "-6.4041E+04", " BLCC OF MULTIPLE SCATTERING IS -6.4041E+04;"},
        {"one stopping power exponent E+01 made E+82 (infinite in single precision)", "", 19, "1.42381E+01",
         "1.42381E+82", " THE INTERCEPT COEFFICIENT OF TABLE EDEDX (ELECTRON STOPPING POWER) IN INTERVAL 1 IS"},
        {"negative stopping power", "--dedx -1", 0, "", "",
         " TABLE EDEDX (ELECTRON STOPPING POWER) IN INTERVAL 1 AT LN(E-RMASS) = -7.37849 IS -9.4921E+00; IT MUST "
         "BE ABOVE 0 AND FINITE.\n"},
        {"negative electron cross section", "--esig -0.5", 0, "", "", " TABLE ESIG (ELECTRON CROSS SECTION) IN INTERVAL 1"},
        {"electron branching ratio above 1", "--ebr1 1.5", 0, "", "",
         " TABLE EBR1 (ELECTRON BRANCHING RATIO) IN INTERVAL 1 AT LN(E-RMASS) = -7.37849 IS  1.5000E+00; IT MUST "
         "LIE FROM 0 TO 1.\n"},
        {"step limit 0", "--tmxs 0", 0, "", "", " TABLE TMXS (ELECTRON STEP LIMIT) IN INTERVAL 1"},
        {"negative photon mean free path", "--gmfp -1", 0, "", "", " TABLE GMFP (PHOTON MEAN FREE PATH) IN INTERVAL 1 AT LN(E) = -6.90776 IS"},
        {"photon branching ratio above 1", "--gbr2 1.2", 0, "", "", " TABLE GBR2 (PHOTON BRANCHING RATIO) IN INTERVAL 1"},
        {"Rayleigh share above 1", "--rayleigh NAI --cohe 1.5", 0, "", "", " TABLE COHE (SHARE WITHOUT RAYLEIGH SCATTERING)"},
        {"Rayleigh table below 0", "--rayleigh NAI --qmax -1", 0, "", "", " TABLE RSCT (RAYLEIGH MOMENTUM TRANSFER) IN INTERVAL 1"},
    };
    for (const ValueCase &c : cases) {
        SCOPED_TRACE(c.what);
        Scratch scratch;
        make_xse(std::string("--media NAI ") + c.args);
        if (c.line > 0) {
            std::string text = read_file("vaskjob.xse");
            size_t at = 0;
            // Each pass moves to the start of the next line, so after c.line - 1 passes the
            // position is the start of the wanted line.
            for (int l = 1; l < c.line; ++l) at = text.find('\n', at) + 1;
            const size_t end = text.find('\n', at);
            const size_t k = text.find(c.from, at);
            // The search runs on to the end of the file; comparing with the line end rejects a
            // match further down, which would edit the wrong record and test something else.
            ASSERT_TRUE(k != std::string::npos && k < end) << c.from << " not on line " << c.line;
            text.replace(k, std::strlen(c.from), c.to);
            testsupport::write_file("vaskjob.xse", text);
        }
        std::fflush(nullptr);
        EXPECT_EXIT(
            {
                reset_blocks({"NAI"});
                open_units();
                HATCH();
            },
            ::testing::ExitedWithCode(1), "STOPPED IN HATCH: MEDIUM  1 \\(NAI");
        const std::string listing = read_file("vaskjob.out");
        // The message may stand anywhere in the listing, as several cases give just a part of it.
        // On failure the last 400 characters are shown, where the stop message is.
        EXPECT_NE(listing.find(c.message), std::string::npos) << listing.substr(listing.size() > 400 ? listing.size() - 400 : 0);
    }
}

// A read error inside a section (a letter in a number, the file cut short) names the medium
// and the line of the data file.
TEST_F(HatchDeathTest, ReadErrorNamesTheMediumAndTheLine) {
    Scratch scratch;
    make_xse("--media NAI,SI");
    // Kept unchanged for the second half of the test, which cuts the file short instead of
    // spoiling a digit.
    const std::string whole = read_file("vaskjob.xse");
    std::string text = whole;
    const size_t si = text.find(" MEDIUM=SI ");
    ASSERT_NE(si, std::string::npos);
    // The number of the SI label line, counted from 1: one more than the line ends before it.
    int line = 1;
    for (size_t k = 0; k < si; ++k) line += text[k] == '\n';
    // The group of the radiation length and energy limits, 4 lines after the label (SI has one
    // element line).
    size_t at = si;
    // Three line ends lead past the label, the composition and the single element line of SI, to
    // the record numbered line + 3 that the message must name. The X then goes into the seventh
    // column, inside the first number.
    for (int l = 0; l < 3; ++l) at = text.find('\n', at) + 1;
    text[at + 6] = 'X';
    testsupport::write_file("vaskjob.xse", text);
    std::fflush(nullptr);
    // Read errors end with status 2, while the checks of HATCH itself end with 1. The medium is
    // named by its number in the request, with its name.
    EXPECT_EXIT(
        {
            reset_blocks({"NAI", "SI"});
            open_units();
            HATCH();
        },
        ::testing::ExitedWithCode(2),
        "input/output error while reading unit 12, file vaskjob.xse, line " + std::to_string(line + 3) +
            ", in the data of medium 2 \\(SI\\)");
    // The cut falls 200 characters behind the start of the SI label, inside its section, so the
    // medium is already known when the data run out. The line number is left open in the pattern,
    // and (.|\n)* lets the message span several lines.
    testsupport::write_file("vaskjob.xse", whole.substr(0, si + 200));
    EXPECT_EXIT(
        {
            reset_blocks({"NAI", "SI"});
            open_units();
            HATCH();
        },
        ::testing::ExitedWithCode(2), "end of file(.|\n)*file vaskjob.xse, line [0-9]+, in the data of medium 2 \\(SI\\)");
}

} // namespace
