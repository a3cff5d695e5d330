// gdmldet against analytic results, through whole runs on GDML fixtures with the bundled data:
// the fraction of a point source's photons that enter a disc (its solid angle), the uncollided
// transmission through the front wall of an aluminium can, the interaction probability in a
// shell about a point source at its centre (every path the same), and the interaction
// probability of a volume source in a water sphere (the escape probability of a uniform
// isotropic source, whose small-attenuation limit is the mean distance 3R/4 to the surface).
// The attenuation coefficients are NIST XCOM's without coherent scattering (the runs have no
// Rayleigh scattering). Tolerances: 4 standard errors of the run plus 0.5 % of mu t, the
// accuracy of the data file's photon tables against XCOM.
#include "gdmlfix.h"
#include "listing.h"
#include "physics_util.h"
#include "programs.h"

#include <nlohmann/json.hpp>

#include <regex>

namespace {

using namespace testsupport::paths;

using testsupport::gdml_run;
using testsupport::gdml_text;
using testsupport::read_file;
using testsupport::run;
using testsupport::write_file;

const std::vector<std::pair<int, double>> kAl = {{13, 1.0}};
const std::vector<std::pair<int, double>> kH2O = {{1, 2 * 1.008 / 18.015}, {8, 15.999 / 18.015}};

// Runs gdmldet on the GDML text G and the run description R in the scratch folder.
void run_gdml(const std::string &g, const std::string &r) {
    write_file("det.gdml", g);
    write_file("run.toml", r);
    ASSERT_EQ(
        run(GDMLDET + " --config run.toml --data '" + pv::data_file() + "' --jobs 4 > out.txt 2> stderr.txt"),
        0)
        << read_file("stderr.txt");
}

// The photons entering the detector per history with energy in the bin that holds E, from
// results.json's crossing spectrum.
double entering_at(double E) {
    const auto j = nlohmann::json::parse(read_file("results.json"));
    const auto &c = j["crossing_spectra"];
    const auto &edges = c["edges_mev"];
    for (size_t n = 1; n < edges.size(); ++n)
        if (edges[n - 1].get<double>() <= E && E < edges[n].get<double>())
            return c["photons"]["values"][n - 1].get<double>() *
                   (edges[n].get<double>() - edges[n - 1].get<double>());
    ADD_FAILURE() << "no bin holds " << E;
    return -1;
}

// The density of medium NAME as the run used it (the listing of the media).
double density(const std::string &name) {
    std::smatch m;
    const std::string listing = read_file("vaskjob.out");
    EXPECT_TRUE(std::regex_search(listing, m, std::regex("\n " + name + " +\n +RHO=\\s*(\\S+)\\s+G/CM")));
    return std::strtod(m[1].str().c_str(), nullptr);
}

double total_eff() {
    double m = 0, e = 0;
    EXPECT_TRUE(testsupport::efficiency(read_file("vaskjob.out"), " Total efficiency", m, e));
    return m / 100.0;
}

const std::string WORLD = R"(<box name="WorldBox" x="200" y="200" z="200" lunit="cm"/>)";
const std::string FINE = "bin_width = 0.0001\nlist_up_to = 0.7\n";

// A point 10 cm in front of a disc of radius 5 cm on its axis: the disc is seen in the
// solid-angle fraction (1 - d / sqrt(d^2 + a^2)) / 2, and every photon in that cone enters
// its front face (a thin disc has no other face a ray from the axis can enter first).
TEST(GdmlAnalytic, PointSourceSeesADiscInItsSolidAngle) {
    if (!pv::have_data_file()) GTEST_SKIP() << "no data/vaskjob.xse";
    testsupport::Scratch scratch;
    const double d = 10.0, a = 5.0;
    const long N = 20000;
    run_gdml(
        gdml_text(WORLD + R"(<tube name="DiscS" rmax="5" z="0.002" deltaphi="360" aunit="deg" lunit="cm"/>)",
                  R"(<volume name="Disc"><materialref ref="NaI"/><solidref ref="DiscS"/></volume>
<volume name="World"><materialref ref="Space"/><solidref ref="WorldBox"/>
  <physvol><volumeref ref="Disc"/><position name="pd" x="0" y="0" z="10.001" unit="cm"/></physvol></volume>)"),
        gdml_run("det.gdml", "[\"Disc\"]",
                 "particle = \"photon\"\nenergy = 0.66505\npoint_source = [0.0, 0.0, 0.0]\n", N, FINE));
    const double ref = 0.5 * (1 - d / std::sqrt(d * d + a * a));
    // the cone's fraction, from the listing: each history in the cone carries it as weight
    std::smatch m;
    const std::string listing = read_file("vaskjob.out");
    ASSERT_TRUE(std::regex_search(listing, m, std::regex("SOLID-ANGLE FRACTION\\s+(\\S+)")));
    const double frac = std::strtod(m[1].str().c_str(), nullptr);
    const double pc = ref / frac;
    const double sigma = frac * std::sqrt(pc * (1 - pc) / N);
    EXPECT_NEAR(entering_at(0.66505), ref, 4 * sigma) << "cone fraction " << frac;
}

// A pencil beam along the axis of an aluminium can: the photons that reach the crystal with
// the source energy (a bin of 0.1 keV: a Compton scatter there would be below 0.6 degrees)
// crossed the 3 cm front wall without interacting, exp(-mu rho t).
TEST(GdmlAnalytic, UncollidedTransmissionThroughTheCanWall) {
    if (!pv::have_data_file()) GTEST_SKIP() << "no data/vaskjob.xse";
    testsupport::Scratch scratch;
    const double E = 0.66205, t = 3.0;
    const long N = 20000;
    run_gdml(
        gdml_text(WORLD + R"(<tube name="CanS" rmax="4" z="12" deltaphi="360" aunit="deg" lunit="cm"/>
<tube name="CrystalS" rmax="3" z="8" deltaphi="360" aunit="deg" lunit="cm"/>)",
                  R"(<volume name="Crystal"><materialref ref="G4_WATER"/><solidref ref="CrystalS"/></volume>
<volume name="Can"><materialref ref="G4_Al"/><solidref ref="CanS"/>
  <physvol><volumeref ref="Crystal"/><position name="pc" x="0" y="0" z="1" unit="cm"/></physvol></volume>
<volume name="World"><materialref ref="Space"/><solidref ref="WorldBox"/>
  <physvol><volumeref ref="Can"/><position name="pa" x="0" y="0" z="6" unit="cm"/></physvol></volume>)"),
        gdml_run(
            "det.gdml", "[\"Crystal\"]",
            "particle = \"photon\"\nenergy = 0.66205\nposition = [0.0, 0.0, -1.0]\ndirection = \"beam\"\n", N,
            FINE));
    const double mut = pv::mu_nocoh(kAl, E) * density("AL") * t;
    const double ref = std::exp(-mut);
    const double sigma = std::sqrt(ref * (1 - ref) / N);
    EXPECT_NEAR(entering_at(E), ref, 4 * sigma + 0.005 * mut * ref);
}

// A point source at the centre of a vacuum sphere inside a NaI shell 3 cm thick: every
// direction crosses the same 3 cm, so the total efficiency is 1 - exp(-mu rho t); the source
// lies inside the sphere about the matter, so it emits into every direction (weight 1).
TEST(GdmlAnalytic, PointSourceAtTheCentreOfASphericalShell) {
    if (!pv::have_data_file()) GTEST_SKIP() << "no data/vaskjob.xse";
    testsupport::Scratch scratch;
    const double E = 0.662, t = 3.0;
    const long N = 6000;
    run_gdml(
        gdml_text(
            WORLD +
                R"(<sphere name="ShellS" rmin="5" rmax="8" deltaphi="360" deltatheta="180" aunit="deg" lunit="cm"/>)",
            R"(<volume name="Shell"><materialref ref="NaI"/><solidref ref="ShellS"/></volume>
<volume name="World"><materialref ref="Space"/><solidref ref="WorldBox"/>
  <physvol><volumeref ref="Shell"/></physvol></volume>)"),
        gdml_run("det.gdml", "[\"Shell\"]",
                 "particle = \"photon\"\nenergy = 0.662\npoint_source = [0.0, 0.0, 0.0]\n", N));
    EXPECT_NE(read_file("vaskjob.out").find("ISOTROPIC IN EVERY DIRECTION"), std::string::npos);
    const double mut = pv::mu_nocoh(pv::kNaI, E) * density("NAI") * t;
    const double ref = 1 - std::exp(-mut);
    const double sigma = std::sqrt(ref * (1 - ref) / N);
    EXPECT_NEAR(total_eff(), ref, 4 * sigma + 0.005 * mut * (1 - ref));
}

// A volume source uniform in a water sphere of radius R, isotropic: a photon escapes without
// interacting with probability P = 3 / (8 tau^3) (2 tau^2 - 1 + (1 + 2 tau) exp(-2 tau)),
// tau = mu R (K. M. Case, F. de Hoffmann, G. Placzek, Introduction to the theory of neutron
// diffusion, Los Alamos 1953, sec. 6); for small tau P = 1 - 3 tau / 4, the mean distance
// from a point inside to the surface being 3R/4. The total efficiency is 1 - P.
TEST(GdmlAnalytic, VolumeSourceInASphereEscapesAsTheMeanChordSays) {
    if (!pv::have_data_file()) GTEST_SKIP() << "no data/vaskjob.xse";
    testsupport::Scratch scratch;
    const double E = 0.662, R = 10.0;
    const long N = 12000;
    run_gdml(
        gdml_text(WORLD + R"(<orb name="BallS" r="10" lunit="cm"/>)",
                  R"(<volume name="Ball"><materialref ref="G4_WATER"/><solidref ref="BallS"/></volume>
<volume name="World"><materialref ref="Space"/><solidref ref="WorldBox"/>
  <physvol><volumeref ref="Ball"/><position name="pb" x="1" y="-2" z="3" unit="cm"/></physvol></volume>)"),
        gdml_run("det.gdml", "[\"Ball\"]", "particle = \"photon\"\nenergy = 0.662\nvolume = \"Ball\"\n", N));
    const double tau = pv::mu_nocoh(kH2O, E) * density("H2O") * R;
    const double P = 3.0 / (8 * tau * tau * tau) * (2 * tau * tau - 1 + (1 + 2 * tau) * std::exp(-2 * tau));
    const double ref = 1 - P;
    const double sigma = std::sqrt(ref * (1 - ref) / N);
    EXPECT_NEAR(total_eff(), ref, 4 * sigma + 0.005 * tau * P) << "tau " << tau;
}

} // namespace
