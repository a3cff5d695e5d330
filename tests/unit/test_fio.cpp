// The Fortran-unit I/O layer: the exact characters the library writes under the record formats
// the listings use, list-directed input and output, the header-layout fallback (error exit,
// backspace, re-read), end of file, file replacement, and the ends of a run (I/O error, fatal).
#include "io/fio.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

namespace {

using testsupport::read_file;
using testsupport::Scratch;
using testsupport::write_file;

constexpr int kUnit = 20;

// What one write statement puts in a file (opened, written, closed, read back).
std::string written(const std::function<void(int)> &statement) {
    fio::open(kUnit, "written.txt", fio::Status::Replace);
    statement(kUnit);
    fio::close(kUnit);
    return read_file("written.txt");
}

struct WriteCase {
    const char *what;
    std::function<void(int)> statement;
    const char *expected; // the whole file, record ends included
};

TEST(Fio, WritesTheLibrarysCharactersUnderEachDescriptor) {
    Scratch scratch;
    const WriteCase cases[] = {
        // G: fixed form in w-4 columns and 4 blanks from 0.1 up to 10**d, no zero before the point.
        {"G15.7 of 0.662", [](int u) { fio::write(u, "(G15.7)", 0.662f); }, "   .6620000    \n"},
        {"G15.7 of 0.662 (double)", [](int u) { fio::write(u, "(G15.7)", 0.662); }, "   .6620000    \n"},
        {"G15.7 of 1.0E-5: exponent form below 0.1", [](int u) { fio::write(u, "(G15.7)", 1.0E-5f); },
         "   .1000000E-04\n"},
        {"G15.7 of 123456789.0: exponent form from 10**7 (the float is 123456792)",
         [](int u) { fio::write(u, "(G15.7)", 123456789.0f); }, "   .1234568E+09\n"},
        {"G15.7 of 0: the library's zero", [](int u) { fio::write(u, "(G15.7)", 0.0); }, "    .000000    \n"},
        {"G15.7 of 9.9999999 (double): rounds up inside the fixed field",
         [](int u) { fio::write(u, "(G15.7)", 9.9999999); }, "  10.000000    \n"},
        {"1P,E14.5 of 0.662", [](int u) { fio::write(u, "(1P,E14.5)", 0.662f); }, "   6.62000E-01\n"},
        {"1P,E14.5 of -12345.678", [](int u) { fio::write(u, "(1P,E14.5)", -12345.678); },
         "  -1.23457E+04\n"},
        {"G10.5 of 0.512", [](int u) { fio::write(u, "(G10.5)", 0.512f); }, ".51200    \n"},
        {"G10.5 of 12345", [](int u) { fio::write(u, "(G10.5)", 12345.0f); }, "12345.    \n"},
        {"G10.5 of 123456: exponent form", [](int u) { fio::write(u, "(G10.5)", 123456.0f); },
         ".12346E+06\n"},
        // The library chooses the G form before rounding: a value that rounds up to 10**d
        // overflows the fixed field (a habit of the library, kept in the listings).
        {"G10.5 of 99999.5: the library's overflow", [](int u) { fio::write(u, "(G10.5)", 99999.5f); },
         "******    \n"},
        {"I5 of 42", [](int u) { fio::write(u, "(I5)", int32_t(42)); }, "   42\n"},
        {"I5 of -1234", [](int u) { fio::write(u, "(I5)", int32_t(-1234)); }, "-1234\n"},
        {"I5 of 123456: too wide", [](int u) { fio::write(u, "(I5)", int32_t(123456)); }, "*****\n"},
        {"I15 of the largest 32-bit value held in a 64-bit count",
         [](int u) { fio::write(u, "(I15)", int64_t(2147483647)); }, "     2147483647\n"},
        {"F15.0 of a count beyond 32 bits", [](int u) { fio::write(u, "(F15.0)", double(9000000000LL)); },
         "    9000000000.\n"},
        {"24A1 of a blank-padded name",
         [](int u) { fio::write(u, "(1X,24A1,'|')", fio::chars("NAI                     ", 24)); },
         " NAI                     |\n"},
        {"A24 of one text item", [](int u) { fio::write(u, "(1X,A24,'|')", fio::text("GE", 2)); },
         "                       GE|\n"},
        {"/ ends records, leading slashes give empty records",
         [](int u) { fio::write(u, "(/,/,' A',/,' B')"); }, "\n\n A\n B\n"},
        {"output stops at the first data descriptor without an item",
         [](int u) { fio::write(u, "(' N=',I5,' M=',I5,' END')", int32_t(7)); }, " N=    7 M=\n"},
        {"the format is reused from its start for further items",
         [](int u) { fio::write(u, "(1X,3I4)", int32_t(1), int32_t(2), int32_t(3), int32_t(4)); },
         "    1   2   3\n    4\n"},
        {"an array of reals under 1P,9E10.2",
         [](int u) {
             float v[3] = {0.033f, 0.0f, -2.5f};
             fio::write(u, "(1X,1P,9E10.2)", fio::array(v, 3));
         },
         "   3.30E-02  0.00E+00 -2.50E+00\n"},
        // Free-format output: a record that starts with a blank, then the library's free form.
        {"free-format 0.662", [](int u) { fio::write_list(u, 0.662f); }, "  .662\n"},
        {"free-format 1.0E-5", [](int u) { fio::write_list(u, 1.0E-5f); }, "  9.99999975E-06\n"},
        {"free-format 123456789.0", [](int u) { fio::write_list(u, 123456789.0f); }, "  123456792.\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(written(c.statement), c.expected) << c.what;
}

TEST(Fio, ListDirectedInputSpansLinesCommasAndBlanks) {
    Scratch scratch;
    write_file("params.dat", "  0.662, 0\n1000 ,  .5E-2\n\n   14,1.5e+1   -3\n7.\n");
    double v[8] = {};
    fio::open(15, "params.dat", fio::Status::Old);
    fio::read_list(15, v, 7);
    const double expected[7] = {0.662, 0.0, 1000.0, 0.005, 14.0, 15.0, -3.0};
    for (int k = 0; k < 7; ++k)
        EXPECT_DOUBLE_EQ(v[k], expected[k]) << "value " << k + 1;
    // The next read starts on the record after the one that held the last value.
    fio::read_list(15, v, 1);
    EXPECT_DOUBLE_EQ(v[0], 7.0);
    fio::close(15);
}

TEST(Fio, ListDirectedSlashLeavesTheRestUnchanged) {
    Scratch scratch;
    write_file("params.dat", "1 2 /\n9 9 9\n");
    double v[4] = {-1, -1, -1, -1};
    fio::open(15, "params.dat", fio::Status::Old);
    fio::read_list(15, v, 4);
    fio::close(15);
    EXPECT_DOUBLE_EQ(v[0], 1.0);
    EXPECT_DOUBLE_EQ(v[1], 2.0);
    EXPECT_DOUBLE_EQ(v[2], -1.0);
    EXPECT_DOUBLE_EQ(v[3], -1.0);
}

// A medium header line carrying ",COMPOSITION IS :" after NE: under the first layout the flag
// in column 37 is a letter (a conversion error); after a backspace the second layout reads the
// flags from columns 54, 64 and 74.
TEST(Fio, HeaderLayoutFallbackAfterConversionError) {
    Scratch scratch;
    const std::string header = "MEDIA,RHO= 3.6670E+00,NE= 2,COMPOSITION IS :, IUNRST=1, EPSTFL=0, IAPRIM=2";
    ASSERT_EQ(header.size(), 74u);
    write_file("data.xse", header + "\nELEMENT LINE\n");
    fio::open(12, "data.xse", fio::Status::Old);
    char name[5];
    float rho = 0;
    int32_t ne = 0, f1 = -1, f2 = -1, f3 = -1;
    const int bad = fio::read_status(12, "(5A1,5X,F11.0,4X,I2,9X,I1,9X,I1,9X,I1)", fio::chars(name, 5), rho,
                                     ne, f1, f2, f3);
    EXPECT_GT(bad, 0);
    fio::backspace(12);
    const int good = fio::read_status(12, "(5A1,5X,F11.0,4X,I2,26X,I1,9X,I1,9X,I1)", fio::chars(name, 5), rho,
                                      ne, f1, f2, f3);
    EXPECT_EQ(good, 0);
    EXPECT_EQ(std::string(name, 5), "MEDIA");
    EXPECT_FLOAT_EQ(rho, 3.667f);
    EXPECT_EQ(ne, 2);
    EXPECT_EQ(f1, 1);
    EXPECT_EQ(f2, 0);
    EXPECT_EQ(f3, 2);
    // The record after the header is next, and then the end of the file.
    char line[12];
    EXPECT_EQ(fio::read_status(12, "(12A1)", fio::chars(line, 12)), 0);
    EXPECT_EQ(std::string(line, 12), "ELEMENT LINE");
    EXPECT_LT(fio::read_status(12, "(12A1)", fio::chars(line, 12)), 0);
    // Rewinding after the end of file reads the first record again.
    fio::rewind(12);
    EXPECT_EQ(fio::read_status(12, "(5A1)", fio::chars(name, 5)), 0);
    EXPECT_EQ(std::string(name, 5), "MEDIA");
    fio::close(12);
}

TEST(Fio, NumericInputFieldsIgnoreBlanks) {
    Scratch scratch;
    write_file("in.txt", " 1 2      3.5E1    \n");
    fio::open(12, "in.txt", fio::Status::Old);
    int32_t n = 0;
    float x = 0, y = -1;
    EXPECT_EQ(fio::read_status(12, "(I4,F11.0,F5.0)", n, x, y), 0);
    fio::close(12);
    EXPECT_EQ(n, 12); // blanks inside the field are ignored
    EXPECT_FLOAT_EQ(x, 35.0f);
    EXPECT_FLOAT_EQ(y, 0.0f); // an all-blank field reads as zero
}

// A 64-bit integer item is read at the library's width whatever it held before.
TEST(Fio, SixtyFourBitItemIsReadWhateverItHeld) {
    Scratch scratch;
    write_file("in.txt", "   -42\n");
    fio::open(12, "in.txt", fio::Status::Old);
    int64_t n = 5000000000LL;
    EXPECT_EQ(fio::read_status(12, "(I6)", n), 0);
    fio::close(12);
    EXPECT_EQ(n, -42);
}

TEST(Fio, EndOfFileIsReportedByReadStatus) {
    Scratch scratch;
    write_file("empty.txt", "");
    fio::open(12, "empty.txt", fio::Status::Old);
    float x = 0;
    EXPECT_LT(fio::read_status(12, "(F10.0)", x), 0);
    fio::close(12);
}

TEST(Fio, ReplaceLeavesNoStaleTail) {
    Scratch scratch;
    write_file("vaskjob.out", std::string(5000, 'X') + "\nOLD LINE\n");
    fio::open(6, "vaskjob.out", fio::Status::Replace);
    fio::write(6, "(' NEW')");
    fio::close(6);
    EXPECT_EQ(read_file("vaskjob.out"), " NEW\n");
}

TEST(Fio, UnknownKeepsAnExistingFileAndCreatesAMissingOne) {
    Scratch scratch;
    write_file("kept.txt", "FIRST\n");
    fio::open(12, "kept.txt", fio::Status::Unknown);
    char w[5];
    EXPECT_EQ(fio::read_status(12, "(5A1)", fio::chars(w, 5)), 0);
    EXPECT_EQ(std::string(w, 5), "FIRST");
    fio::close(12);
    fio::open(12, "created.txt", fio::Status::Unknown);
    fio::write(12, "(' MADE')");
    fio::close(12);
    EXPECT_EQ(read_file("created.txt"), " MADE\n");
}

using FioDeathTest = ::testing::Test;

// An input that cannot be read: one line naming the file, that it was to be read, and the
// system's reason; status 2, no core.
TEST_F(FioDeathTest, UnreadableInputNamesTheFileAndTheReason) {
    Scratch scratch;
    std::fflush(nullptr);
    fio::set_program("slabdet");
    EXPECT_EXIT(fio::open(15, "vaskslab.dat", fio::Status::Old), ::testing::ExitedWithCode(2),
                "^slabdet: cannot open vaskslab.dat for reading: No such file or directory; the run is stopped.\n$");
    ASSERT_EQ(testsupport::run("mkdir vaskjob.xse"), 0);
    EXPECT_EXIT(fio::open(12, "vaskjob.xse", fio::Status::Old), ::testing::ExitedWithCode(2),
                "slabdet: cannot read vaskjob.xse: it is a directory, not a file; the run is stopped.");
    EXPECT_EXIT(fio::open(12, "/dev/null", fio::Status::Old), ::testing::ExitedWithCode(2),
                "cannot read /dev/null: it is a character device, not a file");
}

TEST_F(FioDeathTest, UncaughtConversionErrorNamesTheFile) {
    Scratch scratch;
    write_file("vaskjob.xse", "ABC\n");
    std::fflush(nullptr);
    EXPECT_EXIT(
        {
            int32_t n = 0;
            fio::open(12, "vaskjob.xse", fio::Status::Old);
            fio::read(12, "(I3)", n);
        },
        ::testing::ExitedWithCode(2), "unit 12, file vaskjob.xse");
}

TEST_F(FioDeathTest, FatalWritesTheRecordToTheListingAndStandardError) {
    Scratch scratch;
    std::fflush(nullptr);
    EXPECT_EXIT(
        {
            fio::open(6, "vaskjob.out", fio::Status::Replace);
            fio::write(6, "(' BEFORE')");
            fio::fatal("(' STOPPED: NREG=',I5,' IS TOO LARGE')", int32_t(2001));
        },
        ::testing::ExitedWithCode(1), "STOPPED: NREG= 2001 IS TOO LARGE");
    EXPECT_EQ(read_file("vaskjob.out"), " BEFORE\n STOPPED: NREG= 2001 IS TOO LARGE\n");
}

TEST_F(FioDeathTest, IntegerItemWiderThanTheLibrarysIsRefused) {
    Scratch scratch;
    std::fflush(nullptr);
    EXPECT_EXIT(written([](int u) { fio::write(u, "(I15)", int64_t(3000000000LL)); }),
                ::testing::ExitedWithCode(3), "integer 3000000000 too wide");
}

} // namespace
