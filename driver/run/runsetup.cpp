// Set-up steps shared by slabdet and cyldet: built-in media, run-parameter checks, K-edge
// marking, the set-up listings, the fluorescence set-up call and the source-energy check.
#include "driver/run/runsetup.h"
#include "driver/blocks/runopt.h"
#include "driver/parallel/mpirun.h"
#include "driver/run/outguard.h"
#include "driver/source/source.h"

#include "data/compin.h"
#include "driver/history.h"
#include "driver/run/medlib.h"
#include "samplers/fluor.h"
#include "driver/run/resjson.h"
#include "io/fio.h"
#include "kernel.h"
#include "driver/blocks/progblocks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

std::string PARPTH;
std::string PARKEY[MXPARM + 1];

// MEDARR: the twelve built-in media; the medium index is the position in this list.
const char* const MEDARR[NBUILT] = {"NAI", "SI", "GE", "POLYPROPYLENE", "AIR", "H2O",
                                    "AL",  "PB", "CU", "FE",            "CZT", "CDTE"};

namespace {

// Whether the truncation toward zero of a run parameter lies in [lo, hi] (truncated and
// compared in double, so a huge value never reaches an integer conversion; 0.5 truncates to
// 0, which is not a region 1 or above).
bool trunc_in(double v, int32_t lo, int32_t hi) {
    const double t = std::trunc(v);
    return t >= lo && t <= hi;
}

} // namespace

void OPENFL(const char* PROG, const char* NAME, const char* PARFIL) {
    fio::set_program(PROG);
    PRGNAM = NAME;
    const char* data = RUNOPT.DATA.empty() ? "vaskjob.xse" : RUNOPT.DATA.c_str();
    const char* par = PARPTH.empty() ? PARFIL : PARPTH.c_str();
    if (MPIRNK() > 0) {
        // Another rank of an MPI run: its outputs are rank 0's to write; its inputs are
        // copies in its own temporary folder, removed as soon as they are open.
        for (int unit : {6, 8, 10}) fio::open(unit, "/dev/null", fio::Status::Unknown);
        fio::open(12, data, fio::Status::Old);
        fio::open(15, par, fio::Status::Old);
        MPIDRP();
        RESCLR();
        return;
    }
    // Before anything is opened for writing: the folder is this run's, and no input is an
    // output; the results files of an earlier run are removed with the other outputs.
    OUTLCK(PROG);
    SAMCHK(PROG,
           {{data, RUNOPT.DATA.empty() ? std::string("the data file vaskjob.xse") : "the data file (--data " + RUNOPT.DATA + ")"},
            {par, PARPTH.empty() ? std::string("the run parameter file ") + PARFIL
                                 : "the run parameter file " + PARPTH + " written from the run description"}},
           {});
    for (const char* n : {"results.json", "spectrum.csv"}) std::remove(OUTPTH(n).c_str());
    fio::open(6, OUTPTH("vaskjob.out").c_str(), fio::Status::Replace);
    fio::open(8, OUTPTH("vaskjob.dummy").c_str(), fio::Status::Replace);
    fio::open(12, data, fio::Status::Old);
    fio::open(15, par, fio::Status::Old);
    fio::open(10, OUTPTH("vordata.out").c_str(), fio::Status::Replace);
    RESCLR();
}

void PAROVR(double* PARAM) {
    if (!RUNOPT.HISTSET) return;
    PARAM[2] = static_cast<double>(RUNOPT.HISTORIES);
    PARKEY[2] = "OPTION --histories";
}

void MEDSET() {
    // the names of --media, or the built-in list
    const bool named = !RUNOPT.MEDIA.empty();
    MEDIA.NMED = named ? static_cast<int32_t>(RUNOPT.MEDIA.size()) : NBUILT;
    for (int32_t m = 1; m <= MEDIA.NMED; ++m) {
        const char* name = named ? RUNOPT.MEDIA[m - 1].c_str() : MEDARR[m - 1];
        std::memset(&MEDIAC.MEDNAM[m][1], ' ', 24);
        std::memcpy(&MEDIAC.MEDNAM[m][1], name, std::strlen(name));
    }
}

void PARBAD(int32_t IPOS, const char* NAME, double VALUE, const char* ALLOWED) {
    char msg[600];
    // A value that came from the run description or an option is named by its key.
    if (IPOS >= 1 && IPOS <= MXPARM && !PARKEY[IPOS].empty())
        std::snprintf(msg, sizeof msg, "STOPPED IN %s: %s (%s) IS %.15g; ALLOWED: %s", PRGNAM, PARKEY[IPOS].c_str(),
                      NAME, VALUE, ALLOWED);
    else
        std::snprintf(msg, sizeof msg, "STOPPED IN %s: RUN PARAMETER %d (%s) IS %.15g; ALLOWED: %s", PRGNAM, IPOS,
                      NAME, VALUE, ALLOWED);
    fio::fatal("(1X,A)", fio::text(msg, static_cast<int>(std::strlen(msg))));
}

void MEDCHK(const double* PARAM, int32_t IPOS, int32_t IREG) {
    if (!trunc_in(PARAM[IPOS], 0, MEDIA.NMED)) {
        char name[40], allowed[60];
        std::snprintf(name, sizeof name, "MEDIUM OF REGION %d", IREG);
        std::snprintf(allowed, sizeof allowed, "A MEDIUM INDEX FROM 0 (VACUUM) TO %d", MEDIA.NMED);
        PARBAD(IPOS, name, PARAM[IPOS], allowed);
    }
}

void DIMCHK(const double* PARAM, int32_t IPOS, const char* NAME) {
    if (!(PARAM[IPOS] >= 0.0)) PARBAD(IPOS, NAME, PARAM[IPOS], "A LENGTH OF AT LEAST 0 CM");
}

void IRICHK(const double* PARAM, int32_t IPOS, int32_t IRLO, int32_t IRHI, int32_t ICLO, int32_t ICHI,
            const char* OUTSID) {
    if (!trunc_in(PARAM[IPOS], IRLO, IRHI)) {
        char allowed[160];
        std::snprintf(allowed, sizeof allowed, "A REGION OF THE GEOMETRY, %d TO %d", IRLO, IRHI);
        PARBAD(IPOS, "IRI", PARAM[IPOS], allowed);
    }
    // A start outside the cells is discarded at the first step: the run would end normally
    // with nothing scored. Refused instead, unless the histories start elsewhere (an external
    // point source or a broad beam starts each particle where it enters the detector).
    if (!SRCEXT() && !trunc_in(PARAM[IPOS], ICLO, ICHI)) {
        char allowed[300];
        std::snprintf(allowed, sizeof allowed,
                      "A CELL OF THE DETECTOR, %d TO %d (REGIONS %s LIE OUTSIDE IT AND DISCARD EVERY PARTICLE AT "
                      "ITS FIRST STEP: NOTHING WOULD BE SCORED)",
                      ICLO, ICHI, OUTSID);
        PARBAD(IPOS, "IRI", PARAM[IPOS], allowed);
    }
}

void CELCHK(const double* PARAM, const Cellpar& TABLE) {
    PARCHK(PARAM);
    for (const auto& [pos, name] : TABLE.DIMS) DIMCHK(PARAM, pos, name);
    IRICHK(PARAM, TABLE.IRIPOS, 1, TABLE.IRHI, 2, TABLE.ICHI, TABLE.OUTSID);
    if (TABLE.MEDLO > 0)
        for (int32_t p = TABLE.MEDLO; p <= TABLE.MEDHI; ++p) MEDCHK(PARAM, p, p - 25);
}

void RUNWRN() {
    // The spectrum ends at 10000 DELTAE: a full deposit of the energy a history brings in
    // (AVKE: the kinetic energy, and for positrons the annihilation energy) beyond it falls
    // outside every bin, and the peak is missing from the spectrum.
    const double EEND = NBINS * double(TOTALS.DELTAE);
    if (EEND < RUNDAT.AVKE) {
        char msg[400];
        std::snprintf(msg, sizeof msg,
                      "WARNING IN %s: THE %d BINS OF %.6G MEV END AT %.6G MEV, BELOW THE %.6G MEV A HISTORY CAN "
                      "DEPOSIT: THE FULL-ENERGY PEAK LIES OUTSIDE THE SPECTRUM (A BIN WIDTH DELTAE OF AT LEAST %.4G "
                      "MEV KEEPS IT IN)",
                      PRGNAM, NBINS, double(TOTALS.DELTAE), EEND, RUNDAT.AVKE, RUNDAT.AVKE / NBINS * 1.001);
        WARNIN(msg);
    }
}

void WARNIN(const char* MSG) {
    fio::write(6, "(1X,A)", fio::text(MSG, static_cast<int>(std::strlen(MSG))));
    std::fprintf(stderr, " %s\n", MSG);
}

void PARCHK(const double* PARAM, bool CELLS) {
    const float EI = static_cast<float>(PARAM[1]);
    if (!(EI > 0.0f && std::isfinite(EI))) PARBAD(1, "EI", PARAM[1], "A TOTAL ENERGY ABOVE 0 MEV");
    if (!(PARAM[2] >= 50.0 && PARAM[2] < 2147483648.0))
        PARBAD(2, "NCASE", PARAM[2], "FROM 50 TO 2147483647 HISTORIES");
    const float DELTAE = static_cast<float>(PARAM[3]);
    if (!(DELTAE > 0.0f && std::isfinite(DELTAE))) PARBAD(3, "DELTAE", PARAM[3], "A BIN WIDTH ABOVE 0 MEV");
    const double DETMED = PARAM[6];
    if (CELLS && !(DETMED >= 1.0 && DETMED <= MEDIA.NMED && DETMED == std::floor(DETMED))) {
        char allowed[60];
        std::snprintf(allowed, sizeof allowed, "A MEDIUM INDEX, ONE OF THE INTEGERS 1 TO %d", MEDIA.NMED);
        PARBAD(6, "DETMED", PARAM[6], allowed);
    }
    // An upper bound as well: a width so large that the Gaussian's sigma squared overflows
    // would make every broadening trial fail, and the run would never end.
    if (!(PARAM[7] >= 0.0 && PARAM[7] <= 1.0E6))
        PARBAD(7, "RESOL", PARAM[7], "A RELATIVE WIDTH FROM 0 TO 1000000 PERCENT");
    if (!trunc_in(PARAM[8], -1, 2)) PARBAD(8, "IQI", PARAM[8], "ONE OF -1 (ELECTRON), 0 (PHOTON), 1 (POSITRON), 2 (PI-ZERO)");
    // An electron or positron needs a kinetic energy: its total energy must exceed m.
    const int32_t IQI = static_cast<int32_t>(PARAM[8]);
    if ((IQI == -1 || IQI == 1) && !(double(EI) > double(USEFUL.RMASS)))
        PARBAD(1, "EI", PARAM[1], "A TOTAL ENERGY ABOVE THE REST ENERGY 0.5110034 MEV FOR AN ELECTRON OR POSITRON");
    if (CELLS)
        for (int32_t p = 22; p <= 61; ++p) MEDCHK(PARAM, p, p - 20);
}

void STRCHK(Locate WHERE) {
    // A start point beyond single precision (ZI = 1E308) would give NaN positions.
    const float P[3] = {RUNDAT.XI, RUNDAT.YI, RUNDAT.ZI};
    static const char *const NAME[3] = {"XI", "YI", "ZI"};
    for (int k = 0; k < 3; ++k)
        if (!std::isfinite(P[k])) PARBAD(62 + k, NAME[k], P[k], "A FINITE COORDINATE IN CM, WITHIN SINGLE PRECISION");
    // A point outside IRI would run in a region whose planes it is not between: the photon
    // loop never reaches a boundary (x = 1E20), or the run scores nothing.
    if (SRCEXT()) return; // the histories do not start at the start point
    const int32_t IRI = RUNDAT.IRI;
    const int32_t FOUND = WHERE(RUNDAT.XI, RUNDAT.YI, RUNDAT.ZI, IRI);
    if (FOUND != IRI) {
        char msg[400];
        std::snprintf(msg, sizeof msg,
                      "STOPPED IN %s: THE START POINT (XI, YI, ZI) = (%.7g, %.7g, %.7g) CM (RUN PARAMETERS 62 TO 64) "
                      "LIES IN REGION %d, NOT IN IRI = %d (RUN PARAMETER 65)",
                      PRGNAM, double(RUNDAT.XI), double(RUNDAT.YI), double(RUNDAT.ZI), FOUND, IRI);
        fio::fatal("(1X,A)", fio::text(msg, static_cast<int>(std::strlen(msg))));
    }
}

void KMARK(int32_t NREG) {
    // media named with --media: marked from their composition once HATCH has loaded it (KCOMP)
    if (!RUNOPT.MEDIA.empty()) return;
    if (TOTALS.DETMED == 0.0f) {
        // Detectors named as volumes (DETREG): every detector region by its own medium, with
        // the same elements as below.
        static const int32_t KZ[5] = {0, 53, 14, 32, 6};
        for (int32_t r = 1; r <= NREG; ++r)
            if (TOTALS.DETREG[r] && MISC.MEDREG[r] >= 1 && MISC.MEDREG[r] <= 4) EDGE.KEDGEZ[r] = KZ[MISC.MEDREG[r]];
        return;
    }
    for (int32_t r = 2; r <= NREG - 1; ++r) {
        if (INDET(MISC.MEDREG[r])) {
            // K-shell fluorescence element by detector medium: NaI iodine (Z = 53), Si
            // silicon (14), Ge germanium (32), polypropylene carbon (6).
            if (TOTALS.DETMED == 1.0f) EDGE.KEDGEZ[r] = 53;
            if (TOTALS.DETMED == 2.0f) EDGE.KEDGEZ[r] = 14;
            if (TOTALS.DETMED == 3.0f) EDGE.KEDGEZ[r] = 32;
            if (TOTALS.DETMED == 4.0f) EDGE.KEDGEZ[r] = 6;
        }
    }
}

void KCOMP(int32_t NREG) {
    if (RUNOPT.MEDIA.empty()) return;
    auto heaviest = [](int32_t md) {
        int32_t iz = 0;
        for (int32_t i = 1; i <= BREMPR.NE[md]; ++i) iz = std::max(iz, static_cast<int32_t>(BREMPR.ZELEM[md][i]));
        return iz;
    };
    if (TOTALS.DETMED == 0.0f) { // detectors named as volumes: each detector region by its medium
        for (int32_t r = 1; r <= NREG; ++r) {
            const int32_t iz = MISC.MEDREG[r] > 0 && TOTALS.DETREG[r] ? heaviest(MISC.MEDREG[r]) : 0;
            if (iz >= 1 && iz <= 100) EDGE.KEDGEZ[r] = iz;
        }
        return;
    }
    // The detector medium's heaviest element, whose K edge is the medium's EBINDA (the binding
    // energy PHOTO gives a photon above it): its K X-rays follow photoabsorption there.
    const int32_t md = static_cast<int32_t>(TOTALS.DETMED);
    int32_t iz = 0;
    for (int32_t i = 1; i <= BREMPR.NE[md]; ++i) iz = std::max(iz, static_cast<int32_t>(BREMPR.ZELEM[md][i]));
    if (iz < 1 || iz > 100) return; // EDGSET's table covers Z = 1..100
    for (int32_t r = 2; r <= NREG - 1; ++r)
        if (static_cast<float>(MISC.MEDREG[r]) == TOTALS.DETMED) EDGE.KEDGEZ[r] = iz;
}

// Whether medium m is one of the names of --rayleigh.
static bool rayleigh_named(int32_t m) {
    for (const std::string& n : RUNOPT.RAYMED) {
        char pad[24];
        std::memset(pad, ' ', 24);
        std::memcpy(pad, n.data(), n.size());
        if (std::memcmp(pad, &MEDIAC.MEDNAM[m][1], 24) == 0) return true;
    }
    return false;
}

void RAYMRK(int32_t NREG) {
    if (RUNOPT.IRAYOP == RAYL_OFF) return;
    for (int32_t r = 1; r <= NREG; ++r) {
        const int32_t m = MISC.MEDREG[r];
        if (m > 0 && (RUNOPT.IRAYOP == RAYL_ALL || rayleigh_named(m))) MISC.IRAYRG[r] = 1;
    }
}

void RAYLST(int32_t NREG) {
    if (RUNOPT.IRAYOP == RAYL_OFF) return;
    int32_t list[MXREG + 1];
    int32_t n = 0;
    for (int32_t r = 1; r <= NREG; ++r)
        if (MISC.IRAYRG[r] == 1) list[++n] = r;
    fio::write(6, "(/,' RAYLEIGH SCATTERING IS SWITCHED ON IN',I5,' REGIONS:')", n);
    if (n > 0) fio::write(6, "(1X,20I5)", fio::array(&list[1], n));
}

void MEDLST(int32_t NREG) {
    fio::write(6, "('1QUANTITIES ASSOCIATED WITH EACH MEDIA:',/,/)");
    for (int32_t j = 1; j <= MEDIA.NMED; ++j) {
        fio::write(6, "(/,1X,24A1)", fio::chars(&MEDIAC.MEDNAM[j][1], 24));
        fio::write(6, "(5X,' RHO=',G15.7,' G/CM**3     RLC=',G15.7,' CM')", MEDIA.RHO[j], MEDIA.RLC[j]);
        fio::write(6, "(5X,' AE=',G15.7,' MEV    UE=',G15.7,' MEV')", THRESH.AE[j], THRESH.UE[j]);
        fio::write(6, "(5X,' AP=',G15.7,' MEV    UP=',G15.7,' MEV')", THRESH.AP[j], THRESH.UP[j]);
    }
    // The Compton model, when it is not the free electron (whose listing has no such record).
    if (COMPIN.ICOMPT == ICOMPT_BOUND)
        fio::write(6, "(/,' COMPTON SCATTERING: BOUND ELECTRONS (KLEIN-NISHINA ANGLES KEPT WITH PROBABILITY S(X,Z)/Z)')");
    if (COMPIN.ICOMPT == ICOMPT_DOPPLER)
        fio::write(6, "(/,' COMPTON SCATTERING: BOUND ELECTRONS, DOPPLER-BROADENED (S(X,Z)/Z ANGLES, SHELL COMPTON ',"
                      "'PROFILES)')");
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
    RAYLST(NREG);
    material_library::list_made_media();
}

void ESTSET() {
    ESTOPT.IESALG = RUNOPT.ESALG;
    ESTOPT.ESTEPE = RUNOPT.ESTEPE;
    if (RUNOPT.SMAX > 0.0f) USERSC.SMAXG = RUNOPT.SMAX;
}

void ESLIST() {
    if (RUNOPT.ESALG == ESALG_CLASSIC && RUNOPT.ESTEPE == 0.0f && RUNOPT.SMAX == 0.0f) return;
    if (RUNOPT.ESALG == ESALG_HINGE)
        fio::write(6, "(/,' ELECTRON STEPS: RANDOM HINGE, MOTT SPIN FACTOR, SINGLE SCATTERING BELOW OMEGA0 =',F7.1)",
                   ESTOPT.OMGSS);
    else if (RUNOPT.ESALG == ESALG_MIXED)
        fio::write(6, "(/,' ELECTRON STEPS: MIXED, RANDOM HINGE, MOTT SPIN FACTOR, HARD COLLISIONS PER STEP =',F6.2)",
                   ESTOPT.HARD);
    else
        fio::write(6, "(/,' ELECTRON STEPS: CLASSIC (CHORD AND PATH-LENGTH CORRECTION)')");
    if (RUNOPT.ESTEPE > 0.0f)
        fio::write(6, "(' LARGEST FRACTIONAL ENERGY LOSS PER STEP (ESTEPE) =',F8.5)", ESTOPT.ESTEPE);
    else
        fio::write(6, "(' LARGEST FRACTIONAL ENERGY LOSS PER STEP (ESTEPE): NONE BEYOND THE DATA FILE''S TMXS')");
    fio::write(6, "(' LARGEST STEP (SMAXG) =',1P,E11.4,' CM')", USERSC.SMAXG);
}

void ESRESU() {
    if (ESTOPT.IESALG == ESALG_CLASSIC)
        fio::write(6, "(/,' Default VOR4 calculation',/)");
    else if (ESTOPT.IESALG == ESALG_MIXED)
        fio::write(6, "(/,' Mixed electron-step calculation',/)");
    else
        fio::write(6, "(/,' Random-hinge electron-step calculation',/)");
}

void EDGCHK(int32_t NREG) {
    if (RUNOPT.FLUOR == 1) {
        // every element of every medium, in every region: no region is marked for EDGSET
        for (int32_t r = 1; r <= NREG; ++r) EDGE.KEDGEZ[r] = 0;
        FLUOR.IFLUOR = IFLUOR_SHELLS;
        FLUSET();
        fio::write(6, "(/,' FLUORESCENCE: K AND L X-RAYS OF EVERY ELEMENT OF EVERY MEDIUM (SHELL DRAWN BY ITS ',"
                      "'PARTIAL PHOTOABSORPTION CROSS SECTION)')");
        return;
    }
    KCOMP(NREG);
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

void MEDDAT(int32_t NREG) {
    DETMRK(NREG); // the detector regions, for the fluorescence set-up and the scoring
    RAYMRK(NREG);
    ESTSET();
    COMPIN.ICOMPT = RUNOPT.COMPTON; // the Compton model, whose atomic tables HATCH builds
    HATCH();
    MEDLST(NREG);
    ESLIST();
    ECOVER(NREG);
    EDGCHK(NREG);
}

void RUNCLR(int32_t NREG) {
    ECNSV1(0, NREG, RUNDAT.TOTKE);
    NTALLY(0, NREG);
    RUNINI();
}
