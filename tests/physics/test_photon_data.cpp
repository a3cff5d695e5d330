// The photon data of the bundled data file, loaded by HATCH and read through the kernel's
// lookup, against the NIST XCOM element tables (read here on their own): attenuation with and
// without coherent scattering, edges on interval boundaries, the binding energy, the Rayleigh
// table's range, and the bounds of the electron tables.
#include "io/fio.h"
#include "kernel.h"
#include "physics_util.h"
#include "scratch.h"
#include "kiro/matlib.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// every medium of the bundled file, the scintillators included
const std::vector<std::string>& kTwelve = pv::kBundled;

using pv::read_xcom;
using pv::Xcom;

// Process p of x at E: the tabulated value, or the log-log interpolation inside the segment
// holding E; false where that segment has a zero end (pair thresholds).
bool xcom_at(const Xcom& x, int p, double E, double& v) {
    const auto& e = x.e;
    auto it = std::upper_bound(e.begin(), e.end(), E);
    if (it == e.begin() || it == e.end()) return false;
    const size_t i = size_t(it - e.begin()) - 1;
    const double s0 = x.s[p][i], s1 = x.s[p][i + 1];
    if (E == e[i]) return v = s0, true;
    if (s0 <= 0 || s1 <= 0) {
        v = 0;
        return s0 <= 0 && s1 <= 0;
    }
    v = std::exp(std::log(s0) + std::log(s1 / s0) * std::log(E / e[i]) / std::log(e[i + 1] / e[i]));
    return true;
}

// The medium's elements (XCOM) with their mass fractions from the file's element lines.
void pv_composition(int m, std::vector<Xcom>& el, std::vector<double>& w) {
    double sum = 0;
    for (int i = 1; i <= BREMPR.NE[m]; ++i) {
        el.push_back(read_xcom(int(BREMPR.ZELEM[m][i])));
        w.push_back(double(BREMPR.PZ[m][i]) * double(BREMPR.AELEM[m][i]));
        sum += w.back();
    }
    for (auto& v : w) v /= sum;
}

class PhotonData : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { pv::load_media(pv::kBundled); }
};

// Kernel lookups of medium m at photon energy E: 1/(mean free path * RHO) without and with
// coherent scattering, cm2/g.
void kernel_mu(int m, double E, double& nocoh, double& total, int& L) {
    const float eig = float(E);
    const float gle = float(::log(double(eig)));
    L = LOCATE(PHOTIN.GE0[m], PHOTIN.GE1[m], gle);
    const float gmfp = LOOKUP(PHOTIN.GMFP0[m], PHOTIN.GMFP1[m], L, gle);
    const float cohe = LOOKUP(PHOTIN.COHE0[m], PHOTIN.COHE1[m], L, gle);
    nocoh = 1 / (double(gmfp) * double(MEDIA.RHO[m]));
    total = 1 / (double(gmfp) * double(cohe) * double(MEDIA.RHO[m]));
}

// Attenuation read back through the lookup against XCOM, at every XCOM grid energy from AP to
// UP and at the geometric middle between neighbours, outside intervals that hold an edge.
// Tolerance 0.5%; at the grid points next to an edge (and in the segments they bound),
// where XCOM's log-log representation has its sharpest kink and one straight line in ln E
// per interval cannot follow it, 1%.
void attenuation_agrees_with_xcom(const std::vector<std::string>& names) {
    for (int m = 1; m <= MEDIA.NMED; ++m) {
        std::vector<Xcom> el;
        std::vector<double> w;
        pv_composition(m, el, w);
        // the standard grid (hydrogen has no edges) and the edges of the medium's elements
        const Xcom h = read_xcom(1);
        std::vector<double> edges, near;
        for (auto& x : el) {
            for (size_t k = 0; k < x.edge.size(); ++k) {
                edges.push_back(x.edge[k]);
                const int a = x.above[k];
                if (a - 2 >= 0) near.push_back(x.e[a - 2]);
                if (a + 1 < int(x.e.size())) near.push_back(x.e[a + 1]);
            }
        }
        // between the lowest and highest M edge of one element (five edges within a factor
        // of about 1.6 in energy, below 4 keV for every element of the bundled media up to Pb
        // and W): edge intervals too, where kiro's intervals of about 5 % in E cannot follow
        // XCOM's curve between the steps
        std::vector<std::pair<double, double>> mspan;
        for (auto& x : el) {
            double lo = 0, hi = 0;
            for (size_t k = 0; k < x.edge.size(); ++k)
                if (!x.label[k].empty() && x.label[k][0] == 'M') {
                    lo = lo == 0 ? x.edge[k] : std::min(lo, x.edge[k]);
                    hi = std::max(hi, x.edge[k]);
                }
            if (hi > lo) mspan.push_back({lo, hi});
        }
        auto in_mspan = [&](double E) {
            for (auto& [lo, hi] : mspan)
                if (E > lo && E < hi) return true;
            return false;
        };
        auto holds_edge = [&](int L) {
            const double lo = (L - double(PHOTIN.GE0[m])) / double(PHOTIN.GE1[m]);
            const double hi = (L + 1 - double(PHOTIN.GE0[m])) / double(PHOTIN.GE1[m]);
            for (double e : edges)
                if (std::log(e) > lo + 1e-5 && std::log(e) < hi - 1e-5) return true;
            return false;
        };
        auto is_near = [&](double E, double E2) {
            for (double n : near)
                if (std::fabs(E / n - 1) < 1e-9 || std::fabs(E2 / n - 1) < 1e-9) return true;
            return false;
        };
        const double ap = THRESH.AP[m], up = THRESH.UP[m];
        int checked = 0;
        double worst = 0;
        for (size_t i = 0; i + 1 < h.e.size(); ++i) {
            const double pts[2] = {h.e[i], std::sqrt(h.e[i] * h.e[i + 1])};
            for (int k = 0; k < 2; ++k) {
                const double E = pts[k];
                if (E <= ap * 1.0001 || E > up) continue;
                double nocoh = 0, coh = 0;
                bool ok = true;
                for (size_t j = 0; j < el.size() && ok; ++j) {
                    double v[5];
                    for (int p = 0; p < 5 && ok; ++p) ok = xcom_at(el[j], p, E, v[p]);
                    nocoh += w[j] * (v[1] + v[2] + v[3] + v[4]);
                    coh += w[j] * v[0];
                }
                if (!ok) continue;
                double kn, kt;
                int L;
                kernel_mu(m, E, kn, kt, L);
                if (holds_edge(L) || in_mspan(E)) continue;
                const double tol = is_near(h.e[i], k ? h.e[i + 1] : h.e[i]) ? 0.01 : 0.005;
                EXPECT_NEAR(kn / nocoh, 1, tol) << names[m - 1] << " without coherent at " << E << " MeV";
                EXPECT_NEAR(kt / (nocoh + coh), 1, tol) << names[m - 1] << " with coherent at " << E << " MeV";
                worst = std::max(worst, std::fabs(kn / nocoh - 1));
                ++checked;
            }
        }
        EXPECT_GT(checked, 60) << names[m - 1];
        ::testing::Test::RecordProperty(names[m - 1] + "_worst_nocoh", std::to_string(worst));
    }
}

TEST_F(PhotonData, AttenuationAgreesWithXcom) { attenuation_agrees_with_xcom(kTwelve); }

// Media of the material library, made as a run that names them makes them (--media PBWO4,MGO,
// GAGG,GRAPHITE: the sections from the library through the material cache, here in a scratch
// folder): the same agreement with XCOM's mixture rule.
class LibraryPhotonData : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        static std::string keep;
        keep = std::string(BINARY_DIR) + "/scratch/material-cache." + std::to_string(::getpid());
        ::setenv("SHOWER_MATERIAL_CACHE", keep.c_str(), 1);
        const std::string f = kiro::data_with_media(pv::data_file(), kNames);
        pv::load_media(kNames, nullptr, f);
        testsupport::run("rm -rf '" + keep + "'");
    }
  public:
    static const std::vector<std::string> kNames;
};
const std::vector<std::string> LibraryPhotonData::kNames = {"PBWO4", "MGO", "GAGG", "GRAPHITE"};

TEST_F(LibraryPhotonData, AttenuationAgreesWithXcom) { attenuation_agrees_with_xcom(kNames); }

// Media made from GDML compositions as gdmldet makes them (tests/fixtures/compositions.gdml:
// borated polyethylene by mass fractions, Lu2SiO5 by atom counts, a glass mixed of two
// materials): the run's data file holds their sections with the composition the GDML file
// gives, and their attenuation agrees with XCOM's mixture rule as above.
class GdmlCompositionPhotonData : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        const std::string f = std::string(BINARY_DIR) + "/scratch/gdml-compositions." + std::to_string(::getpid()) + ".xse";
        {
            testsupport::Scratch s;
            testsupport::write_file("run.toml", "[geometry]\ngdml = \"" + std::string(SOURCE_DIR) +
                                                    "/tests/fixtures/compositions.gdml\"\n[source]\nparticle = \"photon\"\n"
                                                    "energy = 0.662\npoint_source = [0.0, 0.0, -20.0]\n[detector]\n"
                                                    "volumes = [\"Crystal\"]\n[scoring]\nbin_width = 0.001\nlist_up_to = 0.8\n"
                                                    "[run]\nhistories = 100\ngenerator = \"philox\"\n");
            ASSERT_EQ(testsupport::run("SHOWER_MATERIAL_CACHE=$PWD/cache " + std::string(BINARY_DIR) +
                                       "/gdml/gdmldet --config run.toml --data '" + pv::data_file() +
                                       "' > out.txt 2>&1 && cp cache/run-*.xse '" + f + "'"),
                      0)
                << testsupport::read_file("out.txt");
        }
        pv::load_media(kNames, nullptr, f);
        testsupport::run("rm -f '" + f + "'");
    }

  public:
    static const std::vector<std::string> kNames;
};
const std::vector<std::string> GdmlCompositionPhotonData::kNames = {"BORATEDPE", "LU2SIO5", "GLASSMIX"};

TEST_F(GdmlCompositionPhotonData, CompositionAsGivenAndAttenuationAgreesWithXcom) {
    ASSERT_EQ(MEDIA.NMED, 3);
    std::vector<Xcom> el;
    std::vector<double> w;
    pv_composition(1, el, w); // BORATEDPE: H, B, C, O by mass (the file's element lines, 6 digits)
    ASSERT_EQ(w.size(), 4u);
    const double given[4] = {0.116, 0.050, 0.612, 0.222};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(w[i] / given[i], 1, 2E-5) << i;
    // LU2SIO5: the atom counts O 5, Si 1, Lu 2
    ASSERT_EQ(BREMPR.NE[2], 3);
    EXPECT_NEAR(BREMPR.PZ[2][1] / BREMPR.PZ[2][2], 5, 5E-5);
    EXPECT_NEAR(BREMPR.PZ[2][3] / BREMPR.PZ[2][2], 2, 2E-5);
    EXPECT_EQ(int(BREMPR.ZELEM[2][3]), 71);
    attenuation_agrees_with_xcom(kNames);
}

// The K edge of the heaviest element lies on a photon interval boundary (for CdTe and CZT
// the Cd edge too), and EBINDA is that edge.
TEST_F(PhotonData, KEdgesOnBoundariesAndBindingEnergy) {
    for (int m = 1; m <= MEDIA.NMED; ++m) {
        std::vector<Xcom> el;
        std::vector<double> w;
        pv_composition(m, el, w);
        std::sort(el.begin(), el.end(), [](const Xcom& a, const Xcom& b) { return a.Z > b.Z; });
        const size_t n = (kTwelve[m - 1] == "CZT" || kTwelve[m - 1] == "CDTE" || kTwelve[m - 1] == "CSI") ? 2 : 1;
        for (size_t i = 0; i < n; ++i) {
            double ek = 0;
            for (size_t k = 0; k < el[i].label.size(); ++k)
                if (el[i].label[k] == "K") ek = el[i].edge[k];
            if (ek == 0) { // no K edge inside XCOM's range (from 1 keV): C, N, O
                if (i == 0) {
                    EXPECT_LT(PHOTIN.EBINDA[m], 1e-3) << kTwelve[m - 1];
                    EXPECT_GT(PHOTIN.EBINDA[m], 0) << kTwelve[m - 1];
                }
                continue;
            }
            // EBINDA comes from the X-ray library, the grid from XCOM's edge: the two
            // compilations differ by up to 0.1% (Ar: 3.206 against 3.2029 keV)
            if (i == 0) {
                EXPECT_NEAR(PHOTIN.EBINDA[m] / ek, 1, 1.5e-3) << kTwelve[m - 1];
            }
            if (ek <= THRESH.AP[m]) continue;
            const double v = double(PHOTIN.GE1[m]) * std::log(ek) + double(PHOTIN.GE0[m]);
            EXPECT_NEAR(v, std::round(v), 1e-3) << kTwelve[m - 1] << " K edge of Z = " << el[i].Z;
        }
    }
}

// The Rayleigh table: every number of [0, 1] lands in 1..NGR, q runs from 0 up to (UP/hc)^2
// without decreasing (hc = 0.01239842 MeV Angstrom, CODATA 2018).
TEST_F(PhotonData, RayleighTableSpansItsRange) {
    for (int m = 1; m <= MEDIA.NMED; ++m) {
        const int ngr = PHOTIN.NGR[m];
        ASSERT_GT(ngr, 0);
        const double qmax = std::pow(THRESH.UP[m] / 0.01239842, 2);
        double prev = -1;
        for (int k = 0; k <= 1000; ++k) {
            const float r = float(k / 1000.0);
            const int L = LOCATE(PHOTIN.RCO0[m], PHOTIN.RCO1[m], r);
            ASSERT_GE(L, 1);
            ASSERT_LE(L, ngr);
            const double q = LOOKUP(PHOTIN.RSCT0[m], PHOTIN.RSCT1[m], L, r);
            EXPECT_GE(q, prev - 1e-6 * qmax) << kTwelve[m - 1] << " r = " << r;
            prev = q;
        }
        EXPECT_NEAR(LOOKUP(PHOTIN.RSCT0[m], PHOTIN.RSCT1[m], 1, 0.0f), 0, 1e-6) << kTwelve[m - 1];
        EXPECT_NEAR(prev / qmax, 1, 1e-3) << kTwelve[m - 1];
    }
}

// At both ends of every interval, in the kernel's arithmetic: no cross section negative, no
// stopping power or step limit zero, the branching ratios within [0, 1], PBR2 not below PBR1,
// GBR2 not below GBR1.
TEST_F(PhotonData, TablesKeepTheirBounds) {
    for (int m = 1; m <= MEDIA.NMED; ++m) {
        for (int L = 1; L <= MEDIA.MEKE[m]; ++L) {
            for (int end = 0; end < 2; ++end) {
                const float x = float((L + end - double(ELECIN.EKE0[m])) / double(ELECIN.EKE1[m]));
                auto v = [&](const float* a, const float* b) { return LOOKUP(a, b, L, x); };
                EXPECT_GE(v(ELECIN.ESIG0[m], ELECIN.ESIG1[m]), 0) << kTwelve[m - 1] << " ESIG " << L;
                EXPECT_GE(v(ELECIN.PSIG0[m], ELECIN.PSIG1[m]), 0) << kTwelve[m - 1] << " PSIG " << L;
                EXPECT_GT(v(ELECIN.EDEDX0[m], ELECIN.EDEDX1[m]), 0) << kTwelve[m - 1] << " EDEDX " << L;
                EXPECT_GT(v(ELECIN.PDEDX0[m], ELECIN.PDEDX1[m]), 0) << kTwelve[m - 1] << " PDEDX " << L;
                EXPECT_GT(v(ELECIN.TMXS0[m], ELECIN.TMXS1[m]), 0) << kTwelve[m - 1] << " TMXS " << L;
                const float e1 = v(ELECIN.EBR10[m], ELECIN.EBR11[m]);
                const float p1 = v(ELECIN.PBR10[m], ELECIN.PBR11[m]);
                const float p2 = v(ELECIN.PBR20[m], ELECIN.PBR21[m]);
                EXPECT_TRUE(e1 >= 0 && e1 <= 1) << kTwelve[m - 1] << " EBR1 " << L << " " << e1;
                EXPECT_TRUE(p1 >= 0 && p2 >= p1 && p2 <= 1) << kTwelve[m - 1] << " PBR1/PBR2 " << L;
            }
        }
        for (int L = 1; L <= MEDIA.MGE[m]; ++L) {
            for (int end = 0; end < 2; ++end) {
                const float x = float((L + end - double(PHOTIN.GE0[m])) / double(PHOTIN.GE1[m]));
                const float g1 = LOOKUP(PHOTIN.GBR10[m], PHOTIN.GBR11[m], L, x);
                const float g2 = LOOKUP(PHOTIN.GBR20[m], PHOTIN.GBR21[m], L, x);
                EXPECT_GT(LOOKUP(PHOTIN.GMFP0[m], PHOTIN.GMFP1[m], L, x), 0) << kTwelve[m - 1] << " GMFP " << L;
                EXPECT_TRUE(g1 >= 0 && g2 >= g1 && g2 <= 1) << kTwelve[m - 1] << " GBR1/GBR2 " << L << " " << g1 << " " << g2;
            }
        }
    }
}

} // namespace
