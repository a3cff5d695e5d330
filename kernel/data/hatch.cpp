// HATCH: the kernel's set-up for a run. Loads the requested media from the cross-section
// data file (unit KDATA) into the medium tables, echoes every record read to unit KECHO,
// converts lengths to the run's unit and raises the region cut-offs to what the data support.
#include "data/compin.h"
#include "io/fio.h"
#include "kernel.h"
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

// Values kept from one call to the next.
int32_t I1ST = 1;                      // first-call flag
float DUNITO = 1.0f;                   // length unit in force after the previous call
char MBUF[72 + 1];                     // the last line read from the data file, MBUF[1..72]
int32_t LOK[MXMED + 1];                // 1 once medium IM has been loaded in the current call
const char MDLABL[8 + 1] = " MEDIUM="; // label of a label line, columns 1-8
constexpr int32_t LMDL = 8;
constexpr int32_t LMDN = 24;

const char *const VALFMT = "(1X,1P,E14.5,4E14.5)"; // value records, five to a line
const char *const INTFMT = "(1X,14I5)";            // integer records

// Reading buffer of the largest value group (16 values of each electron interval).
float GRP[16 * MXEKE + 1];

// One value group of n values into GRP[1..n], echoed below its title line.
void read_group(int32_t n, const char *title) {
    fio::read(MISC.KDATA, VALFMT, fio::array(&GRP[1], n));
    fio::write(MISC.KECHO, title);
    fio::write(MISC.KECHO, VALFMT, fio::array(&GRP[1], n));
}

// The fatal stops of the loader: the message on the listing and on standard error, exit 1.
[[noreturn]] void count_stop(int32_t IM, const char *count, int32_t value, int32_t limit) {
    fio::fatal("(' STOPPED IN HATCH: MEDIUM',I3,' (',24A1,') HAS ',A,'=',I6,',',/,"
               "' OUTSIDE THE ALLOWED RANGE 0 TO',I4,'.')",
               IM, fio::chars(&MEDIAC.MEDNAM[IM][1], LMDN), fio::text(count, int(std::strlen(count))), value,
               limit);
}

// A locator A1*x + A0 must take every x of [XLO, XHI] into intervals 1 ... N, that is both
// ends (the map is linear) into [1, N + 1) before truncation, both for x exact and for x
// rounded to single precision, as the transport holds its logarithms. Compared in double
// precision, so that a wild value can neither overflow an integer conversion nor pass as NaN.
void locator_check(int32_t IM, const char *table, const char *range, double A0, double A1, double XLO,
                   double XHI, int32_t N) {
    const double VLO = A1 * XLO + A0, VHI = A1 * XHI + A0;
    auto inside = [N](double v) { return v >= 1.0 && v < double(N) + 1.0; };
    auto single = [A0, A1](double x) { return A1 * double(float(x)) + A0; };
    if (inside(VLO) && inside(VHI) && inside(single(XLO)) && inside(single(XHI))) return;
    fio::fatal("(' STOPPED IN HATCH: THE ',A,' TABLE LOCATOR OF MEDIUM',I3,' (',24A1,')',/,"
               "' MAPS ',A,' TO',1P,E12.4,' ...',E12.4,',',/,"
               "' NOT INSIDE INTERVALS 1 TO',I4,'.')",
               fio::text(table, int(std::strlen(table))), IM, fio::chars(&MEDIAC.MEDNAM[IM][1], LMDN),
               fio::text(range, int(std::strlen(range))), VLO, VHI, N);
}

// What a value of the data file must be, for the transport to be able to use it.
// Density and RadLength: the bounds of matter the transport handles (the densest element is
// below 23 g/cm**3; a medium of 1E35 g/cm**3 has a radiation length of 1E-34 cm, in whose
// units the geometry's distances overflow single precision).
enum class Must { Finite, Positive, NonNegative, Fraction, Density, RadLength };

bool allowed(double v, Must must) {
    if (!std::isfinite(v)) return false;
    switch (must) {
    case Must::Positive: return v > 0.0;
    case Must::NonNegative: return v >= 0.0;
    case Must::Fraction: return v >= 0.0 && v <= 1.0;
    case Must::Density: return v > 0.0 && v <= 1000.0;
    case Must::RadLength: return v >= 1.0E-3;
    default: return true;
    }
}

const char *must_text(Must must) {
    switch (must) {
    case Must::Positive: return "IT MUST BE ABOVE 0 AND FINITE";
    case Must::NonNegative: return "IT MUST BE AT LEAST 0 AND FINITE";
    case Must::Fraction: return "IT MUST LIE FROM 0 TO 1";
    case Must::Density: return "IT MUST LIE ABOVE 0 AND AT MOST 1000 G/CM**3";
    case Must::RadLength: return "IT MUST BE AT LEAST 1E-3 CM AND FINITE";
    default: return "IT MUST BE FINITE";
    }
}

// A value the transport cannot use (a density of 0 would give an infinite step index, a
// negative stopping power an electron that never slows down): the message names the medium,
// the quantity and, for a table, the interval and the energy.
[[noreturn]] void value_stop(int32_t IM, const char *what, double value, Must must) {
    fio::fatal("(' STOPPED IN HATCH: MEDIUM',I3,' (',24A1,') HAS AN UNUSABLE VALUE IN THE DATA FILE:',/,"
               "' ',A,' IS',1P,E12.4,'; ',A,'.')",
               IM, fio::chars(&MEDIAC.MEDNAM[IM][1], LMDN), fio::text(what, int(std::strlen(what))), value,
               fio::text(must_text(must), int(std::strlen(must_text(must)))));
}

void check_value(int32_t IM, const char *what, double value, Must must) {
    if (!allowed(value, must)) value_stop(IM, what, value, must);
}

// A fitted table Q0 + Q1 x over intervals 1 ... N of the locator A0 + A1 x, used for x in
// [XLO, XHI]: its coefficients are finite and its values, at both ends of the part of each
// interval in use (the line is straight, so they are its extremes), as the quantity must be.
// The values are formed as the lookup forms them. XNAME says what x is, for the message.
// ROUND: a value below 0 by at most ROUND times the largest value of its interval passes, as
// the rounding of the coefficients to the file's six digits can give it.
void check_table(int32_t IM, const char *table, Must must, const float *Q0, const float *Q1, int32_t N,
                 double A0, double A1, double XLO, double XHI, const char *XNAME, double ROUND = 0.0) {
    for (int32_t I = 1; I <= N; ++I) {
        double lo = XLO, hi = XHI;
        if (A1 != 0.0) {
            const double a = (double(I) - A0) / A1, b = (double(I) + 1.0 - A0) / A1;
            lo = std::fmax(std::fmin(a, b), XLO);
            hi = std::fmin(std::fmax(a, b), XHI);
        } else if (!(A0 >= I && A0 < I + 1)) {
            continue; // a flat locator uses one interval only
        }
        if (!(lo <= hi)) continue; // an interval the run never reaches
        char what[160];
        if (!std::isfinite(Q0[I]) || !std::isfinite(Q1[I])) {
            std::snprintf(what, sizeof what, "THE %s COEFFICIENT OF TABLE %s IN INTERVAL %d",
                          std::isfinite(Q0[I]) ? "SLOPE" : "INTERCEPT", table, I);
            value_stop(IM, what, std::isfinite(Q0[I]) ? Q1[I] : Q0[I], Must::Finite);
        }
        const float vlo = LOOKUP(Q0, Q1, I, float(lo)), vhi = LOOKUP(Q0, Q1, I, float(hi));
        const double slack = ROUND * std::fmax(std::fabs(double(vlo)), std::fabs(double(vhi)));
        for (const double x : {lo, hi}) {
            const float v = x == lo ? vlo : vhi;
            if (!allowed(v, must) && !(std::isfinite(v) && v < 0.0f && v >= -slack)) {
                std::snprintf(what, sizeof what, "TABLE %s IN INTERVAL %d AT %s = %.6g", table, I, XNAME, double(float(x)));
                value_stop(IM, what, v, must);
            }
        }
    }
}

// Records 2 to 13 of the section of medium IM, whose label line is in MBUF.
void read_section(int32_t IM) {
    const int32_t KDATA = MISC.KDATA, KECHO = MISC.KECHO;
    {
        // An error of the input library inside the section names the medium.
        char name[LMDN + 1];
        std::memcpy(name, &MEDIAC.MEDNAM[IM][1], LMDN);
        name[LMDN] = '\0';
        for (int k = LMDN - 1; k >= 0 && name[k] == ' '; --k) name[k] = '\0';
        char context[80];
        std::snprintf(context, sizeof context, "the data of medium %d (%s)", IM, name);
        fio::set_context(context);
    }

    // Header line: layout A, or, when A does not convert, the same record in layout B.
    char LEAD5[5];
    float RHO = 0.0f;
    int32_t NE = 0, MF1 = 0, MF2 = 0, MF3 = 0;
    const char *const FMTA = "(5A1,5X,F11.0,4X,I2,9X,I1,9X,I1,9X,I1)";
    int ios = fio::read_status(KDATA, FMTA, fio::chars(LEAD5, 5), RHO, NE, MF1, MF2, MF3);
    if (ios > 0) {
        fio::backspace(KDATA);
        fio::read(KDATA, "(5A1,5X,F11.0,4X,I2,26X,I1,9X,I1,9X,I1)", fio::chars(LEAD5, 5), RHO, NE, MF1, MF2,
                  MF3);
    } else if (ios < 0) {
        // End of file inside a section is the input library's error, as for any later record.
        fio::read(KDATA, FMTA, fio::chars(LEAD5, 5), RHO, NE, MF1, MF2, MF3);
    }
    if (NE < 0 || NE > MXEL) count_stop(IM, "NE", NE, MXEL);
    check_value(IM, "THE DENSITY RHO (G/CM**3)", RHO, Must::Density);
    MEDIA.RHO[IM] = RHO;
    BREMPR.NE[IM] = NE;
    ELECIN.MFLAG1[IM] = MF1;
    ELECIN.MFLAG2[IM] = MF2;
    ELECIN.MFLAG3[IM] = MF3;
    fio::write(KECHO, "(5A1,',RHO=',1P,G11.4,',NE=',I2,',COMPOSITION IS :')", fio::chars(LEAD5, 5), RHO, NE);

    // Element lines.
    for (int32_t IE = 1; IE <= NE; ++IE) {
        char LEAD6[6];
        fio::read(KDATA, "(6A1,2A1,3X,F3.0,3X,F9.0,4X,F12.0,6X,F12.0)", fio::chars(LEAD6, 6),
                  fio::chars(&BREMPR.ELSYM[IM][IE][1], 2), BREMPR.ZELEM[IM][IE], BREMPR.AELEM[IM][IE],
                  BREMPR.PZ[IM][IE], BREMPR.RHOZ[IM][IE]);
        fio::write(KECHO, "(6A1,2A1,',Z=',F3.0,',A=',F9.3,',PZ=',1P,E12.5,',RHOZ=',1P,E12.5)",
                   fio::chars(LEAD6, 6), fio::chars(&BREMPR.ELSYM[IM][IE][1], 2), BREMPR.ZELEM[IM][IE],
                   BREMPR.AELEM[IM][IE], BREMPR.PZ[IM][IE], BREMPR.RHOZ[IM][IE]);
        char what[80];
        std::snprintf(what, sizeof what, "THE ATOMIC NUMBER Z OF ELEMENT %d", IE);
        if (!(BREMPR.ZELEM[IM][IE] >= 1.0f && std::isfinite(BREMPR.ZELEM[IM][IE])))
            fio::fatal("(' STOPPED IN HATCH: MEDIUM',I3,' (',24A1,') HAS AN UNUSABLE VALUE IN THE DATA FILE:',/,"
                       "' ',A,' IS',1P,E12.4,'; IT MUST BE AT LEAST 1.')",
                       IM, fio::chars(&MEDIAC.MEDNAM[IM][1], LMDN), fio::text(what, int(std::strlen(what))),
                       BREMPR.ZELEM[IM][IE]);
        std::snprintf(what, sizeof what, "THE ATOMIC WEIGHT A OF ELEMENT %d", IE);
        check_value(IM, what, BREMPR.AELEM[IM][IE], Must::Finite);
        std::snprintf(what, sizeof what, "THE ATOM SHARE PZ OF ELEMENT %d", IE);
        check_value(IM, what, BREMPR.PZ[IM][IE], Must::Finite);
        std::snprintf(what, sizeof what, "THE MASS SHARE RHOZ OF ELEMENT %d", IE);
        check_value(IM, what, BREMPR.RHOZ[IM][IE], Must::Finite);
    }

    // Group 4: radiation length and the energy limits of the tables.
    read_group(5, "(' ECHO READ:$LGN(RLC,AE,AP,UE,UP(IM))')");
    MEDIA.RLC[IM] = GRP[1];
    THRESH.AE[IM] = GRP[2];
    THRESH.AP[IM] = GRP[3];
    THRESH.UE[IM] = GRP[4];
    THRESH.UP[IM] = GRP[5];
    check_value(IM, "THE RADIATION LENGTH RLC (CM)", MEDIA.RLC[IM], Must::RadLength);
    check_value(IM, "THE LOWEST PHOTON ENERGY AP (MEV)", THRESH.AP[IM], Must::Positive);
    check_value(IM, "THE LOWEST ELECTRON KINETIC ENERGY AE-RMASS (MEV)", double(THRESH.AE[IM]) - double(USEFUL.RMASS),
                Must::Positive);
    check_value(IM, "THE ELECTRON ENERGY RANGE UE-AE (MEV)", double(THRESH.UE[IM]) - double(THRESH.AE[IM]),
                Must::Positive);
    check_value(IM, "THE PHOTON ENERGY RANGE UP-AP (MEV)", double(THRESH.UP[IM]) - double(THRESH.AP[IM]),
                Must::Positive);
    THRESH.AEKIN[IM] = float(double(THRESH.AE[IM]) - double(USEFUL.RMASS));
    THRESH.THKNOC[IM] = float(2.0 * double(THRESH.AEKIN[IM]) + double(USEFUL.RMASS));

    // Group 5: the counts.
    int32_t MSGE = 0, MGE = 0, MSEKE = 0, MEKE = 0, MLEKE = 0, MCMFP = 0, MRANGE = 0, IRAYL = 0;
    fio::read(KDATA, INTFMT, MSGE, MGE, MSEKE, MEKE, MLEKE, MCMFP, MRANGE, IRAYL);
    fio::write(KECHO, "(' ECHO READ:$LGN(MSGE,MGE,MSEKE,MEKE,MLEKE,MCMFP,MRANGE(IM)),IRAYL')");
    fio::write(KECHO, INTFMT, MSGE, MGE, MSEKE, MEKE, MLEKE, MCMFP, MRANGE, IRAYL);
    if (MEKE < 0 || MEKE > MXEKE) count_stop(IM, "MEKE", MEKE, MXEKE);
    if (MGE < 0 || MGE > MXGE) count_stop(IM, "MGE", MGE, MXGE);
    if (IRAYL != 0 && IRAYL != 1) count_stop(IM, "IRAYL", IRAYL, 1);
    MEDIA.MSGE[IM] = MSGE;
    MEDIA.MGE[IM] = MGE;
    MEDIA.MSEKE[IM] = MSEKE;
    MEDIA.MEKE[IM] = MEKE;
    MEDIA.MLEKE[IM] = MLEKE;
    MEDIA.MCMFP[IM] = MCMFP;
    MEDIA.MRANGE[IM] = MRANGE;

    // Group 6: screening-function coefficients of the six sampling cases.
    read_group(36, "(' ECHO READ:($LGN(DL(I,IM)/1,2,3,4,5,6/),I=1,6)')");
    for (int32_t k = 1; k <= 36; ++k) check_value(IM, "A SCREENING COEFFICIENT DL OF BREMSSTRAHLUNG AND PAIR PRODUCTION", GRP[k], Must::Finite);
    for (int32_t I = 1; I <= 6; ++I) {
        const float *g = &GRP[6 * (I - 1)];
        BREMPR.DL1[IM][I] = g[1];
        BREMPR.DL2[IM][I] = g[2];
        BREMPR.DL3[IM][I] = g[3];
        BREMPR.DL4[IM][I] = g[4];
        BREMPR.DL5[IM][I] = g[5];
        BREMPR.DL6[IM][I] = g[6];
    }

    // Group 7: DELCM and the branch parameters of the two energy ranges.
    read_group(7, "(' ECHO READ:DELCM(IM),($LGN(ALPHI,BPAR, DELPOS(I,IM)),I=1,2)')");
    for (int32_t k = 1; k <= 7; ++k) check_value(IM, "DELCM, ALPHI, BPAR OR DELPOS OF BREMSSTRAHLUNG AND PAIR PRODUCTION", GRP[k], Must::Finite);
    BREMPR.DELCM[IM] = GRP[1];
    for (int32_t I = 1; I <= 2; ++I) {
        BREMPR.ALPHI[IM][I] = GRP[2 + 3 * (I - 1)];
        BREMPR.BPAR[IM][I] = GRP[3 + 3 * (I - 1)];
        BREMPR.DELPOS[IM][I] = GRP[4 + 3 * (I - 1)];
    }

    // Group 8: multiple-scattering constants.
    read_group(4, "(' ECHO READ:$LGN(XR0,TEFF0,BLCC,XCC(IM))')");
    ELECIN.XR0[IM] = GRP[1];
    ELECIN.TEFF0[IM] = GRP[2];
    ELECIN.BLCC[IM] = GRP[3];
    ELECIN.XCC[IM] = GRP[4];
    // The multiple-scattering constants of Moliere's theory, b_c and chi_c, are positive by
    // their definition (both grow with the density and Z(Z+1)).
    check_value(IM, "XR0 OF MULTIPLE SCATTERING", ELECIN.XR0[IM], Must::Finite);
    check_value(IM, "TEFF0 OF MULTIPLE SCATTERING", ELECIN.TEFF0[IM], Must::Finite);
    check_value(IM, "BLCC OF MULTIPLE SCATTERING", ELECIN.BLCC[IM], Must::Positive);
    check_value(IM, "XCC OF MULTIPLE SCATTERING", ELECIN.XCC[IM], Must::Positive);

    // Group 9: electron-table locator. The electron energies of a run lie between the
    // cut-off and the top of the table, ln(AE - RMASS) ... ln(UE - RMASS); the mid-step
    // stopping power is looked up a little lower, so half an interval below is covered too.
    read_group(2, "(' ECHO READ:$LGN(EKE(IM)/0,1/)')");
    ELECIN.EKE0[IM] = GRP[1];
    ELECIN.EKE1[IM] = GRP[2];
    locator_check(IM, "ELECTRON", "LN(AE-RMASS)-HALF AN INTERVAL ... LN(UE-RMASS)", ELECIN.EKE0[IM],
                  ELECIN.EKE1[IM], ::log(double(THRESH.AEKIN[IM])) - 0.5 / std::fabs(double(ELECIN.EKE1[IM])),
                  ::log(double(THRESH.UE[IM]) - double(USEFUL.RMASS)), MEKE);

    // Group 10: the sixteen electron and positron tables, interval by interval.
    read_group(16 * MEKE,
               "(' ECHO READ:($LGN(ESIG,PSIG,EDEDX,PDEDX,EBR1,PBR1,PBR2, TMXS(I,IM)/0,1/),I=1,NEKE)')");
    for (int32_t I = 1; I <= MEKE; ++I) {
        const float *g = &GRP[16 * (I - 1)];
        ELECIN.ESIG0[IM][I] = g[1];
        ELECIN.ESIG1[IM][I] = g[2];
        ELECIN.PSIG0[IM][I] = g[3];
        ELECIN.PSIG1[IM][I] = g[4];
        ELECIN.EDEDX0[IM][I] = g[5];
        ELECIN.EDEDX1[IM][I] = g[6];
        ELECIN.PDEDX0[IM][I] = g[7];
        ELECIN.PDEDX1[IM][I] = g[8];
        ELECIN.EBR10[IM][I] = g[9];
        ELECIN.EBR11[IM][I] = g[10];
        ELECIN.PBR10[IM][I] = g[11];
        ELECIN.PBR11[IM][I] = g[12];
        ELECIN.PBR20[IM][I] = g[13];
        ELECIN.PBR21[IM][I] = g[14];
        ELECIN.TMXS0[IM][I] = g[15];
        ELECIN.TMXS1[IM][I] = g[16];
    }
    {
        // Over the energies of a run, as the locator check above: cross sections at least 0,
        // stopping powers and step limits above 0, branching ratios from 0 to 1.
        const double XLO = ::log(double(THRESH.AEKIN[IM])) - 0.5 / std::fabs(double(ELECIN.EKE1[IM]));
        const double XHI = ::log(double(THRESH.UE[IM]) - double(USEFUL.RMASS));
        const double A0 = ELECIN.EKE0[IM], A1 = ELECIN.EKE1[IM];
        const char *X = "LN(E-RMASS)";
        check_table(IM, "ESIG (ELECTRON CROSS SECTION)", Must::NonNegative, ELECIN.ESIG0[IM], ELECIN.ESIG1[IM], MEKE, A0, A1, XLO, XHI, X);
        check_table(IM, "PSIG (POSITRON CROSS SECTION)", Must::NonNegative, ELECIN.PSIG0[IM], ELECIN.PSIG1[IM], MEKE, A0, A1, XLO, XHI, X);
        check_table(IM, "EDEDX (ELECTRON STOPPING POWER)", Must::Positive, ELECIN.EDEDX0[IM], ELECIN.EDEDX1[IM], MEKE, A0, A1, XLO, XHI, X);
        check_table(IM, "PDEDX (POSITRON STOPPING POWER)", Must::Positive, ELECIN.PDEDX0[IM], ELECIN.PDEDX1[IM], MEKE, A0, A1, XLO, XHI, X);
        check_table(IM, "EBR1 (ELECTRON BRANCHING RATIO)", Must::Fraction, ELECIN.EBR10[IM], ELECIN.EBR11[IM], MEKE, A0, A1, XLO, XHI, X);
        check_table(IM, "PBR1 (POSITRON BRANCHING RATIO)", Must::Fraction, ELECIN.PBR10[IM], ELECIN.PBR11[IM], MEKE, A0, A1, XLO, XHI, X);
        check_table(IM, "PBR2 (POSITRON BRANCHING RATIO)", Must::Fraction, ELECIN.PBR20[IM], ELECIN.PBR21[IM], MEKE, A0, A1, XLO, XHI, X);
        check_table(IM, "TMXS (ELECTRON STEP LIMIT)", Must::Positive, ELECIN.TMXS0[IM], ELECIN.TMXS1[IM], MEKE, A0, A1, XLO, XHI, X);
    }

    // Group 11: binding energy and photon-table locator, which must cover ln AP ... ln UP.
    read_group(3, "(' ECHO READ:EBINDA(IM),$LGN(GE(IM)/0,1/)')");
    PHOTIN.EBINDA[IM] = GRP[1];
    PHOTIN.GE0[IM] = GRP[2];
    PHOTIN.GE1[IM] = GRP[3];
    check_value(IM, "THE K-SHELL BINDING ENERGY EBINDA (MEV)", PHOTIN.EBINDA[IM], Must::NonNegative);
    locator_check(IM, "PHOTON", "LN(AP) ... LN(UP)", PHOTIN.GE0[IM], PHOTIN.GE1[IM],
                  ::log(double(THRESH.AP[IM])), ::log(double(THRESH.UP[IM])), MGE);

    // Group 12: photon mean free path and branching ratios.
    read_group(6 * MGE, "(' ECHO READ:($LGN(GMFP,GBR1,GBR2(I,IM)/0,1/),I=1,NGE)')");
    for (int32_t I = 1; I <= MGE; ++I) {
        const float *g = &GRP[6 * (I - 1)];
        PHOTIN.GMFP0[IM][I] = g[1];
        PHOTIN.GMFP1[IM][I] = g[2];
        PHOTIN.GBR10[IM][I] = g[3];
        PHOTIN.GBR11[IM][I] = g[4];
        PHOTIN.GBR20[IM][I] = g[5];
        PHOTIN.GBR21[IM][I] = g[6];
    }
    const double GXLO = ::log(double(THRESH.AP[IM])), GXHI = ::log(double(THRESH.UP[IM]));
    check_table(IM, "GMFP (PHOTON MEAN FREE PATH)", Must::NonNegative, PHOTIN.GMFP0[IM], PHOTIN.GMFP1[IM], MGE,
                PHOTIN.GE0[IM], PHOTIN.GE1[IM], GXLO, GXHI, "LN(E)");
    check_table(IM, "GBR1 (PHOTON BRANCHING RATIO)", Must::Fraction, PHOTIN.GBR10[IM], PHOTIN.GBR11[IM], MGE,
                PHOTIN.GE0[IM], PHOTIN.GE1[IM], GXLO, GXHI, "LN(E)");
    check_table(IM, "GBR2 (PHOTON BRANCHING RATIO)", Must::Fraction, PHOTIN.GBR20[IM], PHOTIN.GBR21[IM], MGE,
                PHOTIN.GE0[IM], PHOTIN.GE1[IM], GXLO, GXHI, "LN(E)");

    // Group 13: Rayleigh data.
    if (MEDIA.IRAYMD[IM] == 1 && IRAYL != 1) {
        fio::fatal("(' STOPPED IN HATCH: REQUESTED RAYLEIGH OPTION FOR MEDIUM',I3,/,"
                   "' BUT RAYLEIGH DATA NOT INCLUDED IN DATA CREATED BY KIRO.')",
                   IM);
    }
    if (IRAYL == 1) {
        int32_t NGR = 0;
        fio::read(KDATA, INTFMT, NGR);
        fio::write(KECHO, "(' ECHO READ:NGR(IM)')");
        fio::write(KECHO, INTFMT, NGR);
        if (NGR < 0 || NGR > MXRNE) count_stop(IM, "NGR", NGR, MXRNE);
        PHOTIN.NGR[IM] = NGR;
        read_group(2, "(' ECHO READ:$LGN(RCO(IM)/0,1/)')");
        PHOTIN.RCO0[IM] = GRP[1];
        PHOTIN.RCO1[IM] = GRP[2];
        // The table is read with a uniform number, 0 and 1 included.
        locator_check(IM, "RAYLEIGH", "0 ... 1", PHOTIN.RCO0[IM], PHOTIN.RCO1[IM], 0.0, 1.0, NGR);
        read_group(2 * NGR, "(' ECHO READ:($LGN(RSCT(I,IM)/0,1/),I=1,NGRIM)')");
        for (int32_t I = 1; I <= NGR; ++I) {
            PHOTIN.RSCT0[IM][I] = GRP[2 * I - 1];
            PHOTIN.RSCT1[IM][I] = GRP[2 * I];
        }
        // A negative value is rejected by the sampler (a cosine above 1) and drawn again; a
        // table below 0 in a whole interval would make it draw for ever. The fit may start a
        // rounding below 0 at the random number 0.
        check_table(IM, "RSCT (RAYLEIGH MOMENTUM TRANSFER)", Must::NonNegative, PHOTIN.RSCT0[IM], PHOTIN.RSCT1[IM],
                    NGR, PHOTIN.RCO0[IM], PHOTIN.RCO1[IM], 0.0, 1.0, "THE RANDOM NUMBER", 1.0E-5);
        read_group(2 * MGE, "(' ECHO READ:($LGN(COHE(I,IM)/0,1/),I=1,NGE)')");
        for (int32_t I = 1; I <= MGE; ++I) {
            PHOTIN.COHE0[IM][I] = GRP[2 * I - 1];
            PHOTIN.COHE1[IM][I] = GRP[2 * I];
        }
        check_table(IM, "COHE (SHARE WITHOUT RAYLEIGH SCATTERING)", Must::Fraction, PHOTIN.COHE0[IM],
                    PHOTIN.COHE1[IM], MGE, PHOTIN.GE0[IM], PHOTIN.GE1[IM], GXLO, GXHI, "LN(E)");
        if (MEDIA.IRAYMD[IM] != 1) {
            fio::write(6, "(' RAYLEIGH DATA AVAILABLE FOR MEDIUM',I3,' BUT OPTION NOT REQUESTED.',/)", IM);
        }
    }
    fio::set_context(nullptr);
}

} // namespace

void HATCH() {
    const int32_t NMED = MEDIA.NMED;
    if (NMED < 1 || NMED > MXMED) {
        fio::fatal("(' STOPPED IN HATCH: NMED=',I6,' IS OUTSIDE THE ALLOWED RANGE 1 TO',I3,'.')", NMED,
                   MXMED);
    }

    if (I1ST != 0) {
        // 1. Generator seed.
        I1ST = 0;
        if (RANDOM.IXX == 0) RANDOM.IXX = 987654321;
        // 2. Step-size limits: unset limits are unlimited.
        if (USERSC.SMAXG <= 0.0f) USERSC.SMAXG = 1.0E10f;
        for (int32_t I = 1; I <= MXREG; ++I)
            if (USERSC.SMAXR[I] <= 0.0f) USERSC.SMAXR[I] = USERSC.SMAXG;
        // 3., 4. Tag of the incident particles, double-precision constants.
        STACK.ITAGI = 0;
        USEFUL.DRMASS = double(USEFUL.RMASS);
        USEFUL.DRMAS2 = double(USEFUL.RMASS) + double(USEFUL.RMASS);
        USEFUL.DZERO = 0.0;
        // 5., 6. Sine table and powers of one half.
        SINTAB();
    }

    // 7. Rayleigh requests from the region switches.
    for (int32_t J = 1; J <= NMED; ++J) {
        for (int32_t I = 1; I <= MXREG; ++I) {
            if (MISC.IRAYRG[I] == 1 && MISC.MEDREG[I] == J) {
                MEDIA.IRAYMD[J] = 1;
                break;
            }
        }
    }

    // 8. From the top of the data file.
    fio::rewind(MISC.KDATA);
    int32_t NM = 0;
    for (int32_t IM = 1; IM <= NMED; ++IM) {
        LOK[IM] = 0;
        if (MEDIA.IRAYMD[IM] == 1) fio::write(6, "(' RAYLEIGH OPTION REQUESTED FOR MEDIUM NUMBER',I3,/)", IM);
    }

    // 9.-14. One pass over the file: every label line naming a requested medium not yet
    // loaded starts its section.
    while (NM < NMED) {
        if (fio::read_status(MISC.KDATA, "(72A1)", fio::chars(&MBUF[1], 72)) < 0) goto end_of_file;
        bool label = true;
        for (int32_t k = 1; k <= LMDL; ++k)
            if (MBUF[k] != MDLABL[k - 1]) label = false;
        if (!label) continue;
        for (int32_t IM = 1; IM <= NMED; ++IM) {
            bool match = true;
            for (int32_t k = 1; k <= LMDN; ++k)
                if (MBUF[LMDL + k] != MEDIAC.MEDNAM[IM][k]) match = false;
            if (!match) continue;
            if (LOK[IM] == 0) {
                LOK[IM] = 1;
                ++NM;
                fio::write(MISC.KECHO, "(' DATA FOR MEDIUM #',I3,', WHICH IS:',72A1)", IM,
                           fio::chars(&MBUF[1], 72));
                read_section(IM);
            }
            break; // the first medium of that name decides; a later section is passed over
        }
    }

    {
        // 15. Length unit. A positive length in cm, or -N: the radiation length of medium N
        // of the run (N limited to 1 ... MXMED). Any other value would make every length
        // table infinite or negative, so the run stops before the conversion.
        const float DUNITR = MISC.DUNIT;
        if (MISC.DUNIT < 0.0f) {
            int32_t ID = -MISC.DUNIT >= float(MXMED) ? MXMED : static_cast<int32_t>(-MISC.DUNIT);
            if (ID < 1) ID = 1;
            if (ID > NMED) {
                fio::fatal("(' STOPPED IN HATCH: DUNIT=',1P,E14.5,' ASKS FOR THE RADIATION LENGTH OF "
                           "MEDIUM',I3,',',/,"
                           "' BUT ONLY',I3,' MEDIA ARE LOADED.')",
                           DUNITR, ID, NMED);
            }
            MISC.DUNIT = MEDIA.RLC[ID];
        }
        if (!(MISC.DUNIT > 0.0f) || !std::isfinite(MISC.DUNIT)) {
            fio::fatal("(' STOPPED IN HATCH: DUNIT=',1P,E14.5,' IS NOT A LENGTH UNIT:',/,"
                       "' GIVE A POSITIVE LENGTH IN CM, OR -N FOR THE RADIATION LENGTH OF MEDIUM N.')",
                       DUNITR);
        }
        if (MISC.DUNIT != 1.0f) {
            fio::write(6, "(' DUNIT REQUESTED&USED ARE:',1P,E14.5,E14.5,'(CM.)')", DUNITR, MISC.DUNIT);
        }
    }

    // 16. Radiation lengths to the run's unit.
    for (int32_t IM = 1; IM <= NMED; ++IM) {
        const float DFACT = float(double(MEDIA.RLC[IM]) / double(MISC.DUNIT));
        const float DFACTI = float(1.0 / double(DFACT));
        auto mul = [](float &v, float f) { v = float(double(v) * double(f)); };
        for (int32_t I = 1; I <= MEDIA.MEKE[IM]; ++I) {
            mul(ELECIN.ESIG0[IM][I], DFACTI);
            mul(ELECIN.ESIG1[IM][I], DFACTI);
            mul(ELECIN.PSIG0[IM][I], DFACTI);
            mul(ELECIN.PSIG1[IM][I], DFACTI);
            mul(ELECIN.EDEDX0[IM][I], DFACTI);
            mul(ELECIN.EDEDX1[IM][I], DFACTI);
            mul(ELECIN.PDEDX0[IM][I], DFACTI);
            mul(ELECIN.PDEDX1[IM][I], DFACTI);
            mul(ELECIN.TMXS0[IM][I], DFACT);
            mul(ELECIN.TMXS1[IM][I], DFACT);
        }
        mul(ELECIN.TEFF0[IM], DFACT);
        mul(ELECIN.BLCC[IM], DFACTI);
        ELECIN.XCC[IM] = float(double(ELECIN.XCC[IM]) * ::sqrt(double(DFACTI)));
        MEDIA.RLCUSR[IM] = float(double(MEDIA.RLC[IM]) / double(MISC.DUNIT));
        for (int32_t I = 1; I <= MEDIA.MGE[IM]; ++I) {
            mul(PHOTIN.GMFP0[IM][I], DFACT);
            mul(PHOTIN.GMFP1[IM][I], DFACT);
        }
    }

    // 17. The vacuum step follows the unit.
    BOUNDS.VACSTP = float(double(BOUNDS.VACSTP) * double(DUNITO) / double(MISC.DUNIT));
    DUNITO = MISC.DUNIT;

    // 18. Region cut-offs at least the lowest energies of the data; unset densities nominal.
    for (int32_t JR = 1; JR <= MXREG; ++JR) {
        const int32_t MD = MISC.MEDREG[JR];
        if (MD < 1 || MD > NMED) continue;
        if (BOUNDS.ECUT[JR] < THRESH.AE[MD]) BOUNDS.ECUT[JR] = THRESH.AE[MD];
        if (BOUNDS.PCUT[JR] < THRESH.AP[MD]) BOUNDS.PCUT[JR] = THRESH.AP[MD];
        if (MISC.RHOREG[JR] == 0.0f) MISC.RHOREG[JR] = MEDIA.RHO[MD];
    }

    // 19. Screening factor of the sampled angles: 8.116224E-05 (sum pZ Z(Z+1) / sum pZ)^(1/3).
    if (BREMPR.IBRFLG == 1 || BREMPR.IPRFLG > 0) {
        for (int32_t IM = 1; IM <= NMED; ++IM) {
            float S1 = 0.0f, PZNORM = 0.0f;
            for (int32_t IE = 1; IE <= BREMPR.NE[IM]; ++IE) {
                const double Z = BREMPR.ZELEM[IM][IE];
                S1 = float(double(S1) + double(BREMPR.PZ[IM][IE]) * Z * (Z + 1.0));
                PZNORM = float(double(PZNORM) + double(BREMPR.PZ[IM][IE]));
            }
            BREMPR.ZPARM[IM] =
                float(double(8.116224E-05f) * ::pow(double(S1) / double(PZNORM), double(1.0f / 3.0f)));
        }
    }

    // The atomic tables of a bound-electron Compton model (none for the free electron).
    COMSET();

    // 20. Success.
    if (NMED == 1) {
        fio::write(6, "(' VOR SUCCESSFULLY ''HATCHED'' FOR ONE MEDIUM.')");
    } else {
        fio::write(6, "(' VOR SUCCESSFULLY ''HATCHED'' FOR ',I5,' MEDIA.')", NMED);
    }
    return;

end_of_file:
    // Failure: the names not found, each between apostrophes, then the end of the run.
    fio::write(6,
               "(' END OF FILE ON UNIT ',I2,/,/,' PROGRAM STOPPED IN HATCH BECAUSE THE',/,"
               "' FOLLOWING NAMES WERE NOT RECOGNIZED:',/)",
               MISC.KDATA);
    fio::write(0,
               "(' END OF FILE ON UNIT ',I2,/,/,' PROGRAM STOPPED IN HATCH BECAUSE THE',/,"
               "' FOLLOWING NAMES WERE NOT RECOGNIZED:',/)",
               MISC.KDATA);
    for (int32_t IM = 1; IM <= NMED; ++IM) {
        if (LOK[IM] != 1) {
            fio::write(6, "(40X,'''',24A1,'''')", fio::chars(&MEDIAC.MEDNAM[IM][1], LMDN));
            fio::write(0, "(40X,'''',24A1,'''')", fio::chars(&MEDIAC.MEDNAM[IM][1], LMDN));
        }
    }
    {
        // What the user can do about it, after the record of the names.
        char why[300];
        std::snprintf(why, sizeof why,
                      "THE DATA FILE %s ENDS WITHOUT THE MEDIA NAMED ABOVE: EACH MEDIUM STARTS WITH A LINE ' MEDIUM=' "
                      "AND ITS NAME IN COLUMNS 9 TO 32, AS KIRO WRITES IT.",
                      fio::file_name(MISC.KDATA));
        fio::write(6, "(1X,A)", fio::text(why, int(std::strlen(why))));
        fio::write(0, "(1X,A)", fio::text(why, int(std::strlen(why))));
    }
    fio::stop(1);
}
