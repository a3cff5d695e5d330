// The shower driver: dispatch between photon and electron transport until the stack is
// empty, and the neutral-pion decay (its energy threshold and the kinematics of the pair).
#include "harness.h"
#include "io/fio.h"
#include "kernel.h"
#include "particle.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Medium 1 in region 1: constant stopping power 2 MeV/cm, interaction coefficient 3/cm with
// Moller (electrons) and Bhabha or annihilation in flight (positrons), cut-offs AE = 0.521
// and PCUT = `pcut`: every photon is absorbed where it is made.
void install(float pcut) {
    harness::reset();
    MEDIA.NMED = 1;
    MEDIA.RHO[1] = 1.0f;
    MEDIA.RLCUSR[1] = 36.08f; // radiation length of water, cm
    ELECIN.EKE0[1] = 60.0f;
    ELECIN.EKE1[1] = 10.0f;
    ELECIN.TEFF0[1] = 1.0E3f;
    ELECIN.BLCC[1] = 0.0f;
    for (int L = 1; L <= MXEKE; ++L) {
        ELECIN.EDEDX0[1][L] = ELECIN.PDEDX0[1][L] = 2.0f;
        ELECIN.EDEDX1[1][L] = ELECIN.PDEDX1[1][L] = 0.0f;
        ELECIN.ESIG0[1][L] = ELECIN.PSIG0[1][L] = 3.0f;
        ELECIN.ESIG1[1][L] = ELECIN.PSIG1[1][L] = 0.0f;
        ELECIN.EBR10[1][L] = ELECIN.PBR10[1][L] = 0.0f;
        ELECIN.EBR11[1][L] = ELECIN.PBR11[1][L] = 0.0f;
        ELECIN.PBR20[1][L] = 0.6f;
        ELECIN.PBR21[1][L] = 0.0f;
        ELECIN.TMXS0[1][L] = 1.0E5f;
        ELECIN.TMXS1[1][L] = 0.0f;
    }
    BREMPR.ISPLIT = 0;
    THRESH.AE[1] = 0.521f;
    THRESH.AP[1] = 0.01f;
    THRESH.AEKIN[1] = float(double(THRESH.AE[1]) - double(USEFUL.RMASS));
    THRESH.THKNOC[1] = float(2.0 * double(THRESH.AEKIN[1]) + double(USEFUL.RMASS));
    USEFUL.DRMASS = USEFUL.RMASS;
    USEFUL.DRMAS2 = 2.0 * double(USEFUL.RMASS);
    USERSC.SMAXG = 1.0E10f;
    USERSC.SMAXR[1] = 1.0E10f;
    USERSC.TMXFAC[1] = 0.0f;
    USERSC.ERNGRJ[1] = 0.0f;
    USERSC.ISTPSW = 0;
    USERVR.XFORMC = 0.0f;
    MISC.MEDREG[1] = 1;
    MISC.RHOREG[1] = 1.0f;
    MISC.IRAYRG[1] = 0;
    BOUNDS.ECUT[1] = THRESH.AE[1];
    BOUNDS.PCUT[1] = pcut;
    BOUNDS.VACSTP = 1.0E8f;
    for (int k = 1; k <= 25; ++k)
        EPCONT.IAUSON[k] = k <= 5 ? 1 : 0;
    STACK.ITAGI = 0;
    SINTAB();
    testsupport::seed(17847465);
}

// Every history, started with any particle, ends with an empty stack, and what was deposited
// is the energy brought in: kinetic energy, plus 2m for a positron (its annihilation).
TEST(Shower, DispatchesUntilTheStackIsEmptyAndConservesEnergy) {
    struct Case {
        int32_t iq;
        float ei; // total energy, MeV
        double deposit;
    };
    const double m = double(0.5110034f);
    const Case cases[] = {
        {0, 1.0f, 1.0},                                   // photon below its cut-off
        {-1, float(3.0 + m), double(float(3.0 + m)) - m}, // electron with Moller scatterings
        {1, float(3.0 + m), double(float(3.0 + m)) + m},  // positron: Bhabha, annihilation
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.iq);
        install(100.0f);
        double deposited = 0.0;
        int photon_drops = 0, charged_drops = 0;
        harness::ausgab = [&](int32_t iarg) {
            if (iarg <= 4) deposited += EPCONT.DEPE;
            if (iarg == 1 || iarg == 2) (STACK.IQ[STACK.NSTK] == 0 ? photon_drops : charged_drops)++;
        };
        for (int h = 0; h < 50; ++h)
            SHOWER(c.iq, c.ei, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1, 1.0f);
        EXPECT_EQ(STACK.NSTK, 0);
        EXPECT_NEAR(deposited, 50 * c.deposit, 1e-9 * 50 * c.deposit);
        if (c.iq == 0) {
            EXPECT_EQ(photon_drops, 50);
        } else {
            EXPECT_GT(charged_drops, 50) << "secondary electrons were transported";
        }
        if (c.iq == 1) {
            EXPECT_GE(photon_drops, 100) << "at least two photons per positron";
        }
    }
}

// Neutral pion at or below its rest energy (EI^2 <= PI0MSQ = 18215.416 MeV^2): the message
// and a failed run (exit status 1).
TEST(ShowerDeathTest, PionAtItsRestEnergyStopsTheRun) {
    install(1.0E4f);
    float ei = float(std::sqrt(18215.416));
    while (double(ei) * ei > 18215.416)
        ei = std::nextafter(ei, 0.0f);
    testsupport::Scratch scratch;
    std::fflush(nullptr);
    EXPECT_EXIT(
        {
            fio::open(6, "vaskjob.out", fio::Status::Replace);
            SHOWER(2, ei, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1, 1.0f);
            fio::stop(0);
        },
        ::testing::ExitedWithCode(1), "PI-ZERO OPTION INVOKED");
    const std::string out = testsupport::read_file("vaskjob.out");
    EXPECT_EQ(out,
              "\n\n STOPPED IN SUBROUTINE SHOWER---PI-ZERO OPTION INVOKED\n BUT THE TOTAL ENERGY WAS TOO "
              "SMALL (EI=     134.96     MEV)\n");
}

// The two photons of a decay share the pion's energy and momentum. Just above the threshold
// each has about half the energy and they leave back to back; at 1 GeV the pair is boosted.
TEST(Shower, PionDecayConservesEnergyAndMomentum) {
    float just_above = float(std::sqrt(18215.416));
    while (double(just_above) * just_above <= 18215.416)
        just_above = std::nextafter(just_above, 1.0E9f);
    for (float ei : {just_above, 1000.0f}) {
        SCOPED_TRACE(ei);
        install(1.0E4f);
        const double p = std::sqrt(double(ei) * ei - 18215.416);
        struct Photon {
            double e;
            double u, v, w;
        };
        std::vector<Photon> ph;
        harness::ausgab = [&](int32_t iarg) {
            const int n = STACK.NSTK;
            if (iarg == 1 && STACK.IQ[n] == 0) ph.push_back({STACK.E[n], STACK.U[n], STACK.V[n], STACK.W[n]});
        };
        // A pion along (0.6, 0, 0.8).
        for (int h = 0; h < 500; ++h) {
            ph.clear();
            SHOWER(2, ei, 1.0f, 2.0f, 3.0f, 0.6f, 0.0f, 0.8f, 1, 1.0f);
            ASSERT_EQ(ph.size(), 2u);
            EXPECT_NEAR(ph[0].e + ph[1].e, double(ei), 1e-9 * ei);
            const double px = ph[0].e * ph[0].u + ph[1].e * ph[1].u;
            const double py = ph[0].e * ph[0].v + ph[1].e * ph[1].v;
            const double pz = ph[0].e * ph[0].w + ph[1].e * ph[1].w;
            // Directions are single precision from the sine table (about 1E-5 in each
            // component): the momentum balance holds to that relative accuracy.
            const double tol = 3e-5 * ei;
            ASSERT_NEAR(px, 0.6 * p, tol);
            ASSERT_NEAR(py, 0.0, tol);
            ASSERT_NEAR(pz, 0.8 * p, tol);
            if (ei == just_above) {
                ASSERT_NEAR(ph[0].e, 0.5 * ei, 0.5 * p + 1e-9);
                ASSERT_NEAR(ph[1].e, 0.5 * ei, 0.5 * p + 1e-9);
            }
        }
    }
}

} // namespace
