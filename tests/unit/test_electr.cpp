// Electron and positron transport: the step arithmetic on hand-computed cases, cut-offs,
// discards, zero-length and vacuum steps, the negative-step and splitting warnings, the void
// Moller interaction, and energy conservation of whole histories in an infinite medium.
#include "harness.h"
#include "io/fio.h"
#include "kernel.h"
#include "particle.h"
#include "scratch.h"
#include "transport/estep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr float kAE = 0.521f;  // electron production threshold (total energy), MeV
constexpr float kAP = 0.01f;   // photon production threshold, MeV
constexpr float kRLC = 36.08f; // radiation length of the test medium, cm (water, PDG table)

// A medium 1 with tables that are simple in ln(kinetic energy): the stopping power
// DEDX0 + DEDX1 ln T (MeV/cm), constant interaction coefficients (1/cm) and branching
// ratios. Regions 1 to 4 hold it at nominal density 1 g/cm3; cut-offs at the thresholds.
struct TestMedium {
    float dedx0 = 2.0f, dedx1 = 0.0f;
    float esig = 0.0f, psig = 0.0f;
    float ebr1 = 0.0f, pbr1 = 0.0f, pbr2 = 0.0f;
    float tmxs = 1.0E5f;
    // Moliere constants of water (per cm, and MeV per sqrt(cm)); 0 switches scattering off.
    // b_c = 6680 rho sum (Z+1) Z^(1/3)/A and chi_c = 0.3962 sqrt(rho sum Z(Z+1)/A t)/(p beta)
    // (H. A. Bethe, Phys. Rev. 89 (1953) 1256), for H2O: 8.16E3 /cm and 0.814.
    float blcc = 0.0f, xcc = 0.0f;
};

void install(const TestMedium &t) {
    harness::reset();
    MEDIA.NMED = 1;
    MEDIA.RHO[1] = 1.0f;
    MEDIA.RLC[1] = kRLC;
    MEDIA.RLCUSR[1] = kRLC;
    MEDIA.MEKE[1] = MXEKE;
    ELECIN.EKE0[1] = 60.0f; // ln T from -5.9 (T = 2.7 keV) to 9 maps into intervals 1 ... 150
    ELECIN.EKE1[1] = 10.0f;
    ELECIN.TEFF0[1] = 1.0E3f;
    ELECIN.BLCC[1] = t.blcc;
    ELECIN.XCC[1] = t.xcc;
    for (int L = 1; L <= MXEKE; ++L) {
        ELECIN.EDEDX0[1][L] = t.dedx0;
        ELECIN.EDEDX1[1][L] = t.dedx1;
        ELECIN.PDEDX0[1][L] = t.dedx0;
        ELECIN.PDEDX1[1][L] = t.dedx1;
        ELECIN.ESIG0[1][L] = t.esig;
        ELECIN.ESIG1[1][L] = 0.0f;
        ELECIN.PSIG0[1][L] = t.psig;
        ELECIN.PSIG1[1][L] = 0.0f;
        ELECIN.EBR10[1][L] = t.ebr1;
        ELECIN.EBR11[1][L] = 0.0f;
        ELECIN.PBR10[1][L] = t.pbr1;
        ELECIN.PBR11[1][L] = 0.0f;
        ELECIN.PBR20[1][L] = t.pbr2;
        ELECIN.PBR21[1][L] = 0.0f;
        ELECIN.TMXS0[1][L] = t.tmxs;
        ELECIN.TMXS1[1][L] = 0.0f;
    }
    // Bremsstrahlung sampler parameters that accept every sampled photon energy (screening
    // rejection function 1), so that splitting can be followed with a predictable stack.
    for (int j = 1; j <= 2; ++j) {
        BREMPR.ALPHI[1][j] = 1.0f;
        BREMPR.DELPOS[1][j] = 1.0E10f;
    }
    for (int c = 1; c <= 6; ++c) {
        BREMPR.DL1[1][c] = 1.0f;
        BREMPR.DL2[1][c] = BREMPR.DL3[1][c] = 0.0f;
        BREMPR.DL4[1][c] = 1.0f;
        BREMPR.DL5[1][c] = BREMPR.DL6[1][c] = 0.0f;
    }
    BREMPR.DELCM[1] = 0.0f;
    BREMPR.IBRFLG = 0;
    BREMPR.ISPLIT = 0;
    BREMPR.NBRSPL = 0;
    BREMPR.WTBRSP = 0.0f;
    THRESH.AE[1] = kAE;
    THRESH.AP[1] = kAP;
    THRESH.UE[1] = THRESH.UP[1] = 100.0f;
    THRESH.AEKIN[1] = float(double(kAE) - double(USEFUL.RMASS));
    THRESH.THKNOC[1] = float(2.0 * double(THRESH.AEKIN[1]) + double(USEFUL.RMASS));
    USEFUL.DRMASS = USEFUL.RMASS;
    USEFUL.DRMAS2 = 2.0 * double(USEFUL.RMASS);
    USERSC.SMAXG = 1.0E10f;
    USERSC.ISTPSW = 0;
    for (int r = 1; r <= 4; ++r) {
        MISC.MEDREG[r] = 1;
        MISC.RHOREG[r] = 1.0f;
        BOUNDS.ECUT[r] = kAE;
        BOUNDS.PCUT[r] = kAP;
        USERSC.SMAXR[r] = 1.0E10f;
        USERSC.TMXFAC[r] = 0.0f;
        USERSC.ERNGRJ[r] = 0.0f;
    }
    BOUNDS.VACSTP = 1.0E8f;
    for (int k = 1; k <= 25; ++k)
        EPCONT.IAUSON[k] = k <= 5 ? 1 : 0;
    SINTAB();
    testsupport::seed(17847465);
}

// Puts one particle on an empty stack: charge iq, kinetic energy t, region ir, along +z.
void push(int32_t iq, double t, int32_t ir = 1) {
    testsupport::start(testsupport::Particle(iq, t + (iq != 0 ? double(USEFUL.RMASS) : 0.0)).in(ir));
}

// The listing written while `body` runs, through unit 6 opened on a scratch file.
template <class F> std::string listing_of(F body) {
    testsupport::Scratch scratch;
    fio::open(6, "vaskjob.out", fio::Status::Replace);
    body();
    fio::close(6);
    return testsupport::read_file("vaskjob.out");
}

class Electr : public ::testing::Test {
  protected:
    void TearDown() override { harness::reset(); }
};

// ---- Step arithmetic ---------------------------------------------------------------------

// A 2 MeV electron (constant 2 MeV/cm, X0 = 36.08 cm): beta^2 = 0.958585, SCLEN = 1.859449 cm,
// the step limited to 0.3 SCLEN = 0.557835 cm with chord 0.390484 cm; the geometry cuts the
// chord to 0.1 cm, whose curved path is 0.1060412 cm (IPTH = 2) and loss 0.2120825 MeV.
TEST_F(Electr, StepLimitsCurvedPathAndLossOfAHandComputedStep) {
    install(TestMedium{});
    push(-1, 2.0);
    float planned = 0.0f;
    harness::howfar = [&] {
        planned = EPCONT.USTEP;
        EPCONT.USTEP = 0.1f;
        EPCONT.IRNEW = 2;
    };
    bool seen = false;
    harness::ausgab = [&](int32_t iarg) {
        if (iarg != 0 || seen) return;
        seen = true;
        EXPECT_NEAR(EPCONT.BETASQ, 0.9585854, 1e-6);
        EXPECT_NEAR(EPCONT.SCLEN, 1.8594492, 2e-6);
        EXPECT_NEAR(ELWORK.RANGE, 0.9950517, 1e-6);
        EXPECT_NEAR(EPCONT.PSTEP, 0.5578348, 1e-6);
        EXPECT_NEAR(ELWORK.USTEP0, 0.3904843, 1e-6);
        EXPECT_EQ(ELWORK.IPTH, 2);
        EXPECT_NEAR(EPCONT.APSTEP, 0.1060412, 1e-6);
        EXPECT_NEAR(EPCONT.DEPE, 0.2120825, 1e-6);
        EXPECT_NEAR(EPCONT.ESTART, 2.5110034, 1e-6);
        EXPECT_NEAR(EPCONT.EEND, 2.5110034 - 0.2120825, 1e-6);
        EXPECT_EQ(STACK.Z[STACK.NSTK], 0.0f); // the event comes before the move
        BOUNDS.ECUT[2] = 10.0f;               // end the history in the next region
    };
    int32_t ircode = 0;
    ELECTR(ircode);
    EXPECT_TRUE(seen);
    EXPECT_NEAR(planned, 0.3904843, 1e-6);
    EXPECT_EQ(ircode, 2);
}

// Below 1 MeV the stopping power is averaged with its value at the mid-step energy. Half
// density, stopping power 2 - ln T at nominal density, a 0.5 MeV electron, chord 0.01 cm:
// SCLEN = 0.3636855 cm, path 0.01029079 cm, DEDX 1.3465736 -> mid-step 1.3535507, loss
// 0.01389321 MeV (0.01385731 with the mid-step evaluation switched off).
TEST_F(Electr, MidStepStoppingPowerBelowOneMeVAndItsSwitch) {
    for (int32_t istpsw : {0, 1}) {
        TestMedium t;
        t.dedx1 = -1.0f;
        install(t);
        USERSC.ISTPSW = istpsw;
        MISC.RHOREG[1] = 0.5f;
        push(-1, 0.5);
        harness::howfar = [] {
            EPCONT.USTEP = 0.01f;
            EPCONT.IRNEW = 2;
        };
        double de = -1.0, sclen = 0.0, apstep = 0.0;
        harness::ausgab = [&](int32_t iarg) {
            if (iarg != 0 || de >= 0.0) return;
            de = EPCONT.DEPE;
            sclen = EPCONT.SCLEN;
            apstep = EPCONT.APSTEP;
            BOUNDS.ECUT[2] = 10.0f;
        };
        int32_t ircode = 0;
        ELECTR(ircode);
        EXPECT_NEAR(sclen, 0.3636855, 1e-6);
        EXPECT_NEAR(apstep, 0.01029079, 1e-8);
        EXPECT_NEAR(de, istpsw == 0 ? 0.01389321 : 0.01385731, 2e-8) << "ISTPSW=" << istpsw;
    }
}

// The energy lost along a long step against the integral of the stopping power: for S(T) =
// 1 - 0.4 ln T MeV/cm (rising toward low energies, as a real one) and a 0.1 MeV electron on a
// path of 8.3 % and of 20 % of its energy at the start's stopping power, the loss from
// dT/ds = -S(T) (fourth-order Runge-Kutta in 20000 steps) against ELOSS (mean of S at the start
// and at the start's mid-step estimate: 0.45 % and 1.2 % short) and ELOSSM, the mixed step's
// midpoint rule (4E-5 and 2.8E-4 short, of the order of the square of the fraction: within 1E-4
// and 5E-4).
TEST_F(Electr, EnergyLossOfALongStepAgainstTheIntegralOfTheStoppingPower) {
    TestMedium t;
    t.dedx0 = 1.0f;
    t.dedx1 = -0.4f;
    install(t);
    const double T0 = 0.1;
    auto S = [&](double T) { return double(t.dedx0) + double(t.dedx1) * std::log(T); };
    for (const auto& [f, tol] : {std::pair<double, double>{0.083, 1.0E-4}, {0.2, 5.0E-4}}) {
        SCOPED_TRACE(f);
        const double s = f * T0 / S(T0);
        double T = T0;
        const int n = 20000;
        const double h = s / n;
        for (int i = 0; i < n; ++i) {
            const double k1 = -S(T), k2 = -S(T + 0.5 * h * k1), k3 = -S(T + 0.5 * h * k2), k4 = -S(T + h * k3);
            T += h / 6.0 * (k1 + 2.0 * k2 + 2.0 * k3 + k4);
        }
        const double exact = T0 - T;
        auto loss = [&](bool midpoint) {
            USEFUL.MEDIUM = 1;
            ELWORK.LELEC = -1;
            ELWORK.EIE = float(T0 + double(USEFUL.RMASS));
            EPCONT.DENSF = 1.0f;
            EINDEX();
            ELWORK.DEDX = LOOKUP(ELECIN.EDEDX0[1], ELECIN.EDEDX1[1], ELWORK.LELKE, EPCONT.ELKE);
            EPCONT.APSTEP = float(s);
            if (midpoint)
                ELOSSM();
            else
                ELOSS();
            return double(ELWORK.DE);
        };
        const double hinge = loss(false), mixed = loss(true);
        EXPECT_NEAR(mixed / exact - 1.0, 0.0, tol) << "ELOSSM";
        EXPECT_LT(hinge / exact - 1.0, -0.003) << "ELOSS, short of the integral";
        EXPECT_GT(hinge / exact - 1.0, -0.015);
    }
}

// A chord of 5/PTHI1 SCLEN or more cannot be corrected: the run stops with the message.
TEST_F(Electr, ChordBeyondThePathFitStopsTheRun) {
    install(TestMedium{});
    testsupport::Scratch scratch;
    std::fflush(nullptr);
    EXPECT_EXIT(
        {
            fio::open(6, "vaskjob.out", fio::Status::Replace);
            push(-1, 2.0);
            harness::howfar = [] { EPCONT.USTEP = 0.6f; }; // longer than the requested 0.39 cm
            int32_t ircode = 0;
            ELECTR(ircode);
            fio::stop(0);
        },
        ::testing::ExitedWithCode(1), "OUT OF BOUNDS IPTH: VSTP,IPTH,NPTH=");
}

// ---- Cut-offs and discards ---------------------------------------------------------------

struct DropCase {
    const char *what;
    int32_t iq;
    double t;       // kinetic energy, MeV
    int32_t medreg; // medium of region 1
    float ecut;     // cut-off of region 1 (total energy)
    int32_t idrop;  // set by the geometry before the first step (0: none)
    int32_t code;   // event code of the drop
    double depe;    // energy deposited by it
    int photons;    // annihilation photons left on the stack
};

TEST_F(Electr, CutOffsAndDiscardsDepositTheRightEnergyAndLeaveTheRightProducts) {
    const double m = double(USEFUL.RMASS);
    const double tAE = double(kAE) - m;
    const DropCase cases[] = {
        {"electron at AE", -1, tAE, 1, kAE, 0, 2, tAE, 0},
        {"electron above AE, below ECUT", -1, 0.1, 1, 1.0f, 0, 1, 0.1, 0},
        {"electron in vacuum", -1, 0.1, 0, 1.0f, 0, 1, 0.1, 0},
        {"positron at AE", 1, tAE, 1, kAE, 0, 2, tAE, 2},
        {"positron above AE, below ECUT", 1, 0.1, 1, 1.0f, 0, 1, 0.1, 2},
        {"electron dropped, IDROP 1", -1, 1.0, 1, kAE, 1, 3, 1.0, 0},
        {"electron dropped, IDROP 99", -1, 1.0, 1, kAE, 99, 3, 1.0, 0},
        {"positron dropped, IDROP 1", 1, 1.0, 1, kAE, 1, 3, 1.0 + 2 * m, 0},
        {"positron dropped, IDROP 99", 1, 1.0, 1, kAE, 99, 3, 1.0, 2},
    };
    for (const DropCase &c : cases) {
        SCOPED_TRACE(c.what);
        install(TestMedium{});
        MISC.MEDREG[1] = c.medreg;
        BOUNDS.ECUT[1] = c.ecut;
        push(c.iq, c.t);
        harness::howfar = [&] { EPCONT.IDROP = c.idrop; };
        std::vector<harness::Event> ev;
        harness::record_events(ev);
        EPCONT.IAUSON[14 + 1] = 1;
        int32_t ircode = 0;
        ELECTR(ircode);
        ASSERT_FALSE(ev.empty());
        EXPECT_EQ(ev[0].iarg, c.code);
        EXPECT_NEAR(ev[0].depe, c.depe, 1e-6);
        EXPECT_EQ(STACK.NSTK, c.photons);
        EXPECT_EQ(ircode, c.photons ? 1 : 2);
        if (c.photons) {
            // Two photons of the rest energy, back to back, after code 14.
            ASSERT_EQ(ev.size(), 2u);
            EXPECT_EQ(ev[1].iarg, 14);
            for (int k = 1; k <= 2; ++k) {
                EXPECT_EQ(STACK.IQ[k], 0);
                EXPECT_EQ(STACK.E[k], USEFUL.DRMASS);
            }
            EXPECT_EQ(STACK.U[2], -STACK.U[1]);
            EXPECT_EQ(STACK.V[2], -STACK.V[1]);
            EXPECT_EQ(STACK.W[2], -STACK.W[1]);
            EXPECT_NEAR(double(STACK.U[1]) * STACK.U[1] + double(STACK.V[1]) * STACK.V[1] +
                            double(STACK.W[1]) * STACK.W[1],
                        1.0, 1e-4);
        } else {
            EXPECT_EQ(ev.size(), 1u);
        }
    }
}

// A scoring routine that raises DEPE to the positron's total energy at its cut-off or at an
// IDROP 99 discard takes the annihilation energy itself: no photons are made.
TEST_F(Electr, ScoringThatTakesTheTotalEnergySuppressesAnnihilationPhotons) {
    for (int32_t idrop : {0, 99}) {
        SCOPED_TRACE(idrop);
        install(TestMedium{});
        BOUNDS.ECUT[1] = idrop ? kAE : 1.0f;
        push(1, 0.1);
        harness::howfar = [&] { EPCONT.IDROP = idrop; };
        harness::ausgab = [](int32_t iarg) {
            if (iarg >= 1 && iarg <= 3) EPCONT.DEPE = STACK.E[STACK.NSTK];
        };
        int32_t ircode = 0;
        ELECTR(ircode);
        EXPECT_EQ(STACK.NSTK, 0);
        EXPECT_EQ(ircode, 2);
    }
}

// Range rejection: a particle whose range is shorter than the distance to any boundary and
// whose energy is at or below ERNGRJ is discarded before the step (IDROP 1 or 99).
TEST_F(Electr, RangeRejectionDiscardsBeforeTheStep) {
    for (int32_t iq : {-1, 1}) {
        install(TestMedium{});
        USERSC.ERNGRJ[1] = 2.0f;
        push(iq, 0.5);
        harness::howfar = [] { STACK.DNEAR[STACK.NSTK] = 10.0f; }; // range is about 0.25 cm
        std::vector<harness::Event> ev;
        harness::record_events(ev);
        int32_t ircode = 0;
        ELECTR(ircode);
        ASSERT_FALSE(ev.empty());
        EXPECT_EQ(ev[0].iarg, 3);
        EXPECT_NEAR(ev[0].depe, 0.5, 1e-9);
        EXPECT_EQ(EPCONT.IDROP, iq < 0 ? 1 : 99);
        EXPECT_EQ(STACK.NSTK, iq < 0 ? 0 : 2) << "a positron annihilates at rest";
    }
}

// ---- Zero-length steps, vacuum flight, discards after a step ------------------------------

// The geometry returns a zero step on a boundary: the particle enters the next region
// without moving, without a code 0 or 5, and a new interaction distance (one draw) is made.
TEST_F(Electr, ZeroStepChangesRegionWithoutEventsAndDrawsANewDistance) {
    install(TestMedium{}); // no multiple scattering: the step itself draws nothing else
    push(-1, 1.0);
    int calls = 0;
    std::vector<int32_t> states;
    harness::howfar = [&] {
        states.push_back(RANDOM.IXX);
        if (++calls == 1) {
            EPCONT.USTEP = 0.0f;
            EPCONT.IRNEW = 2;
        }
    };
    std::vector<harness::Event> ev;
    harness::record_events(ev);
    int32_t ircode = 0;
    ELECTR(ircode);
    ASSERT_GE(states.size(), 2u);
    EXPECT_EQ(int32_t(uint32_t(states[0]) * 663608941u), states[1]) << "exactly one draw between the queries";
    ASSERT_FALSE(ev.empty());
    EXPECT_EQ(ev[0].iarg, 0) << "no code 5 for the zero step";
    EXPECT_EQ(ev[0].ir, 2);
    EXPECT_EQ(ircode, 2);
}

// Vacuum flight: one straight step to the boundary, nothing deposited, no draw; then the
// electron enters the medium. A negative IDROP after the vacuum step discards it there.
TEST_F(Electr, VacuumFlightAndADiscardAfterIt) {
    for (int32_t idrop : {0, -1}) {
        SCOPED_TRACE(idrop);
        install(TestMedium{});
        MISC.MEDREG[1] = 0;
        push(-1, 1.0);
        STACK.Z[1] = 1.0f;
        const int32_t ixx0 = RANDOM.IXX;
        int calls = 0;
        harness::howfar = [&] {
            if (STACK.IR[STACK.NSTK] == 1) {
                ++calls;
                EXPECT_EQ(EPCONT.USTEP, BOUNDS.VACSTP);
                EXPECT_EQ(RANDOM.IXX, ixx0);
                EPCONT.USTEP = float(5.0 - STACK.Z[STACK.NSTK]);
                EPCONT.IRNEW = 2;
                EPCONT.IDROP = idrop;
            }
        };
        std::vector<harness::Event> ev;
        harness::record_events(ev);
        EPCONT.IAUSON[5 + 1] = 1;
        int32_t ircode = 0;
        ELECTR(ircode);
        EXPECT_EQ(calls, 1);
        ASSERT_GE(ev.size(), 2u);
        EXPECT_EQ(ev[0].iarg, 0);
        EXPECT_EQ(ev[0].depe, 0.0);
        EXPECT_EQ(ev[1].iarg, 5);
        EXPECT_EQ(ev[1].ir, 2);
        EXPECT_EQ(ev[1].e, 1.0 + double(USEFUL.RMASS)) << "no energy lost in vacuum";
        if (idrop < 0) {
            ASSERT_EQ(ev.size(), 3u);
            EXPECT_EQ(ev[2].iarg, 3);
            EXPECT_EQ(EPCONT.IDROP, 1);
            EXPECT_EQ(STACK.Z[1], 5.0f);
        } else {
            EXPECT_GT(ev.size(), 3u) << "transported in the medium";
        }
        EXPECT_EQ(STACK.NSTK, 0);
    }
}

// A negative IDROP set by the scoring routine at code 5 of a medium step discards the
// particle after the step, with its energy at the end of the step.
TEST_F(Electr, NegativeIdropAtCodeFiveDiscardsAfterAMediumStep) {
    install(TestMedium{});
    push(-1, 1.0);
    std::vector<harness::Event> ev;
    harness::ausgab = [&](int32_t iarg) {
        ev.push_back({iarg, STACK.NSTK, 0, 0, STACK.E[STACK.NSTK], EPCONT.DEPE});
        if (iarg == 5) EPCONT.IDROP = -7;
    };
    EPCONT.IAUSON[5 + 1] = 1;
    int32_t ircode = 0;
    ELECTR(ircode);
    ASSERT_EQ(ev.size(), 3u);
    EXPECT_EQ(ev[0].iarg, 0);
    EXPECT_EQ(ev[1].iarg, 5);
    EXPECT_EQ(ev[2].iarg, 3);
    EXPECT_NEAR(ev[0].depe + ev[2].depe, 1.0, 1e-12);
    EXPECT_EQ(EPCONT.IDROP, 7);
}

// A negative step from the geometry is written to the listing with its number in the run,
// counted in RUNCNT (which the program clears with the run's other sums) and taken as zero.
TEST_F(Electr, NegativeStepIsReportedAndTakenAsZero) {
    install(TestMedium{});
    RUNCNT.IERUST = 0;
    const std::string out = listing_of([] {
        push(-1, 1.0);
        int calls = 0;
        harness::howfar = [&] {
            if (++calls == 1) EPCONT.USTEP = -0.01f;
            if (calls == 2) EPCONT.USTEP = -0.00005f; // silently zero
        };
        int32_t ircode = 0;
        ELECTR(ircode);
        EXPECT_EQ(STACK.NSTK, 0);
    });
    EXPECT_NE(out.find("     1 NEGATIVE USTEP=-.100000E-01 IR,IRNEW,IROLD=   1   1   1X,Y,Z,R="), std::string::npos)
        << out;
    EXPECT_EQ(out.find("NEGATIVE USTEP", out.find("NEGATIVE USTEP") + 1), std::string::npos) << out;
    EXPECT_EQ(RUNCNT.IERUST, 1);
}

// The 1001st negative step of a run stops it (the count of the run, not of a call or of a
// process: the program folds the counts of a parallel run's pieces and checks the sum).
TEST_F(Electr, TheThousandAndFirstNegativeStepOfARunStopsIt) {
    install(TestMedium{});
    IERCHK(1000);
    RUNCNT.IERUST = 1000;
    EXPECT_EXIT(
        {
            push(-1, 1.0);
            harness::howfar = [] { EPCONT.USTEP = -0.01f; };
            int32_t ircode = 0;
            ELECTR(ircode);
        },
        ::testing::ExitedWithCode(1), "TOO MANY USTEP ERRORS");
    RUNCNT.IERUST = 0;
}

// ---- Bremsstrahlung splitting ------------------------------------------------------------

struct SplitCase {
    int32_t below;  // particles beneath the electron
    int32_t nbrspl; // photons asked per event
    int32_t after;  // photons after the stack-room check
    const char *warnings;
};

TEST_F(Electr, SplittingIsReducedWhenTheStackIsFull) {
    const SplitCase cases[] = {
        // 118 particles after the first photon: 10 -> 7 -> 5, two warnings.
        {116, 10, 5,
         "0*** WARNING ***. STACK SIZE =  125 MIGHT OVERFLOW\n                 NBRSPL BEING REDUCED,   10--> "
         "  7\n\n"
         "0*** WARNING ***. STACK SIZE =  125 MIGHT OVERFLOW\n                 NBRSPL BEING REDUCED,    7--> "
         "  5\n\n"},
        // 123 particles after the first photon: 2 -> 1, and splitting is shut off.
        {121, 2, 1,
         "0*** WARNING ***. STACK SIZE =  125 MIGHT OVERFLOW\n                 NBRSPL BEING REDUCED,    2--> "
         "  1\n\n"
         "0*** WARNING ***. STACK SIZE =  125 IS TOO SMALL\n                 BREMSSTRAHLUNG SPLITTING NOW "
         "SHUT OFF\n\n"},
    };
    for (const SplitCase &c : cases) {
        SCOPED_TRACE(c.nbrspl);
        TestMedium t;
        t.esig = 1.0E3f; // an interaction within a few microns
        t.ebr1 = 1.0f;   // always bremsstrahlung
        install(t);
        BREMPR.ISPLIT = 1;
        BREMPR.NBRSPL = c.nbrspl;
        BREMPR.WTBRSP = float(1.0 / c.nbrspl);
        const double E0 = 10.0;
        // The entries beneath: photons of 1 MeV; the electron on top.
        for (int k = 1; k <= c.below; ++k) {
            STACK.IQ[k] = 0;
            STACK.E[k] = 1.0;
        }
        const int32_t n = c.below + 1;
        STACK.NSTK = n;
        STACK.IQ[n] = -1;
        STACK.E[n] = E0 + double(USEFUL.RMASS);
        STACK.X[n] = STACK.Y[n] = STACK.Z[n] = 0.0f;
        STACK.U[n] = STACK.V[n] = 0.0f;
        STACK.W[n] = 1.0f;
        STACK.IR[n] = 1;
        STACK.WT[n] = 1.0f;
        STACK.DNEAR[n] = 0.0f;
        EPCONT.IAUSON[6 + 1] = EPCONT.IAUSON[7 + 1] = 1;
        std::vector<int32_t> codes;
        int sevens = 0;
        int32_t nstk = 0, charged = 0, where = 0;
        double eel = 0.0, epre = 0.0;
        std::vector<double> ephot;
        harness::ausgab = [&](int32_t iarg) {
            if (iarg == 6 && codes.empty()) epre = STACK.E[STACK.NSTK]; // before the emissions
            if (iarg == 6 || iarg == 7) codes.push_back(iarg);
            if (iarg != 7 || ++sevens != c.after + 1) return;
            // The event's closing code 7: its products above the entries beneath.
            nstk = STACK.NSTK;
            for (int k = c.below + 1; k <= STACK.NSTK; ++k) {
                if (STACK.IQ[k] != 0) {
                    ++charged;
                    where = k;
                    eel = STACK.E[k];
                    EXPECT_EQ(STACK.WT[k], 1.0f);
                } else {
                    ephot.push_back(STACK.E[k]);
                    EXPECT_FLOAT_EQ(STACK.WT[k], float(1.0 / c.after));
                }
            }
            BOUNDS.ECUT[1] = 1.0E3f; // the electron ends when its turn comes
        };
        int32_t ircode = 0;
        const std::string out = listing_of([&] { ELECTR(ircode); });
        EXPECT_EQ(out, c.warnings);
        EXPECT_EQ(BREMPR.NBRSPL, c.after);
        EXPECT_FLOAT_EQ(BREMPR.WTBRSP, float(1.0 / c.after));
        EXPECT_EQ(BREMPR.ISPLIT, c.after > 1 ? 1 : 0);
        std::vector<int32_t> want = {6, 7};
        for (int k = 2; k <= c.after; ++k)
            want.insert(want.end(), {6, 7});
        want.push_back(7);
        EXPECT_EQ(codes, want);
        // NBRSPL photons and the electron where the first emission left it (entry n or
        // n + 1), with its energy before the event less that of one photon: the first.
        EXPECT_EQ(nstk, n + c.after);
        EXPECT_EQ(charged, 1);
        EXPECT_TRUE(where == n || where == n + 1) << where;
        ASSERT_EQ(int(ephot.size()), c.after);
        bool first_found = false;
        for (double e : ephot)
            first_found |= std::fabs(eel + e - epre) < 1e-5 * epre;
        EXPECT_EQ(ircode, where == nstk ? 2 : 1) << "returns with a photon on top";
        EXPECT_TRUE(first_found);
    }
}

// ---- Interactions and energy conservation ------------------------------------------------

// An electron whose double energy is just above the Moller threshold while its single
// kinetic energy is not (no knock-on above AE can be made): the interaction is void and the
// transport goes on to the cut-off.
TEST_F(Electr, VoidMollerInteractionEndsSoundly) {
    // A feeble stopping power keeps the electron above the threshold over its first steps;
    // after the first (void) Moller event the scorer restores 2 MeV/cm.
    TestMedium t;
    t.esig = 1.0E6f;
    t.dedx0 = 1.0E-6f;
    install(t);
    // The largest double energy whose single kinetic energy is still at most 2 AEKIN.
    const auto no_knock_on = [](double e) { return float(e - USEFUL.DRMASS) <= 2.0f * THRESH.AEKIN[1]; };
    double lo = THRESH.THKNOC[1], hi = lo + 1.0E-6;
    ASSERT_TRUE(no_knock_on(lo));
    ASSERT_FALSE(no_knock_on(hi));
    for (int k = 0; k < 80; ++k) {
        const double mid = 0.5 * (lo + hi);
        (no_knock_on(mid) ? lo : hi) = mid;
    }
    ASSERT_GT(lo - double(THRESH.THKNOC[1]), 1.0E-10);
    push(-1, 0.0);
    STACK.E[1] = lo;
    EPCONT.IAUSON[8 + 1] = EPCONT.IAUSON[9 + 1] = 1;
    double deposited = 0.0;
    int mollers = 0;
    harness::ausgab = [&](int32_t iarg) {
        if (iarg <= 3) deposited += EPCONT.DEPE;
        if (iarg == 8) ++mollers;
        if (iarg == 9) {
            EXPECT_EQ(STACK.NSTK, 1) << "the stack is unchanged";
            for (int L = 1; L <= MXEKE; ++L)
                ELECIN.EDEDX0[1][L] = ELECIN.PDEDX0[1][L] = 2.0f;
        }
    };
    int32_t ircode = 0;
    ELECTR(ircode);
    EXPECT_GE(mollers, 1);
    EXPECT_EQ(STACK.NSTK, 0);
    EXPECT_EQ(ircode, 2);
    EXPECT_NEAR(deposited, lo - USEFUL.DRMASS, 1e-12);
}

// Whole histories in an infinite medium with multiple scattering, bremsstrahlung, Moller and
// Bhabha scattering and annihilation: the deposits plus the photons made add up to the
// kinetic energy (electrons) or to the kinetic energy plus two rest energies (positrons).
TEST_F(Electr, WholeHistoriesConserveEnergyInAnInfiniteMedium) {
    TestMedium t;
    t.dedx0 = 2.0f;
    t.dedx1 = -0.1f;
    t.esig = 3.0f;
    t.psig = 3.0f;
    t.ebr1 = 0.3f;
    t.pbr1 = 0.3f;
    t.pbr2 = 0.7f;
    t.blcc = 8.16E3f;
    t.xcc = 0.814f;
    install(t);
    for (int32_t iq : {-1, 1}) {
        SCOPED_TRACE(iq);
        const double T = 5.0;
        int interactions = 0;
        for (int h = 0; h < 200; ++h) {
            push(iq, T);
            double deposited = 0.0, photons = 0.0;
            harness::ausgab = [&](int32_t iarg) {
                if (iarg <= 4) deposited += EPCONT.DEPE;
            };
            int guard = 0;
            while (STACK.NSTK > 0 && ++guard < 100000) {
                if (STACK.IQ[STACK.NSTK] == 0) {
                    photons += STACK.E[STACK.NSTK];
                    STACK.NSTK = STACK.NSTK - 1;
                    continue;
                }
                ++interactions;
                int32_t ircode = 0;
                ELECTR(ircode);
            }
            ASSERT_EQ(STACK.NSTK, 0);
            const double want = iq < 0 ? T : T + 2.0 * USEFUL.DRMASS;
            ASSERT_NEAR(deposited + photons, want, 1e-9 * want) << "history " << h;
        }
        EXPECT_GT(interactions, 400) << "the histories made secondaries";
    }
}

} // namespace
