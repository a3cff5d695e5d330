// Set-up steps shared by slabdet and cyldet: built-in media, run-parameter checks, K-edge
// marking, the set-up listings, the fluorescence set-up call and the source-energy check.
#include "driver/runsetup.h"

#include "driver/history.h"
#include "io/fio.h"
#include "kernel.h"
#include "driver/progblocks.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

const char* PRGNAM = "SLABDET";

namespace {

// MEDARR: the twelve built-in media; the medium index is the position in this list.
const char* const MEDARR[12] = {"NAI", "SI", "GE", "POLYPROPYLENE", "AIR", "H2O",
                                "AL",  "PB", "CU", "FE",            "CZT", "CDTE"};
constexpr int32_t NMEDIA = 12;

// The truncation toward zero of a run parameter, when it fits in [lo, hi]; false otherwise
// (the comparison is made on the double, so a huge value never reaches the conversion).
bool trunc_in(double v, int32_t lo, int32_t hi) { return v > lo - 1.0 && v < hi + 1.0; }

} // namespace

void OPENFL(const char* PROG, const char* NAME, const char* PARFIL) {
    fio::set_program(PROG);
    PRGNAM = NAME;
    fio::open(6, "vaskjob.out", fio::Status::Replace);
    fio::open(8, "vaskjob.dummy", fio::Status::Replace);
    fio::open(12, "vaskjob.xse", fio::Status::Old);
    fio::open(15, PARFIL, fio::Status::Old);
    fio::open(10, "vordata.out", fio::Status::Replace);
}

void MEDSET() {
    MEDIA.NMED = NMEDIA;
    for (int32_t m = 1; m <= NMEDIA; ++m) {
        std::memset(&MEDIAC.MEDNAM[m][1], ' ', 24);
        std::memcpy(&MEDIAC.MEDNAM[m][1], MEDARR[m - 1], std::strlen(MEDARR[m - 1]));
    }
}

void PARBAD(int32_t IPOS, const char* NAME, double VALUE, const char* ALLOWED) {
    char msg[400];
    std::snprintf(msg, sizeof msg, "STOPPED IN %s: RUN PARAMETER %d (%s) IS %.15g; ALLOWED: %s", PRGNAM, IPOS, NAME,
                  VALUE, ALLOWED);
    fio::fatal("(1X,A)", fio::text(msg, static_cast<int>(std::strlen(msg))));
}

void MEDCHK(const double* PARAM, int32_t IPOS, int32_t IREG) {
    if (!trunc_in(PARAM[IPOS], 0, NMEDIA)) {
        char name[40];
        std::snprintf(name, sizeof name, "MEDIUM OF REGION %d", IREG);
        PARBAD(IPOS, name, PARAM[IPOS], "A MEDIUM INDEX FROM 0 (VACUUM) TO 12");
    }
}

void DIMCHK(const double* PARAM, int32_t IPOS, const char* NAME) {
    if (!(PARAM[IPOS] >= 0.0)) PARBAD(IPOS, NAME, PARAM[IPOS], "A LENGTH OF AT LEAST 0 CM");
}

void IRICHK(const double* PARAM, int32_t IPOS, int32_t IRLO, int32_t IRHI) {
    if (!trunc_in(PARAM[IPOS], IRLO, IRHI)) {
        char allowed[160];
        std::snprintf(allowed, sizeof allowed, "A REGION OF THE GEOMETRY, %d TO %d", IRLO, IRHI);
        PARBAD(IPOS, "IRI", PARAM[IPOS], allowed);
    }
}

void PARCHK(const double* PARAM) {
    const float EI = static_cast<float>(PARAM[1]);
    if (!(EI > 0.0f && std::isfinite(EI))) PARBAD(1, "EI", PARAM[1], "A TOTAL ENERGY ABOVE 0 MEV");
    if (!(PARAM[2] >= 50.0 && PARAM[2] < 2147483648.0))
        PARBAD(2, "NCASE", PARAM[2], "FROM 50 TO 2147483647 HISTORIES");
    const float DELTAE = static_cast<float>(PARAM[3]);
    if (!(DELTAE > 0.0f && std::isfinite(DELTAE))) PARBAD(3, "DELTAE", PARAM[3], "A BIN WIDTH ABOVE 0 MEV");
    const double DETMED = PARAM[6];
    if (!(DETMED >= 1.0 && DETMED <= 12.0 && DETMED == std::floor(DETMED)))
        PARBAD(6, "DETMED", PARAM[6], "A MEDIUM INDEX, ONE OF THE INTEGERS 1 TO 12");
    // An upper bound as well: a width so large that the Gaussian's sigma squared overflows
    // would make every broadening trial fail, and the run would never end.
    if (!(PARAM[7] >= 0.0 && PARAM[7] <= 1.0E6))
        PARBAD(7, "RESOL", PARAM[7], "A RELATIVE WIDTH FROM 0 TO 1000000 PERCENT");
    if (!trunc_in(PARAM[8], -1, 2)) PARBAD(8, "IQI", PARAM[8], "ONE OF -1 (ELECTRON), 0 (PHOTON), 1 (POSITRON), 2 (PI-ZERO)");
    // An electron or positron needs a kinetic energy: its total energy must exceed m.
    const int32_t IQI = static_cast<int32_t>(PARAM[8]);
    if ((IQI == -1 || IQI == 1) && !(double(EI) > double(USEFUL.RMASS)))
        PARBAD(1, "EI", PARAM[1], "A TOTAL ENERGY ABOVE THE REST ENERGY 0.5110034 MEV FOR AN ELECTRON OR POSITRON");
    for (int32_t p = 22; p <= 61; ++p) MEDCHK(PARAM, p, p - 20);
}

void KMARK(int32_t NREG) {
    for (int32_t r = 2; r <= NREG - 1; ++r) {
        if (static_cast<float>(MISC.MEDREG[r]) == TOTALS.DETMED) {
            // K-shell fluorescence element by detector medium: NaI iodine (Z = 53), Si
            // silicon (14), Ge germanium (32), polypropylene carbon (6).
            if (TOTALS.DETMED == 1.0f) EDGE.KEDGEZ[r] = 53;
            if (TOTALS.DETMED == 2.0f) EDGE.KEDGEZ[r] = 14;
            if (TOTALS.DETMED == 3.0f) EDGE.KEDGEZ[r] = 32;
            if (TOTALS.DETMED == 4.0f) EDGE.KEDGEZ[r] = 6;
        }
    }
}

void MEDLST(int32_t NREG) {
    fio::write(6, "('1QUANTITIES ASSOCIATED WITH EACH MEDIA:',/,/)");
    for (int32_t j = 1; j <= MEDIA.NMED; ++j) {
        fio::write(6, "(/,1X,24A1)", fio::chars(&MEDIAC.MEDNAM[j][1], 24));
        fio::write(6, "(5X,' RHO=',G15.7,' G/CM**3     RLC=',G15.7,' CM')", MEDIA.RHO[j], MEDIA.RLC[j]);
        fio::write(6, "(5X,' AE=',G15.7,' MEV    UE=',G15.7,' MEV')", THRESH.AE[j], THRESH.UE[j]);
        fio::write(6, "(5X,' AP=',G15.7,' MEV    UP=',G15.7,' MEV')", THRESH.AP[j], THRESH.UP[j]);
    }
    fio::write(6, "(/,' INFORMATION OF MEDIUM AND CUT-OFFFOR EACH REGION',/,/)");
    for (int32_t r = 1; r <= NREG; ++r) {
        const int32_t m = MISC.MEDREG[r];
        if (m == 0) {
            fio::write(6, "(' MEDIUM(',I3,')=VACUUM',18X,'ECUT=',G10.5,' MEV, PCUT=',G10.5,' MEV')", r,
                       BOUNDS.ECUT[r], BOUNDS.PCUT[r]);
        } else {
            fio::write(6, "(' MEDIUM(',I3,')=',24A1,'ECUT=',G10.5,' MEV, PCUT=',G10.5,' MEV')", r,
                       fio::chars(&MEDIAC.MEDNAM[m][1], 24), BOUNDS.ECUT[r], BOUNDS.PCUT[r]);
        }
    }
}

void EDGCHK(int32_t NREG) {
    for (int32_t r = 1; r <= NREG; ++r) {
        if (EDGE.KEDGEZ[r] != 0) {
            EDGSET(NREG);
            return;
        }
    }
}

void ECOVER(int32_t NREG) {
    // The tables are looked up without a bounds test, so every energy a history can reach
    // must lie inside the data of each medium in use. With m the electron rest energy:
    // a photon of EI makes electrons of up to EI + m total (Compton, photo-electrons);
    // an electron of EI total makes photons of up to EI - m (bremsstrahlung); a positron of
    // EI total makes photons of up to EI + m (annihilation in flight), whose Compton and
    // photo-electrons reach up to EI + 2m total.
    const double m = USEFUL.RMASS;
    const double EI = RUNDAT.EI;
    for (int32_t r = 1; r <= NREG; ++r) {
        const int32_t med = MISC.MEDREG[r];
        if (med <= 0) continue;
        const double UP = THRESH.UP[med], UE = THRESH.UE[med];
        bool ok;
        double EMAX; // the largest source energy the medium's data cover, for the message
        if (RUNDAT.IQI == -1) {
            ok = EI <= UE && EI - m <= UP;
            EMAX = std::fmin(UE, UP + m);
        } else if (RUNDAT.IQI == 1) {
            ok = EI <= UE && EI + m <= UP && EI + 2 * m <= UE;
            EMAX = std::fmin(UE - 2 * m, UP - m);
        } else { // photons, and the two photons of a neutral pion
            ok = EI <= UP && EI + m <= UE;
            EMAX = std::fmin(UP, UE - m);
        }
        if (!ok) {
            char allowed[200];
            char name[25];
            std::memcpy(name, &MEDIAC.MEDNAM[med][1], 24);
            name[24] = '\0';
            for (int k = 23; k >= 0 && name[k] == ' '; --k) name[k] = '\0';
            std::snprintf(allowed, sizeof allowed,
                          "AT MOST %.7g MEV, WHAT THE DATA OF MEDIUM %d (%s, REGION %d) COVER FOR THIS PARTICLE", EMAX,
                          med, name, r);
            PARBAD(1, "EI", EI, allowed);
        }
    }
}
