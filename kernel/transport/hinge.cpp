// The deflection of the random-hinge electron step: Moliere's multiple-scattering angle when
// the step holds enough single scatterings for the theory, otherwise the single scatterings
// themselves, one by one, from the screened Rutherford law that Moliere's theory is built on.
//
// The random hinge (J. M. Fernandez-Varea, R. Mayol, J. Baro, F. Salvat, Nucl. Instrum.
// Meth. B 73 (1993) 447; I. Kawrakow, A. F. Bielajew, Nucl. Instrum. Meth. B 142 (1998) 253):
// an electron that is to travel a path s moves straight a distance tau = xi s (xi uniform),
// is deflected there by the multiple-scattering angle of the whole path s, and moves
// straight the rest s - tau. The mean longitudinal displacement and the mean square lateral
// displacement then agree with Lewis's moments (H. W. Lewis, Phys. Rev. 78 (1950) 526) to
// second order in s/lambda_1, with no path-length correction, and a step that a boundary
// ends on its first straight part needs no deflection at all: the particle moved straight
// up to the boundary, as it does in the hinge picture, and the next step starts there.
//
// Moliere's theory needs many collisions (Bethe, Phys. Rev. 89 (1953) 1256, asks B >= 4.5,
// about 20 in OMEGA0 = e^b). Shorter steps, frequent with 1 keV knock-on thresholds (the
// distance to the next discrete interaction is then often a few tens of micrometres), take
// the single scatterings: their number is Poisson with mean chi_c^2/chi_a^2 = 1.167 OMEGA0
// (since e^b = chi_c^2/(1.167 chi_a^2)), each with the polar angle of the small-angle
// screened Rutherford law that Moliere's theory sums, 2 theta dtheta chi_a^2/(theta^2 +
// chi_a^2)^2 (G. Wentzel, Z. Phys. 40 (1927) 590), sampled by inversion and given MSCAT's
// treatment of large angles. (The exact Rutherford law on the sphere, 1/(1 - cos theta +
// 2A)^2, has up to six times more scattering near pi; with it, steps short enough to be
// taken collision by collision gave 5% more backscatter from silicon at 1 MeV than
// Moliere's steps, a dependence on the step size of its own.)
#include "kernel.h"
#include "transport/estep.h"
#include "transport/uphi.h"
#include <algorithm>
#include <cmath>

namespace {
// A uniform azimuth without trigonometry: a point uniform in the unit disk by rejection,
// cos phi = (x^2 - y^2)/s, sin phi = 2 x y/s with s = x^2 + y^2.
inline void disk_azimuth(double& CPH, double& SPH) {
    double X, Y, S;
    do {
        X = 2.0 * double(RNDM()) - 1.0;
        Y = 2.0 * double(RNDM()) - 1.0;
        S = X * X + Y * Y;
    } while (S > 1.0 || S <= 0.0);
    CPH = (X * X - Y * Y) / S;
    SPH = 2.0 * X * Y / S;
}

// Turns the unit vector (A, B, C) by the polar angle (COSTH, SINTH) and the azimuth (CPH,
// SPH) about itself, in double (the rotation of UPHI).
inline void turn(double& A, double& B, double& C, double COSTH, double SINTH, double CPH, double SPH) {
    const double US = SINTH * CPH, VS = SINTH * SPH;
    const double SINPS2 = A * A + B * B;
    if (SINPS2 < 1.0E-20) {
        A = US;
        B = VS;
        C = C * COSTH;
        return;
    }
    const double SINPSI = std::sqrt(SINPS2);
    const double SINDEL = B / SINPSI, COSDEL = A / SINPSI;
    const double NA = C * COSDEL * US - SINDEL * VS + A * COSTH;
    const double NB = C * SINDEL * US + COSDEL * VS + B * COSTH;
    const double NC = -SINPSI * US + C * COSTH;
    A = NA;
    B = NB;
    C = NC;
}
} // namespace

Hswork HSWORK{};

void SSCAT() {
    Hswork& H = HSWORK;
    const Epcont& P = EPCONT;
    const int32_t M = USEFUL.MEDIUM;
    // Mean number of collisions along the step and the screening angle chi_a^2 =
    // chi_c^2/(1.167 OMEGA0) = XCC^2/(1.167 BLCC E^2 beta^2), independent of the path.
    H.SSMEAN = 1.167 * double(MSWORK.OMEGA0);
    const double XCC = ELECIN.XCC[M], E = P.ESTART;
    const double CHIA2 = XCC * XCC / (1.167 * double(ELECIN.BLCC[M]) * E * E * double(P.BETASQ));
    // The number of collisions: Poisson, by the product of uniforms (the mean is below 25).
    const double EL = std::exp(-H.SSMEAN);
    double PROD = RNDM();
    H.NSS = 0;
    while (PROD > EL) {
        PROD *= double(RNDM());
        ++H.NSS;
    }
    if (H.NSS == 0) return;
    const int32_t N = STACK.NSTK;
    double A = STACK.U[N], B = STACK.V[N], C = STACK.W[N];
    for (int32_t I = 0; I < H.NSS; ++I) {
        // The polar angle: theta^2 = chi_a^2 r/(1 - r); none of pi or more, and the same
        // correction toward the solid angle as MSCAT's (kept with probability
        // sqrt(sin(theta)/theta)), so that these collisions are the ones Moliere's
        // distribution sums.
        double TH;
        for (;;) {
            const double R = RNDM();
            if (R >= 1.0) continue;
            TH = std::sqrt(CHIA2 * R / (1.0 - R));
            if (TH >= double(UPHIOT.PI)) continue;
            const double R2 = RNDM();
            if (R2 * R2 * TH <= std::sin(TH)) break;
        }
        const double COSTH = std::cos(TH), SINTH = std::sin(TH);
        double CPH, SPH;
        disk_azimuth(CPH, SPH);
        turn(A, B, C, COSTH, SINTH, CPH, SPH);
    }
    // Rounding over many turns must not let the direction drift off the unit sphere.
    const double NORM = std::sqrt(A * A + B * B + C * C);
    STACK.U[N] = float(A / NORM);
    STACK.V[N] = float(B / NORM);
    STACK.W[N] = float(C / NORM);
}

void HDEFL() {
    Mswork& S = MSWORK;
    const Epcont& P = EPCONT;
    S.VSTEFF = float(double(P.APSTEP) * double(P.DENSF));
    S.OMEGA0 = float(double(ELECIN.BLCC[USEFUL.MEDIUM]) * double(S.VSTEFF) / double(P.BETASQ));
    if (S.OMEGA0 >= ESTOPT.OMGSS) {
        MSCAT();
        UPHI_OWN_AXIS();
    } else {
        SSCAT();
    }
}
