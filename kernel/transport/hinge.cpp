// The deflection of the random-hinge electron step: Moliere's multiple-scattering angle when
// the step holds enough single scatterings for the theory, otherwise the single scatterings
// themselves, one by one, from the screened Rutherford law that Moliere's theory is built on.
//
// The random hinge (as published in Nucl. Instrum. Meth. B 73 (1993) 447 and, with its
// boundary treatment, Nucl. Instrum. Meth. B 142 (1998) 253):
// an electron that is to travel a path s moves straight a distance tau = xi s (xi uniform),
// is deflected there by the multiple-scattering angle of the whole path s, and moves
// straight the rest s - tau. The mean longitudinal displacement and the mean square lateral
// displacement then agree with Lewis's moments (H. W. Lewis, Phys. Rev. 78 (1950) 526) to
// second order in s/lambda_1, with no path-length correction, and a step that a boundary
// ends on its first straight part needs no deflection at all: the particle moved straight
// up to the boundary, as it does in the hinge picture, and the next step starts there.
//
// Moliere's theory needs many collisions (Bethe, Phys. Rev. 89 (1953) 1256, asks B >= 4.5,
// about 20 in OMEGA0 = e^b). Shorter steps (and, with the spin factor, all steps below
// OMGSS; see below), frequent with 1 keV knock-on thresholds (the
// distance to the next discrete interaction is then often a few tens of micrometres), take
// the single scatterings: their number is Poisson with mean chi_c^2/chi_a^2 = 1.167 OMEGA0
// (since e^b = chi_c^2/(1.167 chi_a^2)), each with the polar angle of the small-angle
// screened Rutherford law that Moliere's theory sums, 2 theta dtheta chi_a^2/(theta^2 +
// chi_a^2)^2 (G. Wentzel, Z. Phys. 40 (1927) 590), sampled by inversion and given MSCAT's
// treatment of large angles. (The exact Rutherford law on the sphere, 1/(1 - cos theta +
// 2A)^2, has up to six times more scattering near pi; with it, steps short enough to be
// taken collision by collision gave 5% more backscatter from silicon at 1 MeV than
// Moliere's steps, a dependence on the step size of its own.)
//
// Spin. Rutherford's law is the scattering of a spinless charge; for a fast electron the
// Mott cross section is smaller at large angles. To first order in Z alpha (W. A.
// McKinley, H. Feshbach, Phys. Rev. 74 (1948) 1759) the ratio of Mott's to Rutherford's
// cross section is
//     R(theta) = 1 - beta^2 s^2 + q pi Z alpha beta s (1 - s),   s = sin(theta/2),
// q = +1 for electrons and -1 for positrons (the second Born term is odd in the charge).
// With IMOTT = 1 every single scattering is kept with the probability R/RMAX (and sampled
// again otherwise). The multiple-scattering angle of a step of OMEGA0 >= OMGSS is treated the
// same way, which is right only in its single-scattering tail (Bethe, Phys. Rev. 89 (1953)
// 1256): it also reweights the core, and with OMGSS = 20 it gave 8 % less backscatter from
// thick aluminium and copper at 0.5 MeV than the collision-by-collision deflection of the
// same steps. So the default OMGSS is 1000: with the 1 keV knock-on thresholds of the
// programs every step is then taken collision by collision (none reaches OMEGA0 = 1000 in
// the study's cases), and Moliere's distribution, so corrected, is left to the long steps
// of high cut-offs. For a compound, Z is the mean of Z over the Rutherford weights Z(Z+1)
// of its atoms. The expansion is first order in Z alpha: an approximation for heavy atoms
// (lead: Z alpha = 0.6).
#include "kernel.h"
#include "transport/estep.h"
#include "transport/uphi.h"
#include <algorithm>
#include <cmath>
#include <vector>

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
// Stores the direction (A, B, C) of stack entry N, normalised: rounding over many turns must
// not let it drift off the unit sphere.
inline void store_direction(int32_t N, double A, double B, double C) {
    const double NORM = std::sqrt(A * A + B * B + C * C);
    STACK.U[N] = float(A / NORM);
    STACK.V[N] = float(B / NORM);
    STACK.W[N] = float(C / NORM);
}
// The Mott-to-Rutherford ratio of McKinley and Feshbach at the top entry's charge and the
// step's BETASQ, in the medium of the step, and its largest value over the angles: for A =
// q pi Z alpha beta > 0 the maximum of 1 - beta^2 s^2 + A s (1 - s) is at s = A/(2(beta^2 +
// A)), 1 + A^2/(4(beta^2 + A)); for A <= 0 it is 1, at s = 0.
struct Mott {
    double B2 = 0, A = 0, RMAX = 1;
    bool on = false;
    Mott() : Mott(USEFUL.MEDIUM, STACK.IQ[STACK.NSTK], double(EPCONT.BETASQ)) {}
    // In medium M for charge IQ at beta^2 = BETA2.
    Mott(int32_t M, int32_t IQ, double BETA2) {
        if (ESTOPT.IMOTT != 1) return;
        on = true;
        double SZZ = 0, SZZZ = 0;
        for (int32_t I = 1; I <= BREMPR.NE[M]; ++I) {
            const double Z = BREMPR.ZELEM[M][I], P = BREMPR.PZ[M][I];
            SZZ += P * Z * (Z + 1.0);
            SZZZ += P * Z * Z * (Z + 1.0);
        }
        const double ZM = SZZ > 0 ? SZZZ / SZZ : 0.0;
        // the fine-structure constant, 1/137.035999 (CODATA)
        constexpr double ALPHA = 1.0 / 137.035999;
        B2 = BETA2;
        A = (IQ < 0 ? 1.0 : -1.0) * double(UPHIOT.PI) * ZM * ALPHA * std::sqrt(B2);
        RMAX = A > 0 ? 1.0 + A * A / (4.0 * (B2 + A)) : 1.0;
    }
    // R at s = sin(theta/2)
    double operator()(double S) const { return 1.0 - B2 * S * S + A * S * (1.0 - S); }
    // Keeps an angle theta with probability R(theta)/RMAX (one uniform number). Most draws
    // are decided without the sine: with x = theta/2 < pi/2, x - x^3/6 <= sin x <= x - x^3/6
    // + x^5/120, and R, a quadratic in s, lies between its values at the ends of that
    // interval and its extremum there (at the vertex s = A/(2 (beta^2 + A)) when that lies
    // inside: a largest value for beta^2 + A > 0, a smallest for a positron with beta^2 + A
    // < 0, where R is convex). A draw more than 1E-12 below the lower bound is kept, one more
    // than 1E-12 above the upper bound is not (far beyond the rounding of either form); the
    // rest compare with R at the computed sine, as always, so every decision is the same.
    bool keep(double TH) const {
        if (!on) return true;
        const double U = double(RNDM()) * RMAX;
        const double X = 0.5 * TH;
        if (X < 1.5) {
            const double X2 = X * X;
            const double SL = X * (1.0 - X2 / 6.0), SU = SL + X * X2 * X2 / 120.0;
            const double RL = (*this)(SL), RU = (*this)(SU);
            double LO = std::min(RL, RU), HI = std::max(RL, RU);
            const double SV = B2 + A != 0.0 ? A / (2.0 * (B2 + A)) : -1.0;
            if (SV > SL && SV < SU) {
                const double RV = (*this)(SV);
                LO = std::min(LO, RV);
                HI = std::max(HI, RV);
            }
            if (U <= LO - 1.0E-12) return true;
            if (U > HI + 1.0E-12) return false;
        }
        return U <= (*this)(std::sin(X));
    }
};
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
    // The number of collisions: Poisson, by the product of uniforms, in pieces of mean at
    // most 20 (a sum of independent Poisson numbers is Poisson with the sum of the means;
    // one piece of a large mean would underflow the product).
    H.NSS = 0;
    for (double LEFT = H.SSMEAN; LEFT > 0.0; LEFT -= 20.0) {
        const double EL = std::exp(-std::min(LEFT, 20.0));
        double PROD = RNDM();
        while (PROD > EL) {
            PROD *= double(RNDM());
            ++H.NSS;
        }
    }
    if (H.NSS == 0) return;
    const int32_t N = STACK.NSTK;
    const Mott MOTT;
    double A = STACK.U[N], B = STACK.V[N], C = STACK.W[N];
    for (int32_t I = 0; I < H.NSS; ++I) {
        // The polar angle: theta^2 = chi_a^2 r/(1 - r); none of pi or more, and the same
        // correction toward the solid angle as MSCAT's (kept with probability
        // sqrt(sin(theta)/theta)), so that these collisions are the ones Moliere's
        // distribution sums; then the spin factor.
        double TH, SINTH;
        for (;;) {
            const double R = RNDM();
            if (R >= 1.0) continue;
            TH = std::sqrt(CHIA2 * R / (1.0 - R));
            if (TH >= double(UPHIOT.PI)) continue;
            const double R2 = RNDM();
            SINTH = std::sin(TH); // kept for the turn: one sine per collision
            if (R2 * R2 * TH > SINTH) continue;
            if (MOTT.keep(TH)) break;
        }
        const double COSTH = std::cos(TH);
        double CPH, SPH;
        disk_azimuth(CPH, SPH);
        turn(A, B, C, COSTH, SINTH, CPH, SPH);
    }
    store_direction(N, A, B, C);
}

void HDEFL() {
    Mswork& S = MSWORK;
    const Epcont& P = EPCONT;
    S.VSTEFF = float(double(P.APSTEP) * double(P.DENSF));
    S.OMEGA0 = float(double(ELECIN.BLCC[USEFUL.MEDIUM]) * double(S.VSTEFF) / double(P.BETASQ));
    if (S.OMEGA0 >= ESTOPT.OMGSS) {
        const Mott MOTT;
        do MSCAT();
        while (!MOTT.keep(double(UPHIOT.THETA)));
        UPHI_OWN_AXIS();
    } else {
        SSCAT();
    }
}

// The mixed deflection (the scheme of mixed simulation: J. Baro, J. Sempau, J. M. Fernandez-
// Varea, F. Salvat, Nucl. Instrum. Meth. B 100 (1995) 31, here on the collisions of SSCAT's
// law, Wentzel's small-angle screened Rutherford law with SSCAT's acceptance
// sqrt(sin theta/theta) toward the solid angle and the Mott spin factor R of McKinley and
// Feshbach). The collisions of a step are split at a cut-off angle theta_c. Those above it,
// "hard", are sampled one by one: their number is Poisson, with mean lambda chi_a^2/(theta_c^2
// + chi_a^2) for the lambda = 1.167 OMEGA0 collisions of the step (the cumulative
// distribution of Wentzel's law is theta^2/(theta^2 + chi_a^2)), times RMAX, and each
// candidate is kept with the probability sqrt(sin theta/theta) R/RMAX (SSCAT's rejections
// become a thinning of the Poisson stream: the kept ones follow the same law). theta_c is set
// so that a step holds HARD hard collisions on average, at most 1 rad; a step of at most
// SSMIX collisions has theta_c = 0, every collision hard. The many soft ones, below theta_c,
// are lumped into one deflection: by the addition theorem of Legendre polynomials (S.
// Goudsmit, J. L. Saunderson, Phys. Rev. 57 (1940) 24) the mean cosine of a Poisson number of
// independent deflections of mean number n and mean 1 - cos theta = g is exp(-n g) exactly,
// whatever the rest of their distribution; the soft deflection is drawn from the Fisher
// distribution exp(kappa mu) on the sphere (R. A. Fisher, Proc. R. Soc. Lond. A 217 (1953)
// 295) with that mean cosine (near-Gaussian in the small angles, where the soft part of a
// step lies). The order of the deflections does not matter for the direction at the end of
// the hinge: every one is symmetric about the axis it turns, so their distributions compose
// by the products of their Legendre coefficients. It matters for the path: in ELECTR the mixed step
// (MKICKS with positions) puts each hard collision at a uniform point of the path of its own
// and the soft deflection at another, the hinge, with straight moves between them, as mixed
// simulation does (the soft hinge's error in the longitudinal and lateral moments then comes
// from the soft part of the transport cross section alone, about half of it). With all of
// them at the hinge (ESTOPT.MPOS = 0) a step's hard collisions acted as one deflection at one
// point: 2 % more backscatter from thick aluminium at 0.1 MeV than the hinge's shortest steps
// (0.1517 against 0.1486, +-0.0005). g is the moment of 1 - cos theta over the
// law below theta_c, expanded to fourth order in theta (1 - cos theta = theta^2/2 -
// theta^4/24, sqrt(sin theta/theta) = 1 - theta^2/12, R = 1 + A theta/2 - (beta^2 + A)
// theta^2/4 with s = sin(theta/2) = theta/2):
//     g = M2/2 + A M3/4 - (1/12 + (beta^2 + A)/8) M4,   M_k = integral_0^theta_c theta^k p,
// with p = 2 theta a/(theta^2 + a)^2, a = chi_a^2, u = theta_c^2/a:
//     M2 = a (ln(1 + u) - u/(1 + u)),
//     M3 = 2 a (theta_c - 1.5 sqrt(a) atan(sqrt(u)) + theta_c/(2 (1 + u))),
//     M4 = a (theta_c^2 - 2 a ln(1 + u) + a u/(1 + u)).
// The neglected terms are of order theta_c^6/720 against theta_c^2/2. Both rates, of the
// hard candidates and g, are divided by the normalisation Z of the law (znorm below), so
// that the collisions of a step are those of SSCAT in number and in law.
// Draws: the soft cosine and its azimuth (one number each), the Poisson number of candidates
// by inversion (one), and for each candidate its angle and its acceptance (one each) and, when
// kept, its azimuth (one): about a third of the numbers of the same collisions by SSCAT.
namespace {
// A Poisson number of mean MU from one uniform number, by inversion of the cumulative sum
// (in pieces of mean at most 30, each from a number of its own, so that exp(-MU) stays far
// from underflow).
int32_t poisson(double MU) {
    int32_t K = 0;
    for (double LEFT = MU; LEFT > 0.0; LEFT -= 30.0) {
        const double L = std::min(LEFT, 30.0);
        const double XI = RNDM();
        double PK = std::exp(-L), F = PK;
        int32_t J = 0;
        // (XI can be 1 exactly, beyond the rounded sum: the sum stops when it no longer grows.)
        while (XI > F) {
            ++J;
            PK *= L / J;
            const double FN = F + PK;
            if (FN == F) break;
            F = FN;
        }
        K += J;
    }
    return K;
}
// The normalisation of SSCAT's law with its acceptance tests: with r = theta^2/(theta^2 +
// chi_a^2) uniform, Z = integral over r up to theta = pi of sqrt(sin theta/theta) R(sin
// theta/2). SSCAT draws again after every rejection, so its collisions follow the law
// divided by Z; the mixed step thins instead and divides its rates by Z. Tabulated on first
// use for each medium, charge and Mott setting, on 32 points a decade of the kinetic energy
// from 1 keV to 1 GeV (Simpson's rule in t = sqrt(r), 400 intervals), and interpolated
// linearly in ln T.
constexpr int32_t NZG = 6 * 32 + 1;
double ZTAB[MXMED + 1][2][2][NZG];
// The medium's XCC and BLCC a table was made with (0: none yet): data read again (a new
// set-up in the same process) make it anew.
float ZXCC[MXMED + 1][2][2], ZBLCC[MXMED + 1][2][2];
double zintegral(int32_t M, int32_t IQ, double T) {
    const double RM = USEFUL.RMASS, E = T + RM, B2 = 1.0 - RM * RM / (E * E);
    const double XCC = ELECIN.XCC[M];
    const double CHIA2 = XCC * XCC / (1.167 * double(ELECIN.BLCC[M]) * E * E * B2);
    const Mott MOTT(M, IQ, B2);
    const double PI = 3.141592653589793, RPI = PI * PI / (PI * PI + CHIA2), TMAX = std::sqrt(RPI);
    auto f = [&](double t) {
        const double r = t * t;
        if (r <= 0.0) return 0.0;
        const double TH = std::sqrt(CHIA2 * r / (1.0 - r));
        const double V = std::sqrt(std::max(0.0, std::sin(TH)) / TH) * (MOTT.on ? MOTT(std::sin(0.5 * TH)) : 1.0);
        return 2.0 * t * V;
    };
    const int32_t NI = 400;
    const double H = TMAX / NI;
    double S = f(0.0) + f(TMAX);
    for (int32_t I = 1; I < NI; ++I) S += (I % 2 ? 4.0 : 2.0) * f(I * H);
    return S * H / 3.0;
}
double znorm(int32_t M, int32_t IQ, double T) {
    const int32_t C = IQ < 0 ? 0 : 1, K = ESTOPT.IMOTT == 1 ? 1 : 0;
    if (ZXCC[M][C][K] != ELECIN.XCC[M] || ZBLCC[M][C][K] != ELECIN.BLCC[M]) {
        for (int32_t I = 0; I < NZG; ++I) ZTAB[M][C][K][I] = zintegral(M, IQ, 1.0E-3 * std::pow(10.0, I / 32.0));
        ZXCC[M][C][K] = ELECIN.XCC[M];
        ZBLCC[M][C][K] = ELECIN.BLCC[M];
    }
    const double X = std::min(std::max(32.0 * std::log10(T / 1.0E-3), 0.0), double(NZG - 1) - 1.0E-9);
    const int32_t I = int32_t(X);
    return ZTAB[M][C][K][I] + (X - I) * (ZTAB[M][C][K][I + 1] - ZTAB[M][C][K][I]);
}

// A uniform azimuth from one number.
inline void azimuth(double& CPH, double& SPH) {
    const double PHI = 2.0 * double(UPHIOT.PI) * double(RNDM());
    CPH = std::cos(PHI);
    SPH = std::sin(PHI);
}
// The deflections of the last mixed step sampled by MKICKS, in the order they are applied.
std::vector<Mkick> KICKS;
} // namespace

const std::vector<Mkick>& MKICKV() { return KICKS; }

void MKTURN(int32_t I) {
    const Mkick& K = KICKS[size_t(I)];
    const int32_t N = STACK.NSTK;
    double A = STACK.U[N], B = STACK.V[N], C = STACK.W[N];
    turn(A, B, C, K.COSTH, K.SINTH, K.CPH, K.SPH);
    store_direction(N, A, B, C);
}

void MDEFL() {
    const int32_t NK = MKICKS(false);
    const int32_t N = STACK.NSTK;
    double A = STACK.U[N], B = STACK.V[N], C = STACK.W[N];
    for (int32_t I = 0; I < NK; ++I) {
        const Mkick& K = KICKS[size_t(I)];
        turn(A, B, C, K.COSTH, K.SINTH, K.CPH, K.SPH);
    }
    store_direction(N, A, B, C);
}

int32_t MKICKS(bool POS) {
    KICKS.clear();
    Mswork& S = MSWORK;
    Hswork& H = HSWORK;
    const Epcont& P = EPCONT;
    const int32_t M = USEFUL.MEDIUM;
    S.VSTEFF = float(double(P.APSTEP) * double(P.DENSF));
    S.OMEGA0 = float(double(ELECIN.BLCC[M]) * double(S.VSTEFF) / double(P.BETASQ));
    H.SSMEAN = 1.167 * double(S.OMEGA0);
    const double XCC = ELECIN.XCC[M], E = P.ESTART;
    const double CHIA2 = XCC * XCC / (1.167 * double(ELECIN.BLCC[M]) * E * E * double(P.BETASQ));
    const bool SOFT = H.SSMEAN > double(ESTOPT.SSMIX) && H.SSMEAN > double(ESTOPT.HARD);
    const double U = SOFT ? std::min(H.SSMEAN / double(ESTOPT.HARD) - 1.0, 1.0 / CHIA2) : 0.0;
    const double THC2 = CHIA2 * U, THC = std::sqrt(THC2);
    const double FC = U / (1.0 + U); // fraction of the collisions below theta_c
    H.THC = THC;
    const Mott MOTT;
    const double ZN = znorm(M, STACK.IQ[STACK.NSTK], double(P.ESTART) - double(USEFUL.RMASS));
    const double SPATH = P.APSTEP;
    // Where the deflections sit. A step of few collisions, all hard (no soft part), is short
    // against the transport mean free path: they stay together at the hinge, a uniform point
    // of the path, as the random hinge's collisions do (unless MPOS = 2).
    const bool SPREAD = POS && (SOFT || ESTOPT.MPOS == 2);
    const double THINGE = POS && !SPREAD ? double(RNDM()) * SPATH : 0.0;
    H.GSOFT = 0.0;
    if (SOFT) {
        const double L1U = std::log1p(U);
        const double M2 = CHIA2 * (L1U - FC);
        const double M3 =
            2.0 * CHIA2 * (THC - 1.5 * std::sqrt(CHIA2) * std::atan(std::sqrt(U)) + THC / (2.0 * (1.0 + U)));
        const double M4 = CHIA2 * (THC2 - 2.0 * CHIA2 * L1U + CHIA2 * FC);
        const double BA = MOTT.on ? MOTT.B2 + MOTT.A : 0.0, AM = MOTT.on ? MOTT.A : 0.0;
        H.GSOFT = (M2 / 2.0 + AM * M3 / 4.0 - (1.0 / 12.0 + BA / 8.0) * M4) / ZN;
        // The soft deflection: mu from exp(kappa mu) with mean coth(kappa) - 1/kappa =
        // exp(-lambda g); kappa from the approximation r (3 - r^2)/(1 - r^2) (A. Banerjee et
        // al., J. Mach. Learn. Res. 6 (2005) 1345) and two Newton steps.
        const double X = H.SSMEAN * H.GSOFT;
        double MU;
        if (ESTOPT.SOFTK == 1) {
            // The sum of many small deflections on the sphere: the heat kernel of time t = X/2,
            // whose Legendre coefficients exp(-l(l+1) t) give the mean cosine exp(-X); in
            // the form of S. A. Molchanov, Russ. Math. Surveys 30 (1975) 1, sqrt(theta/sin
            // theta) exp(-theta^2/(4t)) per unit solid angle: theta^2 exponential of mean 4t,
            // kept with probability sqrt(sin theta/theta), below pi.
            double TH;
            for (;;) {
                TH = std::sqrt(-2.0 * X * std::log(double(RNDM())));
                if (TH >= double(UPHIOT.PI)) continue;
                const double XI = RNDM();
                if (XI * XI * TH <= std::sin(TH)) break;
            }
            MU = std::cos(TH);
        } else {
        const double OMR = -std::expm1(-X); // 1 - exp(-lambda g)
        if (OMR < 0.05) {
            // kappa > 20: coth(kappa) = 1 to within e^-40, so kappa = 1/(1 - r), and 1 - mu is
            // exponential with mean 1/kappa (the tail below mu = -1 is of order e^-40).
            MU = std::max(-1.0, 1.0 + std::log(double(RNDM())) * OMR);
        } else {
            const double R = 1.0 - OMR;
            double KAP = R * (3.0 - R * R) / (1.0 - R * R);
            for (int it = 0; it < 2 && KAP > 1.0E-4; ++it) {
                const double A3 = 1.0 / std::tanh(KAP) - 1.0 / KAP;
                KAP -= (A3 - R) / (1.0 - A3 * A3 - 2.0 * A3 / KAP);
                if (!(KAP > 1.0E-6)) KAP = 1.0E-6;
            }
            const double XI = RNDM();
            MU = KAP > 1.0E-4 ? 1.0 + std::log(XI + (1.0 - XI) * std::exp(-2.0 * KAP)) / KAP : 2.0 * XI - 1.0;
            MU = std::max(-1.0, std::min(1.0, MU));
        }
        }
        Mkick K{0.0, MU, std::sqrt(std::max(0.0, 1.0 - MU * MU)), 0.0, 0.0};
        azimuth(K.CPH, K.SPH);
        // The soft deflection sits at the hinge, a uniform point of the path.
        if (POS) K.T = double(RNDM()) * SPATH;
        KICKS.push_back(K);
    }
    // The hard collisions: candidates above theta_c, thinned by the acceptance.
    const int32_t NCAND = poisson(H.SSMEAN * (1.0 - FC) * MOTT.RMAX / ZN);
    H.NSS = 0;
    for (int32_t I = 0; I < NCAND; ++I) {
        const double R = FC + (1.0 - FC) * double(RNDM());
        if (R >= 1.0) continue;
        const double TH = std::sqrt(CHIA2 * R / (1.0 - R));
        if (TH >= double(UPHIOT.PI)) continue;
        const double SINTH = std::sin(TH);
        const double KEEP = std::sqrt(SINTH / TH) * (MOTT.on ? MOTT(std::sin(0.5 * TH)) : 1.0);
        if (double(RNDM()) * MOTT.RMAX > KEEP) continue;
        ++H.NSS;
        Mkick K{0.0, std::cos(TH), SINTH, 0.0, 0.0};
        azimuth(K.CPH, K.SPH);
        // A hard collision happens at a uniform point of the path of its own (the points of a
        // Poisson process along the path, given their number).
        K.T = SPREAD ? double(RNDM()) * SPATH : THINGE;
        KICKS.push_back(K);
    }
    // Along the path: an insertion sort (stable, no memory of its own; a step holds a few).
    if (SPREAD)
        for (size_t I = 1; I < KICKS.size(); ++I)
            for (size_t J = I; J > 0 && KICKS[J].T < KICKS[J - 1].T; --J) std::swap(KICKS[J], KICKS[J - 1]);
    return int32_t(KICKS.size());
}
