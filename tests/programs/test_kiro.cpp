// The data-preparation program as a whole: the committed data file is what kiro writes from
// the committed description file, and faults of a description file stop it with a message
// naming the line and the field.
#include "scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

const std::string kKiro = std::string(BINARY_DIR) + "/kiro/kiro";

TEST(Kiro, WritesTheCommittedDataFile) {
    testsupport::Scratch s;
    const std::string cmd = kKiro + " " + SOURCE_DIR + "/data/media.txt vaskjob.xse > summary.txt";
    ASSERT_EQ(testsupport::run(cmd), 0) << cmd;
    const std::string made = testsupport::read_file("vaskjob.xse");
    const std::string kept = testsupport::read_file(std::string(SOURCE_DIR) + "/data/vaskjob.xse");
    ASSERT_FALSE(made.empty());
    if (made != kept) {
        // the first differing line, for a readable failure
        size_t i = 0;
        while (i < made.size() && i < kept.size() && made[i] == kept[i]) ++i;
        const size_t a = made.rfind('\n', i) + 1, line = std::count(made.begin(), made.begin() + a, '\n') + 1;
        FAIL() << "data/vaskjob.xse differs from what kiro writes, first at line " << line << ":\n  written: "
               << made.substr(a, made.find('\n', a) - a) << "\n  committed: " << kept.substr(a, kept.find('\n', a) - a)
               << "\nregenerate with: make data";
    }
}

// A medium block with one line replaced; the message must name file, line and field.
TEST(Kiro, DescriptionFaultsNameLineAndField) {
    struct Case {
        std::string text;
        std::string message;
    };
    const std::string head = "medium TEST\n";
    const std::string tail = "  ae 0.512\n  ap 0.001\n  ue 2.0\n  up 2.0\nend\n";
    const Case cases[] = {
        {head + "  formula H2O\n  density abc\n" + tail, "bad.txt:3: field 'density': not a number"},
        {head + "  formula H2O\n  density -1\n" + tail, "bad.txt:3: field 'density': density must lie above 0 and at most 1000 g/cm^3"},
        {head + "  formula Xx2O\n  density 1\n" + tail, "bad.txt:2: field 'formula'"},
        {head + "  nist No Such Material\n  density library\n" + tail, "bad.txt:2: field 'nist'"},
        {head + "  mass H 0.5 O 0.2\n  density 1\n" + tail, "bad.txt:2: field 'mass': mass fractions sum to"},
        {"medium ABCDEFGHIJKLMNOPQRSTUVWXYZ\n", "bad.txt:1: field 'medium': name longer than 24 characters"},
        {head + "  formula H2O\n  density 1\n  ae 0.3\n", "bad.txt:4: field 'ae': AE is a total energy"},
        {head + "  formula H2O\n  density 1\n  rayleigh maybe\n", "bad.txt:4: field 'rayleigh'"},
        {head + "  formula H2O\n  density 1\n  colour blue\n", "bad.txt:4: field 'colour': unknown keyword"},
        {head + "  formula H2O\n  ae 0.512\n  ap 0.001\n  ue 2\n  up 2\nend\n", "bad.txt:1: field 'density'"},
        {head + "  formula H2O\n  density 1\n", "bad.txt:3: field 'end': file ends inside the block"},
        // Quantities outside what the physics and the data cover (they gave NaN fields).
        {head + "  formula H2O\n  density 1\n  ue 1e9\n", "bad.txt:4: field 'ue': UE above 1000.511 MeV"},
        {head + "  formula H2O\n  density 1\n  up 1e5\n", "bad.txt:4: field 'up': UP above 90 GeV"},
        {head + "  formula H2O\n  density 1\n  iev 1e9\n", "bad.txt:4: field 'iev': mean excitation energy 1e9 eV outside 10 to 2000 eV"},
        {head + "  atoms H 1e308 O 1e308\n  density 1\n" + tail, "bad.txt:2: field 'atoms': relative number of atoms"},
        {head + "  mass H 1e308 O 1e308\n  density 1\n" + tail, "bad.txt:2: field 'mass': mass fractions sum to inf"},
        {head + "  formula H2O\n  density 1\n  ae 0.5111\n", "bad.txt:4: field 'ae': AE below 0.512 MeV"},
        // Accepted by the description, but not representable in the file: kiro checks its own
        // output (a radiation length of 3.6E39 cm is infinite in single precision).
        {head + "  formula H2O\n  density 1e-37\n" + tail,
         "kiro: medium TEST: RLC, AE, AP, UE, UP, value 1 would be written as 3.6"},
    };
    testsupport::Scratch s;
    for (const Case& c : cases) {
        testsupport::write_file("bad.txt", c.text);
        const int rc = testsupport::run(kKiro + " bad.txt out.xse > out.txt 2> err.txt");
        const std::string err = testsupport::read_file("err.txt");
        EXPECT_NE(rc, 0) << c.text;
        EXPECT_NE(err.find(c.message), std::string::npos) << "expected \"" << c.message << "\", got: " << err;
        EXPECT_NE(testsupport::run("ls out.xse* > /dev/null 2>&1"), 0) << "a refused description writes no data file";
    }
}

// The report gives the reference values of a medium: water's XCOM attenuation at 1 MeV
// (0.07072 cm2/g with coherent, NIST XCOM) and its radiation length (36.08 g/cm2, Tsai 1974).
TEST(Kiro, ReportShowsReferenceValues) {
    testsupport::Scratch s;
    testsupport::write_file("w.txt", "medium H2O\n  nist Water, Liquid\n  density library\n  iev 75.0\n"
                                     "  ae 0.512\n  ap 0.001\n  ue 21\n  up 21\nend\n");
    ASSERT_EQ(testsupport::run(kKiro + " --report w.txt > report.txt"), 0);
    const std::string r = testsupport::read_file("report.txt");
    EXPECT_NE(r.find("MEDIUM H2O"), std::string::npos);
    const size_t rl = r.find("cm (");
    ASSERT_NE(rl, std::string::npos);
    double x0 = 0;
    ASSERT_EQ(std::sscanf(r.c_str() + rl, "cm (%lf g/cm2)", &x0), 1);
    EXPECT_NEAR(x0, 36.08, 0.02);
    const size_t at = r.find("\n    1.0000e+00 ");
    ASSERT_NE(at, std::string::npos);
    double e, coh, inc, ph, pn, pe, tot, noc;
    ASSERT_EQ(std::sscanf(r.c_str() + at, "%lf %lf %lf %lf %lf %lf %lf %lf", &e, &coh, &inc, &ph, &pn, &pe, &tot, &noc), 8);
    EXPECT_NEAR(tot, 7.072e-2, 1e-4);
    EXPECT_NEAR(noc, tot - coh, 1e-6); // five printed digits

    // The Compton samplers against XCOM's incoherent coefficient: the free shape integrates to
    // the closed-form Klein-Nishina total (Klein and Nishina 1929; Evans, The Atomic Nucleus,
    // 1955, eq. 23.5.3) over water's electrons; the bound shape follows XCOM at 20 keV, where
    // the free one is 30 % above it.
    const size_t ct = r.find("  Compton samplers");
    ASSERT_NE(ct, std::string::npos);
    auto row = [&](const char* energy, double* v) {
        const size_t a = r.find(std::string("\n    ") + energy + " ", ct);
        return a != std::string::npos && std::sscanf(r.c_str() + a, "%lf %lf %lf %lf %lf %lf", v, v + 1, v + 2, v + 3, v + 4, v + 5) == 6;
    };
    double c1[6], c20[6];
    ASSERT_TRUE(row("1.0000e+00", c1));
    ASSERT_TRUE(row("2.0000e-02", c20));
    const double k = 1.0 / double(0.5110034f), l = std::log(1 + 2 * k);
    const double kn = 2 * M_PI * 2.8179403262e-13 * 2.8179403262e-13 *
                      ((1 + k) / (k * k) * (2 * (1 + k) / (1 + 2 * k) - l / k) + l / (2 * k) - (1 + 3 * k) / ((1 + 2 * k) * (1 + 2 * k)));
    // Electrons per gram of water from xraylib's atomic weights (H 1.01, O 16.00).
    EXPECT_NEAR(c1[2], kn * 6.02214076e23 * 10 / (2 * 1.01 + 16.00), 2e-4 * c1[2]);
    EXPECT_NEAR(c20[5], 1.0, 0.01);
    EXPECT_GT(c20[3], 1.1);
    // the accuracy of the radiative stopping power of elements without an ESTAR table, one row
    // per shipped table (left out in turn)
    const size_t acc = r.find("RADIATIVE STOPPING POWER OF AN ELEMENT WITHOUT AN ESTAR TABLE");
    ASSERT_NE(acc, std::string::npos);
    EXPECT_LT(acc, r.find("MEDIUM H2O"));
    EXPECT_NE(r.find("\n    82 ", acc), std::string::npos);
}

// An XCOM folder given with --xcom is searched before the project's folder, which stays: lead
// from the added folder (a copy of its file there) and oxygen from the project's; a damaged
// lead file in the added folder is the one read (kiro stops naming it), so the added folder is
// searched first. (Every element 1..100 is in the project's folder, so none is missing.)
TEST(Kiro, XcomFolderIsAddedToTheSearchPath) {
    testsupport::Scratch s;
    ASSERT_EQ(testsupport::run("mkdir extra && cp '" + std::string(SOURCE_DIR) + "/data/xcom/MDATX3.082' extra/"), 0);
    const std::string tail = "  density 9.5\n  ae 0.512\n  ap 0.001\n  ue 3\n  up 3\nend\n";
    testsupport::write_file("pbo.txt", "medium PBO\n  formula PbO\n" + tail);
    EXPECT_EQ(testsupport::run(kKiro + " --xcom extra pbo.txt pbo.xse > out.txt 2> err.txt"), 0)
        << testsupport::read_file("err.txt");
    EXPECT_NE(testsupport::read_file("pbo.xse").find(" MEDIUM=PBO"), std::string::npos);
    ASSERT_EQ(testsupport::run("head -c 300 '" + std::string(SOURCE_DIR) + "/data/xcom/MDATX3.082' > extra/MDATX3.082"), 0);
    EXPECT_EQ(testsupport::run(kKiro + " --xcom extra pbo.txt pbo2.xse > out.txt 2> err.txt"), 1);
    const std::string err = testsupport::read_file("err.txt");
    EXPECT_NE(err.find("extra/MDATX3.082"), std::string::npos) << err;
    EXPECT_NE(testsupport::run("ls pbo2.xse* > /dev/null 2>&1"), 0);
}

} // namespace
