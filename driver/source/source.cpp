// The sources of the run options: line lists and cascades, the external point source with
// its enclosing cone, the broad parallel beam.
#include "driver/source/source.h"

#include "driver/blocks/rundat.h"
#include "driver/blocks/runopt.h"
#include "io/fio.h"
#include "kernel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

Source SOURCE{};
Srccnt SRCCNT{};

namespace {

Srcgeo g_geo{};
int32_t g_ptir = 0; // GEO_NAV: the region of the point source

constexpr double PI = 3.14159265358979323846;
// The 4-2-0 cascade's correlation coefficients (W = 1 + A2 cos^2 + A4 cos^4) and its maximum.
constexpr double A2 = 1.0 / 8.0, A4 = 1.0 / 24.0, WMAX = 1.0 + A2 + A4;

// A number of the whole text T, or false.
bool number(const std::string& T, double& v) {
    if (T.empty()) return false;
    char* end = nullptr;
    v = std::strtod(T.c_str(), &end);
    return end == T.c_str() + T.size() && std::isfinite(v);
}

std::vector<std::string> split(const std::string& s, char c) {
    std::vector<std::string> out;
    size_t a = 0;
    for (;;) {
        const size_t b = s.find(c, a);
        out.push_back(s.substr(a, b == std::string::npos ? std::string::npos : b - a));
        if (b == std::string::npos) return out;
        a = b + 1;
    }
}

// Two unit vectors E1, E2 across the unit vector A (E1, E2, A right-handed).
void across(const double* A, double* E1, double* E2) {
    // Cross A with the coordinate axis it is least aligned with.
    const double ax = std::fabs(A[0]), ay = std::fabs(A[1]), az = std::fabs(A[2]);
    double t[3] = {0, 0, 0};
    t[ax <= ay && ax <= az ? 0 : ay <= az ? 1 : 2] = 1.0;
    E1[0] = A[1] * t[2] - A[2] * t[1];
    E1[1] = A[2] * t[0] - A[0] * t[2];
    E1[2] = A[0] * t[1] - A[1] * t[0];
    const double n = std::sqrt(E1[0] * E1[0] + E1[1] * E1[1] + E1[2] * E1[2]);
    for (int i = 0; i < 3; ++i) E1[i] /= n;
    E2[0] = A[1] * E1[2] - A[2] * E1[1];
    E2[1] = A[2] * E1[0] - A[0] * E1[2];
    E2[2] = A[0] * E1[1] - A[1] * E1[0];
}

// The direction at cosine C to the axis A (across it E1, E2) and azimuth PHI.
void turn(double C, double PHI, const double* A, const double* E1, const double* E2, double* D, double SIN = -1.0) {
    const double S = SIN >= 0.0 ? SIN : std::sqrt(std::max(0.0, 1.0 - C * C));
    const double cp = std::cos(PHI), sp = std::sin(PHI);
    for (int i = 0; i < 3; ++i) D[i] = C * A[i] + S * (cp * E1[i] + sp * E2[i]);
}

// Stops the run with a message of the source set-up (exit status 1).
[[noreturn]] void srcbad(const char* what) {
    char msg[400];
    std::snprintf(msg, sizeof msg, "STOPPED IN %s: %s", PRGNAM, what);
    fio::fatal("(1X,A)", fio::text(msg, static_cast<int>(std::strlen(msg))));
}

bool inside_body(const Srcgeo& G, double x, double y, double z) {
    if (!(z > G.ZLO && z < G.ZHI)) return false;
    if (G.KIND == GEO_CYL) return x * x + y * y < G.RCYL * G.RCYL;
    return x > G.XLO && x < G.XHI && y > G.YLO && y < G.YHI;
}

// The interval of t where S + t D lies between LO and HI along one axis, and which face it
// enters by; false when the ray runs parallel outside.
bool slab_range(double S, double D, double LO, double HI, int32_t FLO, int32_t FHI, double& tin, double& tout,
                int32_t& fin) {
    if (D == 0.0) {
        if (S < LO || S > HI) return false;
        return true;
    }
    double t1 = (LO - S) / D, t2 = (HI - S) / D;
    int32_t f = FLO;
    if (t1 > t2) {
        std::swap(t1, t2);
        f = FHI;
    }
    if (t1 > tin) {
        tin = t1;
        fin = f;
    }
    tout = std::min(tout, t2);
    return true;
}

// Where the ray from the point S along the unit vector D enters the body: the distance T
// and the face; false when it misses (a grazing ray of no length inside misses).
bool entry(const Srcgeo& G, const double* S, const double* D, double& T, int32_t& FACE) {
    double tin = -HUGE_VAL, tout = HUGE_VAL;
    FACE = 0;
    if (!slab_range(S[2], D[2], G.ZLO, G.ZHI, FACE_FRONT, FACE_BACK, tin, tout, FACE)) return false;
    if (G.KIND == GEO_BOX) {
        if (!slab_range(S[0], D[0], G.XLO, G.XHI, FACE_XLO, FACE_XHI, tin, tout, FACE)) return false;
        if (!slab_range(S[1], D[1], G.YLO, G.YHI, FACE_YLO, FACE_YHI, tin, tout, FACE)) return false;
    } else {
        const double a = D[0] * D[0] + D[1] * D[1];
        const double c = S[0] * S[0] + S[1] * S[1] - G.RCYL * G.RCYL;
        if (a == 0.0) {
            if (c >= 0.0) return false;
        } else {
            const double b = S[0] * D[0] + S[1] * D[1];
            const double disc = b * b - a * c;
            if (disc <= 0.0) return false;
            const double q = std::sqrt(disc);
            const double t1 = (-b - q) / a, t2 = (-b + q) / a;
            if (t1 > tin) {
                tin = t1;
                FACE = FACE_SIDE;
            }
            tout = std::min(tout, t2);
        }
    }
    if (!(tin < tout) || tin < 0.0 || FACE == 0) return false;
    T = tin;
    return true;
}

// The particle of line energy E entering at S + T D by FACE.
Srcpar enter(double E, const double* S, const double* D, double T, int32_t FACE) {
    const Srcgeo& G = g_geo;
    Srcpar p;
    p.E = static_cast<float>(E);
    p.X = static_cast<float>(S[0] + T * D[0]);
    p.Y = static_cast<float>(S[1] + T * D[1]);
    p.Z = static_cast<float>(S[2] + T * D[2]);
    // On the face itself, exactly (the planes are single-precision values).
    if (FACE == FACE_FRONT) p.Z = static_cast<float>(G.ZLO);
    if (FACE == FACE_BACK) p.Z = static_cast<float>(G.ZHI);
    if (FACE == FACE_XLO) p.X = static_cast<float>(G.XLO);
    if (FACE == FACE_XHI) p.X = static_cast<float>(G.XHI);
    if (FACE == FACE_YLO) p.Y = static_cast<float>(G.YLO);
    if (FACE == FACE_YHI) p.Y = static_cast<float>(G.YHI);
    p.U = static_cast<float>(D[0]);
    p.V = static_cast<float>(D[1]);
    p.W = static_cast<float>(D[2]);
    p.IR = G.LOCATE(p.X, p.Y, p.Z, p.U, p.V, p.W, FACE);
    return p;
}

// The listing records of the source's lines, when it has several.
void lines_record() {
    const Srcopt& O = RUNOPT.SRC;
    const Source& Q = SOURCE;
    if (O.LINEE.empty()) return;
    const char* how = !O.CASCAD ? "ONE PER HISTORY, CHOSEN BY INTENSITY"
                      : O.ANGCOR ? "ALL IN EVERY HISTORY (CASCADE), 4-2-0 ANGULAR CORRELATION"
                                 : "ALL IN EVERY HISTORY (CASCADE), ISOTROPIC AND UNCORRELATED";
    fio::write(6, "(/,' SOURCE LINES:',I3,', ',A)", Q.NLINE, fio::text(how, int(std::strlen(how))));
    for (int32_t i = 1; i <= Q.NLINE; ++i) {
        const double p = O.CASCAD ? Q.PEM[i] : Q.CUM[i] - (i > 1 ? Q.CUM[i - 1] : 0.0);
        fio::write(6, "(' LINE',I3,':',F12.6,' MEV, PROBABILITY PER HISTORY',F10.6)", i, Q.E[i], p);
    }
}

// A particle of energy E that starts at S along D in region IR (a navigated geometry).
Srcpar at_point(double E, const double* S, const double* D, int32_t IR) {
    Srcpar p;
    p.E = static_cast<float>(E);
    p.X = static_cast<float>(S[0]);
    p.Y = static_cast<float>(S[1]);
    p.Z = static_cast<float>(S[2]);
    p.U = static_cast<float>(D[0]);
    p.V = static_cast<float>(D[1]);
    p.W = static_cast<float>(D[2]);
    p.IR = IR;
    return p;
}

// The source of a navigated geometry: a point source anywhere in the world (its region found
// once), with the cone about the sphere of the matter when it lies outside that sphere; a
// beam whose centre lies in the world; and the listing records.
void navigated(const Srcgeo& G) {
    const Srcopt& O = RUNOPT.SRC;
    Source& Q = SOURCE;
    if (O.ANGCOR && !O.PTSRC && RUNDAT.ISOURC != 2.0 && !O.VOLSRC)
        srcbad("THE ANGULAR CORRELATION NEEDS AN ISOTROPIC SOURCE (source.direction = \"isotropic\", A POINT "
               "SOURCE OR A VOLUME SOURCE)");
    lines_record();
    if (O.PTSRC) {
        const double S[3] = {O.PTX, O.PTY, O.PTZ};
        g_ptir = G.FIND(S[0], S[1], S[2]);
        if (g_ptir == 0) srcbad("THE POINT SOURCE (source.point_source) LIES OUTSIDE THE WORLD VOLUME");
        const double C[3] = {G.CX, G.CY, G.CZ};
        const double d = std::sqrt((S[0] - C[0]) * (S[0] - C[0]) + (S[1] - C[1]) * (S[1] - C[1]) +
                                   (S[2] - C[2]) * (S[2] - C[2]));
        // The cone's half-angle alpha: sin(alpha) = R / d, R enlarged by one part in 10^6 so
        // that rounding never cuts off a ray that grazes the sphere.
        const double Rc = G.CR * (1.0 + 1.0E-6);
        double alpha = PI;
        Q.AX[0] = 0.0;
        Q.AX[1] = 0.0;
        Q.AX[2] = 1.0;
        if (!(G.CR < 0.0 || d <= Rc)) {
            for (int i = 0; i < 3; ++i) Q.AX[i] = (C[i] - S[i]) / d;
            alpha = std::asin(Rc / d);
        }
        Q.COSA = alpha == PI ? -1.0 : std::cos(alpha);
        // 1 - cos(alpha) as 2 sin^2(alpha/2), as for the other geometries.
        const double h = std::sin(0.5 * alpha);
        Q.ONEMC = alpha == PI ? 2.0 : 2.0 * h * h;
        Q.FRAC = alpha == PI ? 1.0 : h * h;
        across(Q.AX, Q.E1, Q.E2);
        if (Q.COSA == -1.0)
            fio::write(6,
                       "(/,' POINT SOURCE AT (',3G13.5,') CM IN REGION',I5,', ISOTROPIC IN EVERY DIRECTION',/,"
                       "' (IT LIES WITHIN THE SPHERE THAT ENCLOSES THE MATTER OF THE GEOMETRY)')",
                       S[0], S[1], S[2], g_ptir);
        else
            fio::write(6,
                       "(/,' POINT SOURCE AT (',3G13.5,') CM IN REGION',I5,', ISOTROPIC:',/,"
                       "' DIRECTIONS ARE DRAWN IN THE CONE OF HALF-ANGLE',F9.4,' DEGREES ABOUT (',3F10.6,')',/,"
                       "' THAT ENCLOSES THE SPHERE OF RADIUS',G13.5,' CM ABOUT THE MATTER OF THE GEOMETRY;',/,"
                       "' ITS SOLID-ANGLE FRACTION',G15.7,' WEIGHTS EACH HISTORY: THE RESULTS ARE PER HISTORY',"
                       "' EMITTED INTO 4 PI')",
                       S[0], S[1], S[2], g_ptir, std::acos(Q.COSA) * 180.0 / PI, Q.AX[0], Q.AX[1], Q.AX[2], G.CR,
                       Q.FRAC);
    }
    if (O.IBEAM != BEAM_NONE) {
        if (G.FIND(RUNDAT.XI, RUNDAT.YI, RUNDAT.ZI) == 0)
            srcbad("THE CENTRE OF THE BEAM (source.position) LIES OUTSIDE THE WORLD VOLUME");
        if (O.IBEAM == BEAM_DISC)
            fio::write(6,
                       "(/,' BROAD PARALLEL BEAM ALONG +Z OVER A DISC OF RADIUS',G13.5,' CM CENTRED ON X =',G13.5,"
                       "' Y =',G13.5,' CM',/,' STARTING ON THE PLANE Z =',G13.5,' CM; THE RESULTS ARE PER BEAM "
                       "PARTICLE')",
                       O.BEAMR, RUNDAT.XI, RUNDAT.YI, RUNDAT.ZI);
        else
            fio::write(6,
                       "(/,' BROAD PARALLEL BEAM ALONG +Z OVER A RECTANGLE OF',G13.5,' BY',G13.5,' CM CENTRED ON X =',"
                       "G13.5,' Y =',G13.5,' CM',/,' STARTING ON THE PLANE Z =',G13.5,' CM; THE RESULTS ARE PER "
                       "BEAM PARTICLE')",
                       O.BEAMWX, O.BEAMWY, RUNDAT.XI, RUNDAT.YI, RUNDAT.ZI);
    }
}

// The cone about the axis from the point source to the body's centre that holds the whole
// body: the largest angle to the body's extreme points (the box's corners, the cylinder's
// rim circles). Sets SOURCE.AX, COSA, FRAC and the vectors across the axis.
void cone(const Srcgeo& G, const double* S) {
    Source& Q = SOURCE;
    const double C[3] = {G.KIND == GEO_BOX ? 0.5 * (G.XLO + G.XHI) : 0.0,
                         G.KIND == GEO_BOX ? 0.5 * (G.YLO + G.YHI) : 0.0, 0.5 * (G.ZLO + G.ZHI)};
    double d = 0.0;
    for (int i = 0; i < 3; ++i) {
        Q.AX[i] = C[i] - S[i];
        d += Q.AX[i] * Q.AX[i];
    }
    d = std::sqrt(d);
    for (double& a : Q.AX) a /= d;
    // The smallest cosine between the axis and the direction to a point P (a point at the
    // apex itself lies in every cone).
    double dmin = HUGE_VAL;
    // The angle from the sine (the cross product) and the cosine together: a far source
    // sees the body within a tiny angle, whose cosine alone would round to 1.
    double amax = 0.0;
    auto see = [&](double x, double y, double z) {
        const double p[3] = {x - S[0], y - S[1], z - S[2]};
        const double r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        if (r < 1e-9) return;
        dmin = std::min(dmin, r);
        const double cx = p[1] * Q.AX[2] - p[2] * Q.AX[1], cy = p[2] * Q.AX[0] - p[0] * Q.AX[2],
                     cz = p[0] * Q.AX[1] - p[1] * Q.AX[0];
        amax = std::max(amax, std::atan2(std::sqrt(cx * cx + cy * cy + cz * cz),
                                         p[0] * Q.AX[0] + p[1] * Q.AX[1] + p[2] * Q.AX[2]));
    };
    double margin = 0.0; // radians added to the half-angle
    if (G.KIND == GEO_BOX) {
        for (double x : {G.XLO, G.XHI})
            for (double y : {G.YLO, G.YHI})
                for (double z : {G.ZLO, G.ZHI}) see(x, y, z);
    } else if (S[0] == 0.0 && S[1] == 0.0) {
        // On the axis: each rim circle is seen at one angle.
        for (double z : {G.ZLO, G.ZHI}) see(G.RCYL, 0.0, z);
    } else {
        // Off the axis: the rims at NPHI azimuths; between two neighbours the angle can
        // exceed theirs by at most half their spacing seen from the source, which is added.
        constexpr int NPHI = 4096;
        for (double z : {G.ZLO, G.ZHI})
            for (int k = 0; k < NPHI; ++k) {
                const double ph = 2.0 * PI * k / NPHI;
                see(G.RCYL * std::cos(ph), G.RCYL * std::sin(ph), z);
            }
        const double h = G.RCYL * PI / NPHI; // half the chord between neighbours
        margin = h / std::max(dmin - h, 1e-9);
    }
    double alpha = amax + margin;
    // A cone wider than a half-space is not convex and need not hold the body: the whole
    // sphere instead (the rays that miss count as histories without deposit).
    if (alpha > 0.5 * PI + 1e-12) alpha = PI;
    else alpha = std::min(alpha, 0.5 * PI);
    Q.COSA = std::cos(alpha);
    // 1 - cos(alpha) as 2 sin^2(alpha/2), which keeps its digits for a small angle.
    const double h = std::sin(0.5 * alpha);
    Q.ONEMC = 2.0 * h * h;
    Q.FRAC = h * h;
    across(Q.AX, Q.E1, Q.E2);
}

} // namespace

bool SRCEXT() { return RUNOPT.SRC.PTSRC || RUNOPT.SRC.IBEAM != BEAM_NONE; }

int32_t SLABOF(const float* P, int32_t NP, float Q, float DQ) {
    for (int32_t j = 1; j < NP; ++j)
        if (DQ >= 0.0f ? (P[j] <= Q && Q < P[j + 1]) : (P[j] < Q && Q <= P[j + 1])) return j;
    // Outside by rounding: the first or the last slab that is not empty.
    if (Q <= P[1] || (DQ >= 0.0f && Q < P[NP])) {
        for (int32_t j = 1; j < NP; ++j)
            if (P[j + 1] > P[j]) return j;
        return 1;
    }
    for (int32_t j = NP - 1; j >= 1; --j)
        if (P[j + 1] > P[j]) return j;
    return NP - 1;
}

std::string LINFLT(double E, double I) {
    // The shower runs in single precision: an energy must be a positive number there.
    const float e = static_cast<float>(E);
    if (!(std::isfinite(E) && e > 0.0f && std::isfinite(e)))
        return "the energy must be above 0 (finite, and above 0 in the single precision of the shower: about 1e-38 "
               "to 3e38 MeV)";
    if (!(std::isfinite(I) && I > 0.0)) return "the intensity must be above 0 (and finite)";
    return "";
}

std::string SRCPAR(Srcopt& S, const std::vector<std::string>& lines, const std::string& point,
                   const std::string& beam) {
    for (const std::string& L : lines) {
        const std::vector<std::string> f = split(L, ':');
        double e = 0, in = 1;
        if (f.size() > 2 || !number(f[0], e) || (f.size() == 2 && !number(f[1], in)))
            return "--source-lines: '" + L + "' is not ENERGY or ENERGY:INTENSITY";
        if (!LINFLT(e, 1.0).empty())
            return "--source-lines: the energy of '" + L + "' is not above 0 in single precision (about 1e-38 to 3e38 MeV)";
        if (!LINFLT(1.0, in).empty()) return "--source-lines: the intensity of '" + L + "' is not above 0";
        S.LINEE.push_back(e);
        S.LINEI.push_back(in);
    }
    if (S.LINEE.size() > size_t(MXLINE))
        return "--source-lines: at most " + std::to_string(MXLINE) + " lines, not " + std::to_string(S.LINEE.size());
    if (!point.empty()) {
        const std::vector<std::string> f = split(point, ',');
        if (f.size() != 3 || !number(f[0], S.PTX) || !number(f[1], S.PTY) || !number(f[2], S.PTZ))
            return "--point-source: '" + point + "' is not X,Y,Z (cm)";
        for (double v : {S.PTX, S.PTY, S.PTZ})
            if (!(std::fabs(v) <= SRCMAX))
                return "--point-source: '" + point + "': each coordinate must lie within +-1e12 cm";
        S.PTSRC = true;
    }
    if (!beam.empty()) {
        const size_t c = beam.find(':');
        const std::string kind = beam.substr(0, c), rest = c == std::string::npos ? "" : beam.substr(c + 1);
        const std::vector<std::string> f = split(rest, ',');
        if (kind == "disc" && f.size() == 1 && number(f[0], S.BEAMR) && S.BEAMR > 0.0 && S.BEAMR <= SRCMAX) {
            S.IBEAM = BEAM_DISC;
        } else if (kind == "rect" && f.size() == 2 && number(f[0], S.BEAMWX) && number(f[1], S.BEAMWY) &&
                   S.BEAMWX > 0.0 && S.BEAMWY > 0.0 && S.BEAMWX <= SRCMAX && S.BEAMWY <= SRCMAX) {
            S.IBEAM = BEAM_RECT;
        } else {
            return "--beam: '" + beam + "' is not disc:R or rect:WX,WY (cm, above 0 and at most 1e12)";
        }
    }
    return "";
}

void SRCHLD() {
    const Srcopt& O = RUNOPT.SRC;
    Source& Q = SOURCE;
    Q.ON = !O.LINEE.empty() || O.PTSRC || O.IBEAM != BEAM_NONE || O.VOLSRC;
    Q.NPSUM = 0;
    if (O.LINEE.empty()) {
        Q.NLINE = 1;
        Q.E[1] = RUNDAT.EI;
        Q.CUM[1] = Q.PEM[1] = 1.0;
        return;
    }
    Q.NLINE = static_cast<int32_t>(O.LINEE.size());
    // Relative intensities summed in units of the largest, so that no sum overflows (lines of
    // 1e308 each); the same digits as the plain sum when the largest is 1.
    double sum = 0.0, emax = 0.0, imax = 0.0;
    for (int32_t i = 1; i <= Q.NLINE; ++i) imax = std::max(imax, O.LINEI[i - 1]);
    const double scale = imax > 1.0E300 ? imax : 1.0;
    for (int32_t i = 1; i <= Q.NLINE; ++i) sum += O.LINEI[i - 1] / scale;
    double c = 0.0;
    for (int32_t i = 1; i <= Q.NLINE; ++i) {
        // The energy as the shower gets it (single precision).
        Q.E[i] = static_cast<float>(O.LINEE[i - 1]);
        c += O.LINEI[i - 1] / scale;
        Q.CUM[i] = c / sum;
        Q.PEM[i] = O.LINEI[i - 1];
        emax = std::max(emax, Q.E[i]);
    }
    Q.CUM[Q.NLINE] = 1.0;
    // A cascade's partial sum peaks: the subsets of two lines or more, without the whole.
    Q.NPSUM = 0;
    if (O.CASCAD && Q.NLINE >= 3) {
        const int32_t kmax = Q.NLINE <= 8 ? Q.NLINE - 1 : 2;
        for (int32_t k = 2; k <= kmax; ++k)
            for (uint32_t m = 1; m < (1u << Q.NLINE); ++m) {
                if (__builtin_popcount(m) != k) continue;
                double e = 0.0;
                for (int32_t i = 1; i <= Q.NLINE; ++i)
                    if (m & (1u << (i - 1))) e += Q.E[i];
                Q.NPSUM += 1;
                Q.PSMASK[Q.NPSUM] = m;
                Q.PSE[Q.NPSUM] = e;
            }
    }
    // The data must cover the highest line (the energy check tests EI).
    RUNDAT.EI = static_cast<float>(emax);
}

void SRCSET(const Srcgeo& GEO) {
    if (!SOURCE.ON) return;
    const Srcopt& O = RUNOPT.SRC;
    Source& Q = SOURCE;
    g_geo = GEO;
    Q.ZLO = GEO.ZLO;
    if (GEO.KIND == GEO_NAV) {
        navigated(GEO);
        return;
    }
    const bool empty = GEO.ZHI <= GEO.ZLO ||
                       (GEO.KIND == GEO_CYL ? !(GEO.RCYL > 0.0) : GEO.XHI <= GEO.XLO || GEO.YHI <= GEO.YLO);
    if ((O.PTSRC || O.IBEAM != BEAM_NONE) && empty)
        srcbad("THE DETECTOR HAS NO VOLUME (A THICKNESS OR A WIDTH IS 0): NO RAY OF THE SOURCE CAN ENTER IT");
    if (O.ANGCOR && !O.PTSRC && RUNDAT.ISOURC != 2.0)
        srcbad("THE ANGULAR CORRELATION NEEDS AN ISOTROPIC SOURCE (RUN PARAMETER 5 ISOURC = 2, OR --point-source)");
    lines_record();
    if (O.PTSRC) {
        const double S[3] = {O.PTX, O.PTY, O.PTZ};
        if (inside_body(GEO, S[0], S[1], S[2]))
            srcbad("THE POINT SOURCE (--point-source) LIES INSIDE THE DETECTOR; IT MUST BE OUTSIDE (OR ON ITS "
                   "SURFACE)");
        cone(GEO, S);
        const double deg = std::acos(Q.COSA) * 180.0 / PI;
        fio::write(6,
                   "(/,' POINT SOURCE AT (',3G13.5,') CM, ISOTROPIC, OUTSIDE THE DETECTOR:',/,"
                   "' DIRECTIONS ARE DRAWN IN THE CONE OF HALF-ANGLE',F9.4,' DEGREES ABOUT (',3F10.6,')',/,"
                   "' THAT ENCLOSES THE DETECTOR; ITS SOLID-ANGLE FRACTION',G15.7,' WEIGHTS EACH HISTORY:',/,"
                   "' THE RESULTS ARE PER HISTORY EMITTED INTO 4 PI')",
                   S[0], S[1], S[2], deg, Q.AX[0], Q.AX[1], Q.AX[2], Q.FRAC);
    }
    if (O.IBEAM == BEAM_DISC)
        fio::write(6,
                   "(/,' BROAD PARALLEL BEAM ALONG +Z OVER A DISC OF RADIUS',G13.5,' CM CENTRED ON X =',G13.5,"
                   "' Y =',G13.5,' CM',/,' ON THE FRONT FACE Z =',G13.5,' CM; THE RESULTS ARE PER BEAM PARTICLE')",
                   O.BEAMR, RUNDAT.XI, RUNDAT.YI, GEO.ZLO);
    if (O.IBEAM == BEAM_RECT)
        fio::write(6,
                   "(/,' BROAD PARALLEL BEAM ALONG +Z OVER A RECTANGLE OF',G13.5,' BY',G13.5,' CM CENTRED ON X =',"
                   "G13.5,' Y =',G13.5,' CM',/,' ON THE FRONT FACE Z =',G13.5,' CM; THE RESULTS ARE PER BEAM "
                   "PARTICLE')",
                   O.BEAMWX, O.BEAMWY, RUNDAT.XI, RUNDAT.YI, GEO.ZLO);
}

void ISODIR(float& U, float& V, float& W) {
    for (;;) {
        const double a = 2.0 * RNDM() - 1.0;
        const double b = 2.0 * RNDM() - 1.0;
        const double c = 2.0 * RNDM() - 1.0;
        const float s = static_cast<float>(std::sqrt(a * a + b * b + c * c));
        if (s > 1.0f || s == 0.0f) continue;
        U = static_cast<float>(a / s);
        V = static_cast<float>(b / s);
        W = static_cast<float>(c / s);
        return;
    }
}

void CORDIR(const double* D0, double* D) {
    double c;
    for (;;) {
        c = 2.0 * RNDM() - 1.0;
        const double c2 = c * c;
        if (RNDM() * WMAX <= 1.0 + A2 * c2 + A4 * c2 * c2) break;
    }
    double E1[3], E2[3];
    across(D0, E1, E2);
    turn(c, 2.0 * PI * RNDM(), D0, E1, E2, D);
}

void SRCEMT(Srcpar* P, int32_t& N, float& WT, double& EFULL, int32_t& NEMIT) {
    const Srcopt& O = RUNOPT.SRC;
    const Source& Q = SOURCE;
    const Rundat& R = RUNDAT;
    N = 0;
    WT = 1.0f;
    EFULL = 0.0;
    // 1. The lines of the history.
    int32_t L[MXLINE];
    int32_t n = 0;
    if (!O.CASCAD) {
        int32_t i = 1;
        if (Q.NLINE > 1) {
            const double u = RNDM();
            while (i < Q.NLINE && u > Q.CUM[i]) ++i;
        }
        L[n++] = i;
    } else {
        for (int32_t i = 1; i <= Q.NLINE; ++i)
            if (Q.PEM[i] >= 1.0 || RNDM() < Q.PEM[i]) L[n++] = i;
    }
    for (int32_t k = 0; k < n; ++k) EFULL += Q.E[L[k]];
    NEMIT = n;
    if (n == 0) return;
    double D[MXLINE][3];
    if (O.PTSRC) {
        // 2a. Point source: one line (the leader, chosen uniformly) into the cone, the others
        // isotropic or correlated with it. With m of the n directions in the cone, the weight
        // n f / m makes the estimate unbiased for any source of symmetric correlation (every
        // history with a direction in the cone can arise from any of them as the leader).
        int32_t lead = 0;
        if (n > 1) lead = std::min(n - 1, static_cast<int32_t>(RNDM() * n));
        // 1 - cos(theta) drawn uniformly up to 1 - cos(alpha), and the sine from it.
        const double omc = RNDM() * Q.ONEMC;
        turn(1.0 - omc, 2.0 * PI * RNDM(), Q.AX, Q.E1, Q.E2, D[lead], std::sqrt(omc * (2.0 - omc)));
        int32_t m = 1;
        for (int32_t k = 0; k < n; ++k) {
            if (k == lead) continue;
            if (O.ANGCOR) {
                CORDIR(D[lead], D[k]);
            } else {
                float u, v, w;
                ISODIR(u, v, w);
                D[k][0] = u;
                D[k][1] = v;
                D[k][2] = w;
            }
            if (D[k][0] * Q.AX[0] + D[k][1] * Q.AX[1] + D[k][2] * Q.AX[2] >= Q.COSA) ++m;
        }
        WT = static_cast<float>(n * Q.FRAC / m);
        const double S[3] = {O.PTX, O.PTY, O.PTZ};
        const bool nav = g_geo.KIND == GEO_NAV;
        for (int32_t k = 0; k < n; ++k) {
            double T;
            int32_t FACE;
            if (nav)
                P[N++] = at_point(Q.E[L[k]], S, D[k], g_ptir);
            else if (entry(g_geo, S, D[k], T, FACE))
                P[N++] = enter(Q.E[L[k]], S, D[k], T, FACE);
        }
        return;
    }
    if (O.IBEAM != BEAM_NONE) {
        // 2b. Broad beam: a point of the disc or rectangle about (XI, YI), along +z; a point
        // beyond the front face misses the detector.
        double x, y;
        if (O.IBEAM == BEAM_DISC) {
            const double r = O.BEAMR * std::sqrt(double(RNDM()));
            const double ph = 2.0 * PI * RNDM();
            x = R.XI + r * std::cos(ph);
            y = R.YI + r * std::sin(ph);
        } else {
            x = R.XI + O.BEAMWX * (RNDM() - 0.5);
            y = R.YI + O.BEAMWY * (RNDM() - 0.5);
        }
        const Srcgeo& G = g_geo;
        if (G.KIND == GEO_NAV) {
            // The beam starts on the plane z = ZI of the start point, in the region there.
            const double S[3] = {x, y, R.ZI}, Dz[3] = {0.0, 0.0, 1.0};
            const int32_t IR = G.FIND(S[0], S[1], S[2]);
            if (IR == 0) return; // beyond the world: the ray meets nothing
            for (int32_t k = 0; k < n; ++k) P[N++] = at_point(Q.E[L[k]], S, Dz, IR);
            return;
        }
        const bool on = G.KIND == GEO_CYL ? x * x + y * y < G.RCYL * G.RCYL
                                          : x > G.XLO && x < G.XHI && y > G.YLO && y < G.YHI;
        if (!on) return;
        const double S[3] = {x, y, G.ZLO}, Dz[3] = {0.0, 0.0, 1.0};
        for (int32_t k = 0; k < n; ++k) P[N++] = enter(Q.E[L[k]], S, Dz, 0.0, FACE_FRONT);
        return;
    }
    // 2c. From the start point of the run parameters: isotropic (ISOURC = 2; the later lines
    // of a cascade independent or correlated with the first) or along +z.
    // A volume source: one start point a history, drawn in the volume, isotropic.
    float VX = R.XI, VY = R.YI, VZ = R.ZI;
    int32_t VIR = R.IRI;
    if (O.VOLSRC) {
        double S[3];
        g_geo.SAMPLE(S, VIR);
        VX = static_cast<float>(S[0]);
        VY = static_cast<float>(S[1]);
        VZ = static_cast<float>(S[2]);
    }
    for (int32_t k = 0; k < n; ++k) {
        Srcpar& p = P[N++];
        p.E = static_cast<float>(Q.E[L[k]]);
        p.X = VX;
        p.Y = VY;
        p.Z = VZ;
        p.IR = VIR;
        if (R.ISOURC != 2.0 && !O.VOLSRC) {
            p.U = R.UI;
            p.V = R.VI;
            p.W = R.WI;
        } else if (k > 0 && O.ANGCOR) {
            const double D0[3] = {P[0].U, P[0].V, P[0].W};
            double Dk[3];
            CORDIR(D0, Dk);
            p.U = static_cast<float>(Dk[0]);
            p.V = static_cast<float>(Dk[1]);
            p.W = static_cast<float>(Dk[2]);
        } else {
            ISODIR(p.U, p.V, p.W);
        }
    }
}
