// Any material a detector is made of: kiro names every medium it cannot make and keeps the old
// data file; a run naming a medium of the material library gets its section through the
// material cache (made once, a damaged entry made again, unknown names all named); with
// --fluorescence shells the K X-rays of both elements of CdTe escape and lead's L X-rays reach a
// detector behind a lead shield.
#include "programs.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace testsupport::paths;

using testsupport::read_file;
using testsupport::run;
using testsupport::write_file;

const std::string CACHE = "SHOWER_MATERIAL_CACHE=$PWD/cache ";

// A description file with a good medium, a faulty block, a medium whose numbers cannot be
// written and one of an element now in the project's XCOM folder (W): exit 1, both faulty media
// named, the earlier data file left as it was; without the faulty blocks the file is written.
TEST(Materials, KiroNamesEveryMediumItCannotMakeAndKeepsTheOldFile) {
    testsupport::Scratch s;
    const std::string lim = "  ae 0.512\n  ap 0.001\n  ue 2\n  up 2\nend\n";
    const std::string good = "medium GOOD\n  formula H2O\n  density 1\n" + lim + "medium W\n  formula W\n  density library\n" + lim;
    write_file("m.txt", good + "medium BAD\n  formula H2O\n  density abc\n" + lim +
                            "medium TINY\n  formula H2O\n  density 1e-37\n" + lim);
    write_file("out.xse", "earlier data file\n");
    EXPECT_EQ(run(KIRO + " m.txt out.xse > o.txt 2> e.txt"), 1);
    const std::string err = read_file("e.txt");
    EXPECT_NE(err.find("medium BAD: m.txt:19: field 'density'"), std::string::npos) << err;
    EXPECT_NE(err.find("medium TINY: RLC"), std::string::npos) << err;
    EXPECT_NE(err.find("2 medium block(s) of m.txt could not be made; no data file written (out.xse left as it was)"),
              std::string::npos)
        << err;
    EXPECT_EQ(read_file("out.xse"), "earlier data file\n");
    EXPECT_NE(run("ls out.xse.* > /dev/null 2>&1"), 0) << "no temporary file left";
    write_file("m.txt", good);
    ASSERT_EQ(run(KIRO + " m.txt out.xse > o.txt 2> e.txt"), 0) << read_file("e.txt");
    EXPECT_NE(read_file("out.xse").find(" MEDIUM=W "), std::string::npos);
}

// cyldet on a pencil beam of E MeV, every cell of medium CELLS (a TOML value), the media MEDIA.
std::string toml(double E, const std::string& media, const std::string& detector, const std::string& cells,
                 const std::string& slabs, int histories, const std::string& physics = "") {
    char head[200];
    std::snprintf(head, sizeof head, "[source]\nparticle = \"photon\"\nenergy = %.6g\nposition = [0.0, 0.0, 0.0]\n", E);
    return std::string(head) + "direction = \"beam\"\n[detector]\nmedia = " + media + "\nmedium = \"" + detector +
           "\"\nradii = [1.0, 2.0, 3.0, 4.0, 5.0]\nslabs = " + slabs + "\ncells = " + cells +
           "\n[scoring]\nbin_width = 0.0001\nlist_up_to = " + std::to_string(E * 1.1) +
           "\n[physics]\n" + physics + "\n[run]\ngenerator = \"philox\"\njobs = 4\nhistories = " +
           std::to_string(histories) + "\n";
}

std::vector<double> counts() {
    std::vector<double> c;
    std::FILE* f = std::fopen("vordata.out", "r");
    char line[200];
    if (!f) return c;
    bool first = true;
    while (std::fgets(line, sizeof line, f)) {
        if (first) {
            first = false;
            continue;
        }
        double e, n;
        if (std::sscanf(line, "%lf %lf", &e, &n) == 2) c.push_back(n);
    }
    std::fclose(f);
    return c;
}
// Counts of the 0.1 keV bins within hw keV of e keV.
double window(const std::vector<double>& c, double e, double hw = 0.25) {
    double s = 0;
    for (int k = int((e - hw) / 0.1); k <= int((e + hw) / 0.1) && k < int(c.size()); ++k) s += c[k];
    return s;
}

// A library medium (PBWO4) named in a run: the section made once into the cache, the second
// run takes it (same listing and spectrum, the entry untouched), a damaged entry is never used
// (made again, same results), and every unknown name is named with exit 1.
TEST(Materials, LibraryMediumThroughTheCache) {
    testsupport::Scratch s;
    ASSERT_EQ(run("cp '" + DATA + "' vaskjob.xse"), 0);
    write_file("run.toml", toml(0.662, "[\"PBWO4\"]", "PBWO4", "\"PBWO4\"", "0.635", 2000));
    ASSERT_EQ(run(CACHE + CYLDET + " --config run.toml > o.txt 2> e.txt"), 0) << read_file("e.txt");
    const std::string l1 = read_file("vaskjob.out"), v1 = read_file("vordata.out");
    EXPECT_NE(l1.find(" MEDIA MADE FROM THE MATERIAL LIBRARY: PBWO4"), std::string::npos);
    ASSERT_EQ(run("ls cache/m-*.xse > entries.txt && test $(wc -l < entries.txt) = 1"), 0);
    const std::string entry = read_file("entries.txt").substr(0, read_file("entries.txt").find('\n'));
    const std::string e1 = read_file(entry);
    EXPECT_EQ(e1.compare(0, 26, " MATERIAL CACHE ENTRY KEY "), 0);
    EXPECT_NE(e1.find(" MEDIUM=PBWO4 "), std::string::npos);
    ASSERT_EQ(run(CACHE + CYLDET + " --config run.toml > o.txt 2> e.txt"), 0) << read_file("e.txt");
    EXPECT_EQ(read_file("vordata.out"), v1);
    EXPECT_EQ(read_file(entry), e1);
    // cut short, and one digit changed: both made again
    for (const std::string& damage : {"truncate -s 20000 " + entry, "sed -i '40s/[0-9]/7/' " + entry}) {
        ASSERT_EQ(run(damage + " && rm -f cache/run-*"), 0);
        ASSERT_NE(read_file(entry), e1);
        ASSERT_EQ(run(CACHE + CYLDET + " --config run.toml > o.txt 2> e.txt"), 0) << read_file("e.txt");
        EXPECT_EQ(read_file(entry), e1) << damage;
        EXPECT_EQ(read_file("vordata.out"), v1) << damage;
    }
    // names in neither the data file nor the library: the loading of the data file names them all
    write_file("bad.toml", toml(0.662, "[\"NOSUCH\", \"PBWO4\", \"ALSO-NOT\"]", "PBWO4", "\"PBWO4\"", "0.635", 100));
    EXPECT_EQ(run(CACHE + CYLDET + " --config bad.toml > o.txt 2> e.txt"), 1);
    const std::string out = read_file("vaskjob.out") + read_file("e.txt");
    EXPECT_NE(out.find("NOSUCH"), std::string::npos) << out;
    EXPECT_NE(out.find("ALSO-NOT"), std::string::npos) << out;
    EXPECT_EQ(out.find("'PBWO4"), std::string::npos) << out;
}

// A 1 um CdTe slab on 40 keV photons (above both K edges): with --fluorescence shells the
// escape peaks of Cd K-alpha (40 - 23.1 keV) and Te K-alpha (40 - 27.4 keV) both stand out;
// the classic model keeps the Te one only (one fluorescing element a medium). The ratio of
// the two peaks is that of the partial photoabsorption (w tau_K omega_K: Cd/Te = 0.74, the
// sampler test checks it within 1 %) changed here by what a 1 um slab loses: photo-electrons
// of Cd (13.3 keV) leave it more often than those of Te (8.2 keV), and Te's X-rays are
// absorbed more (above the Cd K edge). It lies within 0.6 to 1.2.
TEST(Materials, CdTeEscapePeaksOfBothElements) {
    testsupport::Scratch s;
    ASSERT_EQ(run("cp '" + DATA + "' vaskjob.xse"), 0);
    double cd[2], te[2];
    for (int shells = 0; shells < 2; ++shells) {
        write_file("run.toml", toml(0.040, "[\"CDTE\"]", "CDTE", "\"CDTE\"", "0.0001", 200000,
                                    shells ? "fluorescence = \"shells\"" : ""));
        ASSERT_EQ(run(CACHE + CYLDET + " --config run.toml > o.txt 2> e.txt"), 0) << read_file("e.txt");
        const std::vector<double> c = counts();
        ASSERT_GT(c.size(), 300u);
        cd[shells] = window(c, 40 - 23.1), te[shells] = window(c, 40 - 27.4);
        const double bg = window(c, 40 - 20.0);
        EXPECT_GT(te[shells], 20 * (bg + 1));
        if (shells) EXPECT_GT(cd[shells], 20 * (bg + 1));
        else EXPECT_LT(cd[shells], 0.02 * te[shells]) << "classic: no Cd X-rays";
    }
    EXPECT_GT(cd[1] / te[1], 0.6);
    EXPECT_LT(cd[1] / te[1], 1.2);
}

// A 30 um lead shield in front of 0.35 cm of silicon, 40 keV photons (above lead's L edges,
// below its K edge; the Compton electrons of silicon stay below 5.5 keV): with --fluorescence
// shells the detector's spectrum has lead's L-alpha-1 (10.55 keV) and L-beta-1 (12.61 keV)
// lines; the classic model (fluorescence of the detector medium only) has none there.
TEST(Materials, LeadLXraysFromAShield) {
    testsupport::Scratch s;
    ASSERT_EQ(run("cp '" + DATA + "' vaskjob.xse"), 0);
    double la[2], lb[2], bg[2];
    for (int shells = 0; shells < 2; ++shells) {
        write_file("run.toml",
                   toml(0.040, "[\"SI\", \"PB\"]", "SI", "[\"PB\", \"SI\", \"SI\", \"SI\", \"SI\", \"SI\", \"SI\", \"SI\"]",
                        "[0.003, 0.05, 0.05, 0.05, 0.05, 0.05, 0.05, 0.05]", 100000,
                        shells ? "fluorescence = \"shells\"" : ""));
        ASSERT_EQ(run(CACHE + CYLDET + " --config run.toml > o.txt 2> e.txt"), 0) << read_file("e.txt");
        const std::vector<double> c = counts();
        ASSERT_GT(c.size(), 200u);
        la[shells] = window(c, 10.55, 0.1);
        lb[shells] = window(c, 12.61, 0.1);
        bg[shells] = window(c, 9.0, 0.1) + window(c, 14.0, 0.1);
    }
    EXPECT_GT(la[1], 10 * (bg[1] + 1)) << "L-alpha-1 with shells";
    EXPECT_GT(lb[1], 10 * (bg[1] + 1)) << "L-beta-1 with shells";
    EXPECT_LT(la[0] + lb[0], 3 * (bg[0] + 3)) << "no lead line with the classic model";
}

} // namespace
