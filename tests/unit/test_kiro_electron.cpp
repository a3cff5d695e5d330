// Electron physics of the data-preparation program: radiation lengths, sampler parameters and
// multiple-scattering constants against published check values; restricted stopping powers
// against their unrestricted limits and against the knock-on cross sections; Moller, Bhabha
// and annihilation totals against numerical integrals of the shapes the samplers draw.
#include "kiro/electron.h"
#include "kiro/electron_detail.h"

#include <gtest/gtest.h>
#include <xraylib/xraylib.h>

#include <cmath>
#include <functional>

using namespace kiro;

namespace {

// Media built from xraylib's atomic weights, element densities and NIST compositions.
Medium element(const char* name, int Z) {
    Medium m;
    m.name = name;
    m.rho = ElementDensity(Z, nullptr);
    m.el.push_back({Z, AtomicWeight(Z, nullptr), 1, 0});
    m.AE = 0.521, m.AP = 0.01, m.UE = 20.511, m.UP = 20;
    return m;
}
Medium nist(const char* name, const char* nistname) {
    struct compoundDataNIST* c = GetCompoundDataNISTByName(nistname, nullptr);
    EXPECT_NE(c, nullptr) << nistname;
    Medium m;
    m.name = name;
    m.rho = c->density;
    for (int i = 0; i < c->nElements; ++i)
        m.el.push_back({c->Elements[i], AtomicWeight(c->Elements[i], nullptr), 0, c->massFractions[i]});
    FreeCompoundDataNIST(c);
    m.AE = 0.521, m.AP = 0.01, m.UE = 20.511, m.UP = 20;
    return m;
}
Medium water() { return nist("H2O", "Water, Liquid"); }
Medium nai() { return nist("NAI", "Sodium Iodide"); }

// 2 pi r_e^2 m N_A (MeV cm2/mol, ICRU Report 37) and N_A (1/mol, SI): per-electron scale.
constexpr double kK = 0.153537, kNA = 6.02214076e23, kM = double(0.5110034f);

// Adaptive Simpson integral, for the shapes below.
double simpson(const std::function<double(double)>& f, double a, double b, double tol, int depth = 40) {
    std::function<double(double, double, double, double, double, double, int)> rec =
        [&](double a, double b, double fa, double fm, double fb, double whole, int d) {
            const double m = (a + b) / 2, lm = (a + m) / 2, rm = (m + b) / 2;
            const double flm = f(lm), frm = f(rm);
            const double left = (m - a) / 6 * (fa + 4 * flm + fm), right = (b - m) / 6 * (fm + 4 * frm + fb);
            if (d <= 0 || std::fabs(left + right - whole) < 15 * tol * std::fabs(left + right))
                return left + right + (left + right - whole) / 15;
            return rec(a, m, fa, flm, fm, left, d - 1) + rec(m, b, fm, frm, fb, right, d - 1);
        };
    const double fa = f(a), fb = f(b), fm = f((a + b) / 2);
    return rec(a, b, fa, fm, fb, (b - a) / 6 * (fa + 4 * fm + fb), depth);
}
// Integral over [a, b] in ln x, for shapes that vary over decades.
double simpson_log(const std::function<double(double)>& f, double a, double b, double tol) {
    return simpson([&](double u) { const double x = std::exp(u); return x * f(x); }, std::log(a), std::log(b), tol);
}

// The shapes the samplers draw, written as their rejection loops define them (density of the
// proposal times the rejection function, without its constant bound).
// Moller: 1/BR uniform on [EP0, 1/2], REJF4 = G1 (1 + G2 BR^2 + R (R - G3)), G1 = (1 - 2 EP0)/beta^2.
double moller_shape(double T, double br) {
    const double t0 = T / kM, e02 = (t0 + 1) * (t0 + 1), r = br / (1 - br);
    const double g2 = t0 * t0 / e02, g3 = (2 * t0 + 1) / e02, betai2 = e02 / (e02 - 1);
    return betai2 / (br * br) * (1 + g2 * br * br + r * (r - g3));
}
// Bhabha: 1/BR uniform on [EP0, 1], REJF2 ~ BETAI2 - BR (B1 - BR (B2 - BR (B3 - BR B4))).
double bhabha_shape(double T, double br) {
    const double t0 = T / kM, e02 = (t0 + 1) * (t0 + 1), yy = 1 / (t0 + 2), betai2 = e02 / (e02 - 1);
    const double y2 = yy * yy, yp = 1 - 2 * yy, yp2 = yp * yp, b4 = yp * yp2, b3 = b4 + yp2;
    const double b2 = yp * (3 + y2), b1 = 2 - y2;
    return (betai2 - br * (b1 - br * (b2 - br * (b3 - br * b4)))) / (br * br);
}
// Annihilation: ln EP uniform on [EP0, 1 - EP0], REJF = 1 - EP + AI^2 (2 G - 1/EP).
double annih_shape(double T, double ep) {
    const double a = T / kM + 2, g = a - 1;
    return (1 - ep + (2 * g - 1 / ep) / (a * a)) / ep;
}

} // namespace

// xraylib gives atomic weights to 0.01 u (H 1.01 against IUPAC's 1.00794), which moves the
// values below by up to 3E-4 relative against the check values: tolerance 4E-4.
constexpr double kAtomicWeightTol = 4e-4;

// Tsai 1974, eq. 3.66 with Table B.2: check values in g/cm2.
TEST(KiroElectron, RadiationLengthsMatchTsai) {
    const struct { Medium m; double X0; } cases[] = {
        {water(), 36.08}, {element("SI", 14), 21.82}, {nai(), 9.491}, {element("PB", 82), 6.370}};
    for (const auto& c : cases)
        EXPECT_NEAR(radiation_length(c.m) * c.m.rho / c.X0, 1, kAtomicWeightTol) << c.m.name;
}

// Bethe's multiple-scattering constants, per cm.
TEST(KiroElectron, MultipleScatteringConstants) {
    const struct { Medium m; double xcc, blcc; } cases[] = {
        {water(), 0.8136, 7523}, {element("PB", 82), 7.649, 6.041e4},
        {element("SI", 14), 1.653, 1.943e4}, {nai(), 3.390, 2.474e4}};
    for (const auto& c : cases) {
        const MscConsts k = msc_consts(c.m);
        EXPECT_NEAR(k.XCC / c.xcc, 1, kAtomicWeightTol) << c.m.name;
        EXPECT_NEAR(k.BLCC / c.blcc, 1, kAtomicWeightTol) << c.m.name;
    }
}

// Iodine: L, A(0), B(0), C(0) recovered from the DL coefficients of the six cases, and the
// branch weights, DELCM and DELPOS.
TEST(KiroElectron, BremsParamsIodine) {
    Medium m = element("I", 53);
    const BremsParams b = brems_params(m);
    const double L[3] = {0, 5.29372, 5.93190}, A0[3] = {0, 15.9023, 15.2641}, B0[3] = {0, 15.5733, 14.9351},
                 C0[3] = {0, 15.4088, 14.7706}, alphi[3] = {0, 0.94372, 0.94456},
                 bpar[3] = {0, 0.85324, 0.85307}, delpos[3] = {0, 2.3229, 1.9870};
    // The check value takes m = 0.51099895 MeV; DELCM here takes the kernel's RMASS 0.5110034
    // (9E-6 relative more).
    EXPECT_NEAR(b.DELCM, 18.5012 * (double(0.5110034f) / 0.51099895), 1e-4);
    for (int j = 1; j <= 2; ++j) {
        const int cA = 3 * (j - 1) + 1, cB = cA + 1, cC = cA + 2;
        // Below delta = 1: delta coefficients -3.898 (A), -3.242 (B), -2.914 (C) over F(0).
        EXPECT_NEAR(-3.898 / b.DL[2][cA], A0[j], 1e-4) << j;
        EXPECT_NEAR(-3.242 / b.DL[2][cB], B0[j], 1e-4) << j;
        EXPECT_NEAR(-2.914 / b.DL[2][cC], C0[j], 1e-4) << j;
        EXPECT_NEAR(0.9805 / b.DL[3][cA], A0[j], 1e-4) << j;
        for (int c = cA; c <= cC; ++c) {
            EXPECT_EQ(b.DL[1][c], 1);
            EXPECT_EQ(b.DL[6][c], 0.952);
            // DL4 = (21.12 - L)/F(0), DL5 = -4.184/F(0).
            EXPECT_NEAR(21.12 - (-4.184) * b.DL[4][c] / b.DL[5][c], L[j], 1e-5) << c;
        }
        EXPECT_NEAR(b.ALPHI[j], alphi[j], 1e-5) << j;
        EXPECT_NEAR(b.BPAR[j], bpar[j], 1e-5) << j;
        EXPECT_NEAR(b.DELPOS[j], delpos[j], 1e-4) << j;
        // Beyond delta = DELCM * DELPOS the rejection function is negative: no emission.
        const double d = b.DELCM * b.DELPOS[j];
        EXPECT_NEAR(b.DL[4][cA] + b.DL[5][cA] * std::log(d + b.DL[6][cA]), 0, 1e-12);
    }
}

// Mixtures: an element split into two entries changes nothing; NaI lies between Na and I.
TEST(KiroElectron, BremsParamsMixtures) {
    Medium i = element("I", 53), ii = i;
    ii.el = {{53, i.el[0].A, 0.3, 0}, {53, i.el[0].A, 0.7, 0}};
    const BremsParams a = brems_params(i), b = brems_params(ii);
    for (int c = 1; c <= 6; ++c)
        for (int k = 1; k <= 6; ++k) EXPECT_NEAR(a.DL[k][c], b.DL[k][c], 1e-12);
    const BremsParams na = brems_params(element("NA", 11)), x = brems_params(nai());
    for (int j = 1; j <= 2; ++j) {
        EXPECT_GT(x.DELPOS[j], std::min(na.DELPOS[j], a.DELPOS[j]));
        EXPECT_LT(x.DELPOS[j], std::max(na.DELPOS[j], a.DELPOS[j]));
    }
    // The Tsai weights Z(Z + xi) make iodine dominate: DELCM far nearer iodine's than the
    // atom-number mean.
    EXPECT_LT(std::fabs(x.DELCM - a.DELCM), 0.2 * std::fabs(na.DELCM - a.DELCM));
}

// At the largest energy transfer the restricted forms become ICRU 37's unrestricted ones.
TEST(KiroElectron, RestrictedStoppingPowerLimits) {
    for (const Medium& m : {water(), element("PB", 82)})
        for (double T : {0.02, 0.3, 1.0, 7.0, 60.0, 800.0}) {
            EXPECT_NEAR(restricted_collision_stopping_power(m, T, T / 2, -1) / collision_stopping_power(m, T), 1, 1e-12)
                << m.name << " " << T;
            EXPECT_NEAR(restricted_collision_stopping_power(m, T, 10 * T, -1) / collision_stopping_power(m, T), 1, 1e-12);
            EXPECT_NEAR(restricted_collision_stopping_power(m, T, T, +1) / positron_collision_stopping_power(m, T), 1, 1e-12)
                << m.name << " " << T;
        }
}

// The difference of two restricted stopping powers is the energy carried off by knock-ons
// between the two thresholds, with the Moller and Bhabha shapes of the samplers.
TEST(KiroElectron, RestrictedStoppingPowerIsEnergyWeightedKnockOnCrossSection) {
    const Medium m = water();
    const double za = detail::z_over_a(m);
    for (double T : {0.05, 0.5, 5.0, 200.0}) {
        const double t1 = 0.01 * T, t2 = 0.3 * T;
        const double dm = restricted_collision_stopping_power(m, T, t2, -1) - restricted_collision_stopping_power(m, T, t1, -1);
        const double im = kK * za * simpson_log([&](double e) { return e * moller_shape(T, e); }, t1 / T, t2 / T, 1e-11);
        EXPECT_NEAR(dm / im, 1, 1e-8) << "electron " << T;
        const double t3 = 0.9 * T;
        const double dp = restricted_collision_stopping_power(m, T, t3, +1) - restricted_collision_stopping_power(m, T, t1, +1);
        const double ip = kK * za * simpson_log([&](double e) { return e * bhabha_shape(T, e); }, t1 / T, t3 / T, 1e-11);
        EXPECT_NEAR(dp / ip, 1, 1e-8) << "positron " << T;
    }
}

// Totals are the integrals of the sampled shapes: Moller over [EP0, 1/2], Bhabha over
// [EP0, 1], annihilation over [EP0, 1 - EP0].
TEST(KiroElectron, DiscreteCrossSectionsAreIntegralsOfSampledShapes) {
    const double scale = kK / kNA; // 2 pi r_e^2 m, MeV cm2
    for (double T : {0.025, 0.2, 1.0, 10.0, 1000.0}) {
        const double tc = 0.01;
        const double im = scale / T * simpson_log([&](double e) { return moller_shape(T, e); }, tc / T, 0.5, 1e-12);
        EXPECT_NEAR(moller_cross_section(T, tc) / im, 1, 1e-8) << T;
        const double ib = scale / T * simpson_log([&](double e) { return bhabha_shape(T, e); }, tc / T, 1, 1e-12);
        EXPECT_NEAR(bhabha_cross_section(T, tc) / ib, 1, 1e-8) << T;
        // Annihilation: A = gamma + 1, P = sqrt(A (A - 2)), EP0 = 1/(A + P); pi r_e^2/(gamma - 1).
        const double g = T / kM + 1, a = g + 1, p = std::sqrt(a * (a - 2)), e0 = 1 / (a + p);
        const double ia = scale / (2 * kM) / (g - 1) * simpson_log([&](double e) { return annih_shape(T, e); }, e0, 1 - e0, 1e-12);
        EXPECT_NEAR(annihilation_cross_section(T) / ia, 1, 1e-8) << T;
    }
    EXPECT_EQ(moller_cross_section(0.02, 0.01), 0); // needs T > 2 Tc
    EXPECT_EQ(bhabha_cross_section(0.01, 0.01), 0); // needs T > Tc
}

// Annihilation limits (Dirac): pi r_e^2/beta at low energy, (pi r_e^2/gamma)(ln 2 gamma - 1)
// at high energy.
TEST(KiroElectron, AnnihilationLimits) {
    const double pire2 = kK / kNA / (2 * kM);
    const double T = 1e-6, g = T / kM + 1, beta = std::sqrt(1 - 1 / (g * g));
    EXPECT_NEAR(annihilation_cross_section(T) * beta / pire2, 1, 1e-5);
    const double G = 1e6;
    EXPECT_NEAR(annihilation_cross_section((G - 1) * kM) / (pire2 / G * (std::log(2 * G) - 1)), 1, 1e-5);
}

// Restricted + discrete = unrestricted: the stopping power of the file plus the mean energy
// lost in Moller and bremsstrahlung events is the total stopping power (radiative scaled to
// ESTAR); the branching ratios and step limit are in range.
TEST(KiroElectron, ElectronValuesConserveEnergyLoss) {
    for (Medium m : {water(), element("PB", 82), nai()}) {
        const double tc = m.AE - kM, za = detail::z_over_a(m);
        for (double T : {0.015, 0.05, 0.4, 3.0, 19.9}) {
            const ElectronValues v = electron_values(m, T);
            const double R = radiative_ratio(m, T);
            double discrete = m.rho * R * detail::brems_formula_integral(m, T, m.AP, T, 1);
            if (T > 2 * tc)
                discrete += m.rho * kK * za * simpson_log([&](double e) { return e * moller_shape(T, e); }, tc / T, 0.5, 1e-11);
            const double total = m.rho * (collision_stopping_power(m, T) + radiative_stopping_power(m, T));
            EXPECT_NEAR((v.ededx + discrete) / total, 1, 1e-6) << m.name << " " << T;
            EXPECT_GE(v.ebr1, 0);
            EXPECT_LE(v.ebr1, 1);
            EXPECT_GE(v.pbr1, 0);
            EXPECT_LE(v.pbr1, v.pbr2);
            EXPECT_LT(v.pbr2, 1); // annihilation always possible in flight
            if (T <= 2 * tc) {
                EXPECT_EQ(v.ebr1, 1) << "no Moller below 2 Tc";
            }
            EXPECT_GT(v.tmxs, 0);
            // The step loses at most the fraction 1 - 2^(-1/8) of the energy.
            EXPECT_LE(v.tmxs * std::max(v.ededx, v.pdedx), (1 - std::pow(2.0, -1.0 / 8)) * T * (1 + 1e-12));
        }
        const double t0 = teff0(m);
        EXPECT_GT(t0, 0);
        for (double T = 0.9 * tc; T <= m.UE - kM; T *= 1.1) EXPECT_LE(electron_values(m, T).tmxs, 200 * t0);
    }
}

// Mean excitation energies: the ICRU 37 rule reproduces NaI and gives 533.7 eV for CZT.
TEST(KiroElectron, MeanExcitationEnergyRule) {
    Medium x = nai();
    x.name = "SODIUM IODIDE BY RULE";
    EXPECT_NEAR(mean_excitation_energy(x), 452.0, 0.05);
    Medium czt;
    czt.name = "CZT BY RULE";
    czt.el = {{48, AtomicWeight(48, nullptr), 0.9, 0}, {30, AtomicWeight(30, nullptr), 0.1, 0},
              {52, AtomicWeight(52, nullptr), 1, 0}};
    EXPECT_NEAR(mean_excitation_energy(czt), 533.7, 0.05);
    x.I_eV = 400;
    EXPECT_EQ(mean_excitation_energy(x), 400);
}
