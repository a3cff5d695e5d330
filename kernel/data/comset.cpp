// COMSET: the atomic tables of the bound-electron Compton models, built from the X-ray
// interaction library (xraylib, T. Schoonjans et al., Spectrochim. Acta B 66 (2011) 776) for
// the composition of every medium that HATCH loaded (BREMPR: Z and atoms per formula unit).
#include "data/compin.h"
#include "data/media.h"
#include "io/fio.h"

#include <xraylib/xraylib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

Compin COMPIN{};

namespace {

// Projected momentum in atomic units per m c: the fine-structure constant (CODATA 2018).
constexpr double ALPHA = 1.0 / 137.035999084;
// The library's profiles are tabulated for 0 <= p_z <= 100 atomic units (F. Biggs, L. B.
// Mendelsohn, J. B. Mann, At. Data Nucl. Data Tables 16 (1975) 201); its S(x, Z) from
// x = 1E-3 1/Angstrom (J. H. Hubbell et al., J. Phys. Chem. Ref. Data 4 (1975) 471).
constexpr double PZMAXAU = 100.0;
constexpr double XLOW = 1.0e-3, XHIGH = 1.0e4; // 1/Angstrom, the S/Z table's range
constexpr double YMAX = 14.0;                  // the profile table reaches 1 - exp(-14) = 1 - 8.3E-7
constexpr int NFINE = 4000;                    // points of the numerical profile integral

// The last library error as text (for the stop message); clears it.
const char *xrl_text(xrl_error *&err) {
    static char buf[200];
    buf[0] = '\0';
    if (err) {
        std::snprintf(buf, sizeof buf, "%s", err->message);
        xrl_clear_error(&err);
    }
    return buf;
}

[[noreturn]] void no_data(int32_t IM, int32_t Z, const char *what, const char *why) {
    fio::fatal("(' STOPPED IN COMSET: NO ',A,' FOR Z=',I3,' OF MEDIUM',I3,' (',24A1,')',/,"
               "' IN THE X-RAY INTERACTION LIBRARY: ',A)",
               fio::text(what, int(std::strlen(what))), Z, IM, fio::chars(&MEDIAC.MEDNAM[IM][1], 24),
               fio::text(why, int(std::strlen(why))));
}

// S(x)/Z of medium IM at the nodes s_j = ln(x_j^2): the sum over the elements of atoms per
// formula unit times S(x, Z), over the sum of atoms times Z (the incoherent scattering function
// of a molecule in the independent-atom approximation), at most 1.
void sxztab(int32_t IM) {
    xrl_error *err = nullptr;
    double ZTOT = 0.0;
    for (int32_t IE = 1; IE <= BREMPR.NE[IM]; ++IE)
        ZTOT += double(BREMPR.PZ[IM][IE]) * BREMPR.ZELEM[IM][IE];
    for (int32_t j = 1; j <= MXSXZ + 1; ++j) {
        // The node where the sampler's locator (single-precision coefficients) puts index j.
        const double x = std::max(XLOW, std::exp(0.5 * (double(j) - COMPIN.SXZ0) / COMPIN.SXZ1));
        double S = 0.0;
        for (int32_t IE = 1; IE <= BREMPR.NE[IM]; ++IE) {
            const int Z = int(std::lround(BREMPR.ZELEM[IM][IE]));
            const double Sz = SF_Compt(Z, x, &err);
            if (err) no_data(IM, Z, "INCOHERENT SCATTERING FUNCTION", xrl_text(err));
            S += double(BREMPR.PZ[IM][IE]) * Sz;
        }
        COMPIN.SZTAB[IM][j] = float(std::min(1.0, std::max(0.0, S / ZTOT)));
    }
}

// The shells of medium IM: every occupied shell of every element (electron configuration of
// the library), weighted by atoms per formula unit times its electrons; binding energy from
// the library's edge energies (0 where it has none: outer shells of a few eV, e.g. Cu 4s);
// the profile of the shell, or of its spin-orbit partner below it where the library keeps
// one profile for both (C 2p under L2).
void shells(int32_t IM) {
    xrl_error *err = nullptr;
    std::vector<double> w;
    int32_t N = 0;
    for (int32_t IE = 1; IE <= BREMPR.NE[IM]; ++IE) {
        const int Z = int(std::lround(BREMPR.ZELEM[IM][IE]));
        for (int s = K_SHELL; s <= Q3_SHELL; ++s) {
            const double n = ElectronConfig(Z, s, &err);
            if (err) {
                xrl_clear_error(&err);
                continue;
            }
            if (n <= 0.0) continue;
            int sp = s;
            ComptonProfile_Partial(Z, sp, 0.0, &err);
            if (err && sp > K_SHELL) {
                xrl_clear_error(&err);
                sp = s - 1;
                ComptonProfile_Partial(Z, sp, 0.0, &err);
            }
            if (err) no_data(IM, Z, "SHELL COMPTON PROFILE", xrl_text(err));
            if (++N > MXSHL)
                fio::fatal(
                    "(' STOPPED IN COMSET: MEDIUM',I3,' (',24A1,') HAS MORE THAN',I4,' ELECTRON SHELLS.')",
                    IM, fio::chars(&MEDIAC.MEDNAM[IM][1], 24), MXSHL);
            double U = EdgeEnergy(Z, s, &err);
            if (err) {
                xrl_clear_error(&err);
                U = 0.0;
            }
            COMPIN.SHBIND[IM][N] = float(U * 1.0e-3); // keV to MeV
            w.push_back(double(BREMPR.PZ[IM][IE]) * n);

            // |p_z| distribution of one electron of the shell: 2 J(p_z) on [0, 100] a.u.,
            // integrated by the trapezoidal rule on points crowded towards 0 (p = 100 (k/K)^2),
            // where the outer shells' profiles are narrow; then inverted at 1 - exp(-y_j).
            std::vector<double> p(NFINE + 1), C(NFINE + 1);
            double Jprev = 0.0;
            for (int k = 0; k <= NFINE; ++k) {
                p[k] = PZMAXAU * double(k) * k / (double(NFINE) * NFINE);
                const double J = ComptonProfile_Partial(Z, sp, p[k], &err);
                if (err) no_data(IM, Z, "SHELL COMPTON PROFILE", xrl_text(err));
                C[k] = k == 0 ? 0.0 : C[k - 1] + 0.5 * (J + Jprev) * (p[k] - p[k - 1]);
                Jprev = J;
            }
            const double CT = C[NFINE];
            int k = 0;
            for (int32_t j = 0; j <= MXPZ; ++j) {
                const double F = CT * (1.0 - std::exp(-YMAX * j / MXPZ));
                while (k < NFINE - 1 && C[k + 1] < F)
                    ++k;
                const double dC = C[k + 1] - C[k];
                const double f = dC > 0.0 ? std::min(1.0, std::max(0.0, (F - C[k]) / dC)) : 0.0;
                COMPIN.PZTAB[IM][N][j] = float((p[k] + f * (p[k + 1] - p[k])) * ALPHA);
            }
        }
    }
    double WT = 0.0, acc = 0.0;
    for (double x : w)
        WT += x;
    for (int32_t i = 1; i <= N; ++i) {
        acc += w[i - 1];
        COMPIN.SHCUM[IM][i] = float(acc / WT);
    }
    COMPIN.SHCUM[IM][N] = 1.0f;
    COMPIN.NSHL[IM] = N;
}

} // namespace

void COMSET() {
    if (COMPIN.ICOMPT == ICOMPT_FREE) return;
    // x = sin(theta/2) k / (h c): x^2 = (1 - cos(theta))/2 (k [keV] / 12.3984193 keV Angstrom)^2.
    COMPIN.XSQ = float(0.5 * (1.0e3 / KEV2ANGST) * (1.0e3 / KEV2ANGST));
    const double s0 = std::log(XLOW * XLOW), ds = (std::log(XHIGH * XHIGH) - s0) / MXSXZ;
    COMPIN.SXZ1 = float(1.0 / ds);
    COMPIN.SXZ0 = float(1.0 - s0 / ds);
    COMPIN.PZ1 = float(MXPZ / YMAX);
    for (int32_t IM = 1; IM <= MEDIA.NMED; ++IM) {
        sxztab(IM);
        if (COMPIN.ICOMPT == ICOMPT_DOPPLER) shells(IM);
    }
}
