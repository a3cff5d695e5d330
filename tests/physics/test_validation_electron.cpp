// Electron data of the bundled data file, loaded by HATCH and read through the kernel's
// lookup, against NIST ESTAR (ICRU Report 37): total stopping power and CSDA range rebuilt
// from the restricted stopping power plus the mean discrete losses, and the radiation yield;
// and the step-size independence of electron transport (energy deposited in a thin slab,
// backscatter from a thick one, with the tabulated step limit halved).
#include "eslab.h"
#include "harness.h"
#include "kiro/electron.h"
#include "particle.h"
#include "physics_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

class ElectronValidation : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (pv::have_data_file()) pv::load_media(pv::kBundled);
    }
    void SetUp() override {
        if (!pv::have_data_file()) GTEST_SKIP() << "no data/vaskjob.xse";
    }
};

// Mean energy given to the knock-on electron in a Moller event of an electron of kinetic
// energy T above the threshold Tc, MeV: the Moller cross section (C. Moller, Ann. Phys. 14
// (1932) 531; ICRU Report 37, eq. 2.5), per unit eps = transfer/T on [Tc/T, 1/2],
//   f(eps) = 1/eps^2 + 1/(1 - eps)^2 + (tau/(tau + 1))^2 - ((2 tau + 1)/(tau + 1)^2)/(eps (1 - eps)).
double moller_mean_loss(double T, double Tc) {
    const double e0 = Tc / T;
    if (e0 >= 0.5) return 0;
    const double tau = T / pv::RM, g = tau / (tau + 1), c = (2 * tau + 1) / ((tau + 1) * (tau + 1));
    auto f = [&](double e) { return 1 / (e * e) + 1 / ((1 - e) * (1 - e)) + g * g - c / (e * (1 - e)); };
    // in l = ln eps (the density falls as 1/eps^2)
    const double n = pv::simpson(
        [&](double l) {
            const double e = std::exp(l);
            return f(e) * e;
        },
        std::log(e0), std::log(0.5), 400);
    const double m = pv::simpson(
        [&](double l) {
            const double e = std::exp(l);
            return f(e) * e * e;
        },
        std::log(e0), std::log(0.5), 400);
    return T * m / n;
}

// Mean bremsstrahlung photon energy above AP of an electron of kinetic energy T, MeV, from the
// screened Bethe-Heitler spectrum (the shape BREMS samples; its flat partial octave next to AP
// moves a little of the softest emission to harder photons and is left out here).
double brems_mean_loss(const pv::BetheHeitler &bh, double T, double AP) {
    const double E0 = T + pv::RM;
    const double y1 = AP / E0, y2 = T / E0;
    if (y2 <= y1) return 0;
    const double n = pv::simpson(
        [&](double l) {
            const double y = std::exp(l);
            return bh.brems(E0, y) * y;
        },
        std::log(y1), std::log(y2), 400);
    const double m = pv::simpson(
        [&](double l) {
            const double y = std::exp(l);
            return bh.brems(E0, y) * y * y;
        },
        std::log(y1), std::log(y2), 400);
    return E0 * m / n;
}

// Stopping power of the tables of medium md at kinetic energy T, MeV cm2/g: the restricted
// stopping power EDEDX plus ESIG times the mean discrete loss, knock-ons (share 1 - EBR1) and
// bremsstrahlung photons (share EBR1); and its radiative part alone.
struct TableLoss {
    double total, radiative;
};
TableLoss table_loss(int md, const pv::BetheHeitler &bh, double T) {
    const double rho = MEDIA.RHO[md];
    const double dedx = pv::etab(ELECIN.EDEDX0, ELECIN.EDEDX1, md, T);
    const double esig = pv::etab(ELECIN.ESIG0, ELECIN.ESIG1, md, T);
    const double ebr1 = pv::etab(ELECIN.EBR10, ELECIN.EBR11, md, T);
    const double rad = esig * ebr1 * brems_mean_loss(bh, T, THRESH.AP[md]);
    const double mol = esig * (1 - ebr1) * moller_mean_loss(T, THRESH.AEKIN[md]);
    return {(dedx + mol + rad) / rho, rad / rho};
}

// Water, ESTAR rows from 50 keV to 20 MeV: the total stopping power rebuilt from the tables
// within 2% at every row, and the CSDA range, ESTAR's range at 12.5 keV (the first row) plus
// the integral of 1/S from there, within 2% (found: stopping power within 0.5%; the
// collision part carries the residue of the density-effect fit, the fits of the tables a few
// tenths of a percent). The kernel's transport differs from this table integral by two
// effects of its own design that are not tested here: the interaction rate is frozen at the
// start of a flight (knock-ons are under-sampled where their cross section rises as the
// electron slows), and the lowest partial octave of the bremsstrahlung sampler is flat.
TEST_F(ElectronValidation, WaterStoppingPowerAndCsdaRangeFromTables) {
    const int md = pv::M_H2O;
    const pv::BetheHeitler bh(pv::water());
    const auto rows = pv::estar("estar_water_liquid.csv");
    ASSERT_EQ(rows.size(), 80u);
    const double T0 = rows[0].T, R0 = rows[0].range;
    // cumulative range on a fine grid in ln T (trapezoid, dT = T d ln T)
    const int n = 3000;
    const double lmax = std::log(20.0), lmin = std::log(T0), h = (lmax - lmin) / n;
    std::vector<double> lT(n + 1), R(n + 1);
    double prev = 0;
    for (int i = 0; i <= n; ++i) {
        lT[i] = lmin + i * h;
        const double T = std::exp(lT[i]);
        const double g = T / table_loss(md, bh, T).total;
        R[i] = i == 0 ? R0 : R[i - 1] + 0.5 * h * (prev + g);
        prev = g;
    }
    int checked = 0;
    for (const auto &r : rows) {
        if (r.T < 0.05 || r.T > 20.0) continue;
        const double S = table_loss(md, bh, r.T).total;
        EXPECT_NEAR(S / r.tot, 1, 0.02) << "stopping power at T = " << r.T << " MeV";
        const double x = (std::log(r.T) - lmin) / h;
        const int i = std::min(n - 1, int(x));
        const double range = R[i] + (R[i + 1] - R[i]) * (x - i);
        EXPECT_NEAR(range / r.range, 1, 0.02) << "CSDA range at T = " << r.T << " MeV";
        RecordProperty("T_" + std::to_string(r.T), "S/S_ESTAR " + std::to_string(S / r.tot) + " R/R_ESTAR " +
                                                       std::to_string(range / r.range));
        ++checked;
    }
    EXPECT_GE(checked, 20);
}

// Radiation yield Y(T0) = (1/T0) int_0^T0 S_rad/S_tot dT (ICRU Report 37, eq. 2.9) from the
// tables of water and lead (radiative part: ESIG EBR1 times the mean photon energy above AP;
// the radiative loss below AP = 1 keV is left out, a relative 1E-3 or less) against ESTAR's
// radiation yield at 1, 5 and 20 MeV, within 3%: the 12.5 keV start of the integral (ESTAR's
// yield there is below 1E-4 of the value at 1 MeV) and the 4-digit tables.
TEST_F(ElectronValidation, RadiationYieldFromTables) {
    struct Case {
        int md;
        kiro::Medium m;
        const char *file;
    };
    for (const Case &c : {Case{pv::M_H2O, pv::water(), "estar_water_liquid.csv"},
                          Case{pv::M_PB, pv::lead(), "estar_Pb.csv"}}) {
        const pv::BetheHeitler bh(c.m);
        const auto rows = pv::estar(c.file);
        ASSERT_EQ(rows.size(), 80u) << c.file;
        for (double Tt : {1.0, 5.0, 20.0}) {
            const pv::EstarRow *ref = nullptr;
            for (const auto &r : rows)
                if (std::fabs(r.T / Tt - 1) < 1e-6) ref = &r;
            ASSERT_NE(ref, nullptr) << Tt;
            const double l0 = std::log(rows[0].T), l1 = std::log(Tt);
            const double integral = rows[0].yield * rows[0].T + pv::simpson(
                                                                    [&](double l) {
                                                                        const double T = std::exp(l);
                                                                        const TableLoss s =
                                                                            table_loss(c.md, bh, T);
                                                                        return s.radiative / s.total * T;
                                                                    },
                                                                    l0, l1, 600);
            const double Y = integral / Tt;
            EXPECT_NEAR(Y / ref->yield, 1, 0.03) << c.file << " T = " << Tt;
            RecordProperty(std::string(c.file) + "_yield_ratio_" + std::to_string(Tt),
                           std::to_string(Y / ref->yield));
        }
    }
}

// The electron tables as HATCH loads them from the bundled file hold what the data-preparation
// program computes for the same medium (its own physics, validated against ESTAR on its own):
// EDEDX, ESIG and EBR1 read through the kernel's lookup within 0.5% of kiro's values at
// energies from 10 keV to 20 MeV (a straight line in ln T per interval of about 0.07 in ln T
// follows these smooth functions to far better than that).
TEST_F(ElectronValidation, TablesHoldKiroValues) {
    struct Case {
        int md;
        kiro::Medium m;
    };
    for (Case c : {Case{pv::M_H2O, pv::water()}, Case{pv::M_SI, pv::medium("SI", 0, {{14, 28.0855, 1, 0}})},
                   Case{pv::M_NAI, pv::nai()}, Case{pv::M_PB, pv::lead()}}) {
        c.m.rho = MEDIA.RHO[c.md];
        c.m.AE = THRESH.AE[c.md];
        c.m.AP = THRESH.AP[c.md];
        c.m.UE = THRESH.UE[c.md];
        c.m.UP = THRESH.UP[c.md];
        double worst = 0;
        for (double T = 0.01; T <= 20.0; T *= 1.25) {
            const kiro::ElectronValues v = kiro::electron_values(c.m, T);
            const double dedx = pv::etab(ELECIN.EDEDX0, ELECIN.EDEDX1, c.md, T);
            const double esig = pv::etab(ELECIN.ESIG0, ELECIN.ESIG1, c.md, T);
            const double ebr1 = pv::etab(ELECIN.EBR10, ELECIN.EBR11, c.md, T);
            EXPECT_NEAR(dedx / v.ededx, 1, 0.005) << c.m.name << " EDEDX at T = " << T << " MeV";
            EXPECT_NEAR(esig / v.esig, 1, 0.005) << c.m.name << " ESIG at T = " << T << " MeV";
            EXPECT_NEAR(ebr1 / v.ebr1, 1, 0.005) << c.m.name << " EBR1 at T = " << T << " MeV";
            worst = std::max(worst, std::fabs(dedx / v.ededx - 1));
        }
        RecordProperty(c.m.name + "_worst_ededx", std::to_string(worst));
    }
}

// The scintillators of the bundled file (media 13 to 16), whose heavy elements (Bi, La, Br, Cs,
// Lu, Y) have no ESTAR table: the medium as the file describes it (elements, atom numbers,
// density; the mean excitation energy given in data/media.txt, else the ICRU 37 rule), the
// total stopping power rebuilt from the tables (restricted loss plus mean discrete losses)
// within 2% of kiro's collision plus radiative stopping power from 50 keV to 20 MeV, and
// EDEDX, ESIG, EBR1 within 0.5% of kiro's values.
TEST_F(ElectronValidation, ScintillatorTablesHoldTheFormulaValues) {
    const struct {
        const char* name;
        double I;
    } cases[] = {{"BGO", 534.1}, {"LABR3", 0}, {"CSI", 553.1}, {"LYSO", 0}};
    for (const auto& c : cases) {
        int md = 0;
        for (size_t k = 0; k < pv::kBundled.size(); ++k)
            if (pv::kBundled[k] == c.name) md = int(k) + 1;
        ASSERT_GT(md, 12) << c.name;
        std::vector<kiro::Element> el;
        for (int i = 1; i <= BREMPR.NE[md]; ++i)
            el.push_back({int(BREMPR.ZELEM[md][i]), double(BREMPR.AELEM[md][i]), double(BREMPR.PZ[md][i]), 0});
        kiro::Medium m = pv::medium(c.name, MEDIA.RHO[md], el);
        m.I_eV = c.I;
        m.AE = THRESH.AE[md];
        m.AP = THRESH.AP[md];
        m.UE = THRESH.UE[md];
        m.UP = THRESH.UP[md];
        const pv::BetheHeitler bh(m);
        double worst = 0;
        int checked = 0;
        for (double T = 0.05; T <= 20.0; T *= 1.25, ++checked) {
            const double S = kiro::collision_stopping_power(m, T) + kiro::radiative_stopping_power(m, T);
            const double St = table_loss(md, bh, T).total;
            EXPECT_NEAR(St / S, 1, 0.02) << c.name << " stopping power at T = " << T << " MeV";
            worst = std::max(worst, std::fabs(St / S - 1));
            const kiro::ElectronValues v = kiro::electron_values(m, T);
            EXPECT_NEAR(pv::etab(ELECIN.EDEDX0, ELECIN.EDEDX1, md, T) / v.ededx, 1, 0.005) << c.name << " EDEDX " << T;
            EXPECT_NEAR(pv::etab(ELECIN.ESIG0, ELECIN.ESIG1, md, T) / v.esig, 1, 0.005) << c.name << " ESIG " << T;
            EXPECT_NEAR(pv::etab(ELECIN.EBR10, ELECIN.EBR11, md, T) / v.ebr1, 1, 0.005) << c.name << " EBR1 " << T;
        }
        EXPECT_GE(checked, 25);
        RecordProperty(std::string(c.name) + "_worst_stopping_power", std::to_string(worst));
    }
}

// ---------------------------------------------------------------------------------------
// Step-size independence. One slab of medium md between z = 0 and z = t (region 2) with
// vacuum in front (region 1) and behind (region 3), laterally unbounded; a pencil beam of
// electrons of kinetic energy T enters at the origin along +z.
// ---------------------------------------------------------------------------------------
struct SlabResult {
    double dep = 0, dep2 = 0; // energy deposited in the slab per history, and its square
    long back = 0;            // histories from which an electron leaves through the front face
    long steps = 0;           // electron steps in the slab
    long n = 0;
};

SlabResult run_slab(int md, float t, double T, int N, int32_t seed, float tmxfac) {
    eslab::Steps st; // the classic step, with the tabulated step limit scaled by TMXFAC
    st.tmxfac = tmxfac;
    eslab::prepare(md, t, 1, st);
    SlabResult res;
    double edet = 0;
    bool back = false;
    harness::ausgab = [&](int32_t iarg) {
        const int n = STACK.NSTK;
        if (STACK.IR[n] == 2 && iarg != 3) edet += EPCONT.DEPE;
        if (iarg == 3 && STACK.IR[n] == 1 && STACK.IQ[n] == -1) back = true;
        if (iarg == 0 && STACK.IQ[n] != 0 && STACK.IR[n] == 2) ++res.steps;
    };
    testsupport::seed(seed);
    const float EI = float(T + pv::RM);
    for (int i = 0; i < N; ++i) {
        edet = 0;
        back = false;
        SHOWER(-1, EI, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 2, 1.0f);
        res.dep += edet;
        res.dep2 += edet * edet;
        res.back += back;
    }
    res.n = N;
    eslab::restore(1);
    return res;
}

// Two independent runs (different seeds) of the default and of the tabulated step limit
// TMXS halved (TMXFAC = 0.5): the mean energy deposited by 1 MeV electrons in 0.05 cm of
// water and the fraction of histories with an electron backscattered from 1 cm of silicon
// (thicker than the range) agree within 3.5 standard errors of their difference (a two-sided
// probability of 5E-4 for each of the two comparisons of a sound transport). The other
// limits are the kernel's own and are not changed: 0.3 SCLEN, the range, and the distance
// to the next discrete interaction (with the 1 keV knock-on threshold of the built-in media
// this is often the shortest at high energy; at low energy TMXS and 0.3 SCLEN are close, so
// the halving adds steps mainly to the slow knock-on electrons: the test also checks that
// the halved run takes at least 20% more steps).
TEST_F(ElectronValidation, ResultsDoNotDependOnTheStepLimit) {
    const int N = 4000;
    const SlabResult a = run_slab(pv::M_H2O, 0.05f, 1.0, N, 17847465, 0.0f);
    const SlabResult b = run_slab(pv::M_H2O, 0.05f, 1.0, N, 987654321, 0.5f);
    auto mean_var = [](const SlabResult &r, double &m, double &v) {
        m = r.dep / r.n;
        v = (r.dep2 / r.n - m * m) / r.n;
    };
    double ma, va, mb, vb;
    mean_var(a, ma, va);
    mean_var(b, mb, vb);
    EXPECT_LT(std::fabs(ma - mb), 3.5 * std::sqrt(va + vb))
        << "thin water: " << ma << " against " << mb << " MeV";
    EXPECT_GT(ma, 0.005); // about 0.1 MeV in 0.05 g/cm2
    RecordProperty("thin_water_dep_default", std::to_string(ma) + " +- " + std::to_string(std::sqrt(va)));
    RecordProperty("thin_water_dep_halved", std::to_string(mb) + " +- " + std::to_string(std::sqrt(vb)));
    // the halving bites: electron steps per history, default / halved
    RecordProperty("thin_water_steps",
                   std::to_string(double(a.steps) / N) + " / " + std::to_string(double(b.steps) / N));
    EXPECT_GT(double(b.steps) / double(a.steps), 1.2);

    const SlabResult c = run_slab(pv::M_SI, 1.0f, 1.0, N, 17847465, 0.0f);
    const SlabResult d = run_slab(pv::M_SI, 1.0f, 1.0, N, 987654321, 0.5f);
    const double pc = double(c.back) / N, pd = double(d.back) / N;
    const double s = std::sqrt(pc * (1 - pc) / N + pd * (1 - pd) / N);
    EXPECT_LT(std::fabs(pc - pd), 3.5 * s) << "backscatter from Si: " << pc << " against " << pd;
    EXPECT_GT(pc, 0.01);
    RecordProperty("si_backscatter_default", std::to_string(pc));
    RecordProperty("si_backscatter_halved", std::to_string(pd));
    RecordProperty("si_steps",
                   std::to_string(double(c.steps) / N) + " / " + std::to_string(double(d.steps) / N));
}

} // namespace
