// The set-up of gdmldet: its part of the run description (geometry.gdml, detector.volumes,
// source.volume), its words for --describe, the checks of its run parameters, the set-up
// steps (regions and media from the GDML file, HATCH and the listings, the source) and its
// results.
#include "gdml/setup.h"

#include "driver/score/ausgab.h"
#include "driver/score/detectors.h"
#include "driver/run/dettoml.h"
#include "driver/history.h"
#include "driver/run/medlib.h"
#include "driver/parallel/mpirun.h"
#include "driver/run/options.h"
#include "driver/blocks/progblocks.h"
#include "driver/run/rdkeys.h"
#include "driver/run/runsetup.h"
#include "driver/source/source.h"
#include "gdml/geometry.h"
#include "gdml/howfar.h"
#include "io/fio.h"
#include "kernel.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace gdml {

// The run parameters, used from index 1 to NPARAM. The main program hands the same array to the
// driver, so SETUP, the checks and the driver share one copy.
Gdmpar GDMPAR{};

namespace {

// The GDML file travels to the other ranks of an MPI run, which know its name only once the
// run description is read there: they store it under this name.
const char *const RANKGDML = "gdmldet-geometry.gdml";

// Media are numbered from 1, with 0 for vacuum. The run's own list of media takes precedence over
// the built-in names; a number past the end of the list in use gives "?".
std::string medium_name(int32_t m) {
    if (m == 0) return "VACUUM";
    if (!RUNOPT.MEDIA.empty())
        return m <= static_cast<int32_t>(RUNOPT.MEDIA.size()) ? RUNOPT.MEDIA[m - 1] : "?";
    return m <= NBUILT ? MEDARR[m - 1] : "?";
}

// gdmldet's own keys: [geometry] gdml and navigator, [detector] volumes, [source] volume and
// placement; then the geometry is loaded and the source checked against it, before any file
// is written.
void gdml_keys(Rdctx &T) {
    using namespace rdk;
    // The code after each T.fail() uses the pointer just tested, so it relies on fail() not
    // returning.
    const toml::table &doc = *T.doc;
    const toml::node *g = doc.get("geometry");
    if (g == nullptr) T.fail(nullptr, "geometry.gdml", "missing key (the GDML file of the detector)");
    if (!g->is_table()) T.fail(g, "geometry", "expected a section (table), found " + type_name(*g));
    const toml::table &gt = *g->as_table();
    const toml::node *dn = doc.get("detector");
    // The form of "detector" decides where the media key belongs: under [geometry] with
    // [[detector]] entries, under [detector] with a single one.
    const bool several = dn != nullptr && dn->is_array_of_tables();
    if (several)
        only_keys(T, gt, "geometry", {"gdml", "navigator", "media"});
    else
        only_keys(T, gt, "geometry", {"gdml", "navigator"});
    const toml::node *f = gt.get("gdml");
    if (f == nullptr) T.fail(g, "geometry.gdml", "missing key (the GDML file of the detector)");
    namespace fs = std::filesystem;
    fs::path path = string_of(T, *f, "geometry.gdml");
    // A relative path is taken from the run description's folder; on the other ranks of an
    // MPI run the file arrived in the rank's folder under the name RANKGDML.
    if (path.is_relative() && fs::path(T.file).has_parent_path())
        path = fs::path(T.file).parent_path() / path;
    // This overrides whatever path was worked out above, since a path of the first rank may mean
    // nothing on another machine. It has to come before GDMLIN.FILE is set, which LOAD and the
    // listings use.
    if (MPIRNK() > 0) path = RANKGDML;
    GDMLIN.FILE = path.string();
    if (const toml::node *n = gt.get("navigator")) {
        const std::string v = string_of(T, *n, "geometry.navigator");
        if (v != "bvh" && v != "hybrid" && v != "abbox" && v != "simple")
            T.fail(n, "geometry.navigator",
                   "expected \"bvh\", \"hybrid\", \"abbox\" or \"simple\", found '" + v + "'");
        GDMLIN.NAVIG = v;
    }

    // One detector ([detector] volumes = [...]) or several ([[detector]] entries, each with
    // its volumes, and the logic entries [[veto]], [[coincidence]], [[addback]]). With several,
    // the program's own pulse height is the sum over all their volumes, and each detector
    // has its spectrum besides.
    if (several) {
        const toml::array &da = *dn->as_array();
        // The list becomes the union of the detectors' volumes in order of first mention. A volume
        // named by two detectors is entered once: ["a", "b"] and ["b", "c"] give a, b, c.
        GDMLIN.DETVOL.clear();
        for (size_t i = 0; i < da.size(); ++i) {
            const toml::table &t = *da[i].as_table();
            const std::string k = "detector[" + std::to_string(i + 1) + "].volumes";
            const toml::node *vn = t.get("volumes");
            if (vn == nullptr) T.fail(&da[i], k, "missing key (the logical volumes whose deposits it sums)");
            for (const std::string &v : names(T, *vn, k))
                if (std::find(GDMLIN.DETVOL.begin(), GDMLIN.DETVOL.end(), v) == GDMLIN.DETVOL.end())
                    GDMLIN.DETVOL.push_back(v);
        }
        if (GDMLIN.DETVOL.empty()) T.fail(dn, "detector", "expected at least one [[detector]] with volumes");
        T.set(6, 0.0, "detector[*].volumes"); // DETMED: the detectors are volumes
    } else {
        // Refused here by name, so that a logic entry beside a single detector is reported rather
        // than silently ignored.
        for (const char *k : {"veto", "coincidence", "addback"})
            if (const toml::node *n = doc.get(k))
                T.fail(n, k, "the logic entries need [[detector]] entries (several detectors)");
        const toml::table &det = section(T, doc, "detector");
        only_keys(T, det, "detector", {"volumes", "media"});
        const toml::node *vn = det.get("volumes");
        if (vn == nullptr)
            T.fail(nullptr, "detector.volumes", "missing key (the logical volumes whose deposits are scored)");
        GDMLIN.DETVOL = names(T, *vn, "detector.volumes");
        if (GDMLIN.DETVOL.empty()) T.fail(vn, "detector.volumes", "expected at least one volume");
        T.set(6, 0.0, "detector.volumes"); // DETMED: the detectors are volumes
    }

    const toml::table &src = section(T, doc, "source");
    if (const toml::node *sv = src.get("volume")) {
        GDMLIN.SRCVOL = string_of(T, *sv, "source.volume");
        if (SRCEXT())
            T.fail(sv, "source.volume",
                   "a volume source, a point source and a beam exclude each other: give one");
        RUNOPT.SRC.VOLSRC = true;
        // Parameter 5 becomes ISOURC in SETUP; it is set here because a volume source fixes it.
        T.set(5, 2.0, "source.volume (isotropic)");
        if (const toml::node *pl = src.get("placement")) {
            const double v = number(T, *pl, "source.placement");
            // The test also refuses NaN and fractions such as 1.5, and its upper bound keeps the
            // cast to int32_t in range. Without the key SRCPLC is left as it was.
            if (!(v >= 1 && v <= 1.0E6 && v == std::floor(v)))
                T.fail(pl, "source.placement",
                       "expected the placement 1, 2, ... of the volume (all when not given)");
            GDMLIN.SRCPLC = static_cast<int32_t>(v);
        }
    } else if (const toml::node *pl = src.get("placement")) {
        T.fail(pl, "source.placement", "a placement needs source.volume");
    }
    // Checked ahead of the geometry search below, which needs real coordinates to find a region.
    const int32_t IX = T.G.POSXYZ;
    for (int k = 0; k < 3; ++k)
        if (!std::isfinite(T.P[IX + k]))
            T.fail(src.get("position"), "source.position", "expected finite coordinates (cm)");

    // From here on the region tables can be used. The overlap check, the mapping of detectors to
    // regions and the FIND tests below all depend on this call, so they cannot move above it.
    LOAD(T.prog.c_str());
    // --check-overlaps: the check and its verdict, before anything is written.
    if (RUNOPT.OVERLAPS) {
        const int32_t n = OVERLAPS(10000);
        std::printf("%s: %d overlap%s found (10000 points on the surface of each daughter volume)\n",
                    GDMLIN.FILE.c_str(), n, n == 1 ? "" : "s");
        std::fflush(stdout);
        // The exit status carries the verdict, 0 without overlaps and 1 with any. The output is
        // flushed first so that the line is out before the program leaves.
        fio::leave(n == 0 ? 0 : 1);
    }
    if (several) {
        // Each detector's volumes to its regions: every placement of each logical volume named.
        detectors::read_description(
            doc, "", "volumes",
            [&T](const toml::node &n, const std::string &key) {
                // One logical volume may be placed many times, and each placement is a region of
                // its own; a volume placed three times adds three regions. The region beyond the
                // world, OUTREG(), is left out.
                std::vector<int32_t> regs;
                for (const std::string &v : names(T, n, key)) {
                    const size_t before = regs.size();
                    for (int32_t r = 1; r < OUTREG(); ++r)
                        if (REGION[r].LOGICAL == v) regs.push_back(r);
                    // No growth since "before" means that this name matched nothing, even when
                    // earlier names of the same list did.
                    if (regs.size() == before) T.fail(&n, key, "'" + v + "' is no volume of " + GDMLIN.FILE);
                }
                return regs;
            },
            [&T](const toml::node *at, const std::string &key, const std::string &what) { T.fail(at, key, what); });
        // Gives each detector its words for the listings by finding the [[detector]] entry of the
        // same name. Volumes "a" and "b" give "volume a, b". The text names volumes because a list
        // of region numbers would say little to the user.
        for (Detector &D : DETCFG.DET) {
            const toml::array &da = *dn->as_array();
            for (const toml::node &e : da)
                if (const toml::node *nm = e.as_table()->get("name"))
                    if (nm->value_or(std::string()) == D.NAME) {
                        std::string txt;
                        for (const std::string &v : names(T, *e.as_table()->get("volumes"), "volumes"))
                            txt += (txt.empty() ? "volume " : ", ") + v;
                        D.REGTXT = txt;
                    }
        }
    }
    // FIND returns 0 outside the world. Point sources are tested at their own position, beams and
    // plain starts at the position parameters; a volume source is not tested, because it does not
    // use the start point.
    const Srcopt &O = RUNOPT.SRC;
    if (O.PTSRC && FIND(O.PTX, O.PTY, O.PTZ) == 0)
        T.fail(src.get("point_source"), "source.point_source",
               "the point source lies outside the world volume of " + GDMLIN.FILE);
    if (!O.PTSRC && !O.VOLSRC && FIND(T.P[IX], T.P[IX + 1], T.P[IX + 2]) == 0)
        T.fail(src.get("position"), "source.position",
               std::string(O.IBEAM != BEAM_NONE ? "the centre of the beam" : "the start point") +
                   " lies outside the world volume of " + GDMLIN.FILE);
}

// Describes the loaded geometry, so it needs LOAD to have run. P is not used: everything comes
// from the region tables and the options.
std::string gdml_words(const double *P) {
    (void)P;
    std::ostringstream s;
    char b[600];
    const int32_t N = NREG();
    std::snprintf(
        b, sizeof b,
        "gdmldet detector: GDML file %s, navigated by VecGeom (the %s navigator); %d regions, one for each "
        "placed-volume instance, and region %d beyond the world, which discards particles.\n",
        GDMLIN.FILE.c_str(), GDMLIN.NAVIG.c_str(), N - 1, N);
    s << b;
    for (int32_t r = 1; r < N; ++r) {
        // N counts the region beyond the world, so there are N - 1 real ones and, after 200 lines,
        // N - 201 are left: for N = 251, 50 more.
        if (r > 200) {
            s << "  ... (" << N - 201 << " more)\n";
            break;
        }
        const Region &R = REGION[r];
        std::snprintf(b, sizeof b, "  region %d: %s (volume %s), material %s -> %s (%s)%s\n", r,
                      R.PATH.c_str(), R.LOGICAL.c_str(), R.MATERIAL.c_str(), medium_name(R.MEDIUM).c_str(),
                      R.HOW.c_str(), R.DETECTOR ? ", DETECTOR" : "");
        s << b;
    }
    s << "  detector volumes:";
    for (const std::string &v : GDMLIN.DETVOL)
        s << " " << v;
    s << " (the deposits in all their regions make the pulse height)\n";
    if (!GDMLIN.SRCVOL.empty()) {
        // VOLREG gives the regions the source can start in; with more than one, the words say that
        // a placement is drawn for each history.
        const std::vector<int32_t> reg = VOLREG();
        std::snprintf(b, sizeof b,
                      "  a volume source: uniform in volume %s (%.6g cm^3 a placement, its daughters "
                      "excluded), isotropic, in",
                      GDMLIN.SRCVOL.c_str(), VOLCAP());
        s << b;
        for (int32_t r : reg)
            s << " region " << r;
        s << (reg.size() > 1 ? " (a placement drawn for each history)" : "")
          << "; the start point is not used.\n";
    }
    return s.str();
}

// Names the file under which this rank finds the geometry, in step with the choice of path in
// gdml_keys.
std::vector<std::string> gdml_inputs() {
    return {MPIRNK() > 0 ? std::string(RANKGDML) : GDMLIN.FILE};
}

// The words depend on where the point lies relative to the sphere of centre C and radius R that
// MATTER gives, the same sphere SETUP passes to the source.
std::string gdml_point_words() {
    const Srcopt &O = RUNOPT.SRC;
    double C[3], R;
    MATTER(C, R);
    const double d = std::sqrt((O.PTX - C[0]) * (O.PTX - C[0]) + (O.PTY - C[1]) * (O.PTY - C[1]) +
                               (O.PTZ - C[2]) * (O.PTZ - C[2]));
    char b[400];
    // From inside the sphere no cone can enclose it, so every direction is needed; a negative R is
    // treated the same way. With C at the origin and R = 5, a point at z = 3 takes this branch and
    // one at z = 10 the cone.
    if (R < 0.0 || d <= R)
        std::snprintf(b, sizeof b,
                      "  an isotropic point source at (%g, %g, %g) cm in region %d, within the sphere about "
                      "the matter: "
                      "every direction, weight 1 (the start point is not used).\n",
                      O.PTX, O.PTY, O.PTZ, FIND(O.PTX, O.PTY, O.PTZ));
    else
        std::snprintf(b, sizeof b,
                      "  an isotropic point source at (%g, %g, %g) cm in region %d: directions drawn into "
                      "the cone that "
                      "encloses the sphere of radius %g cm about the matter, results per history emitted "
                      "into 4 pi (the "
                      "start point is not used).\n",
                      O.PTX, O.PTY, O.PTZ, FIND(O.PTX, O.PTY, O.PTZ), R);
    return b;
}

// The listing of the regions: each touchable with its volume, material and medium.
void GDLIST() {
    fio::write(6, "('1REGIONS OF THE GDML GEOMETRY (ONE FOR EACH PLACED-VOLUME INSTANCE):',/)");
    // Kept in a named string so that the pointer given to fio::text stays valid through the write;
    // the same holds for med and t below.
    const std::string f = "GDML FILE: " + GDMLIN.FILE + "; NAVIGATOR: " + GDMLIN.NAVIG;
    fio::write(6, "(1X,A,/)", fio::text(f.c_str(), static_cast<int>(f.size())));
    for (int32_t r = 1; r <= NREG(); ++r) {
        const Region &R = REGION[r];
        const std::string med = medium_name(R.MEDIUM);
        // The last row, r = NREG(), is the region beyond the world. It has no volume or material
        // to show, so the bracket is left out.
        std::string t = R.PATH +
                        (r < NREG() ? " (" + R.LOGICAL + ", " + R.MATERIAL + ", " + R.HOW + ")" : "") +
                        (R.DETECTOR ? " DETECTOR" : "");
        fio::write(6, "(I6,2X,A24,1X,A)", r, fio::text(med.c_str(), static_cast<int>(med.size())),
                   fio::text(t.c_str(), static_cast<int>(t.size())));
    }
}

} // namespace

// The initialisers are positional and must follow the order of Rdprog's members. The names listed
// are the sections and source keys that gdml_keys handles, and the functions of the unnamed
// namespace reach the driver through this table.
const Rdprog GDMLRD = {"GDMLDET",
                       NPARAM,
                       {8, 11},
                       9,
                       0,
                       true,
                       {"geometry", "veto", "coincidence", "addback"},
                       {"volume", "placement"},
                       gdml_keys,
                       nullptr,
                       gdml_words,
                       gdml_inputs,
                       nullptr,
                       gdml_point_words,
                       {},
                       true};

// Works on the shared array, so it sees the values as they stand at the call. SETUP calls it after
// the overrides; the main program also hands it to the driver.
void GDCHEK() {
    PARCHK(GDMPAR.PARAM, false);
}

// Turns the run parameters and the loaded geometry into the kernel's and the driver's tables. The
// region tables have to be filled before this runs, which gdml_keys does through LOAD.
void SETUP() {
    USRSET(HOWFAR, driver::AUSGAB);
    OPENFL("gdmldet", "GDMLDET", "vaskgdml.dat");
    MEDSET();
    double *P = GDMPAR.PARAM;
    // Cleared from index 0, while the list is read from &P[1] on, so that the indices match the
    // parameter numbers and P[0] stays 0.
    for (int32_t k = 0; k <= NPARAM; ++k)
        P[k] = 0.0;
    fio::read_list_exact(15, &P[1], NPARAM);
    // Overrides go in before the check, so that the values tested are the ones the run uses.
    PAROVR(P);
    GDCHEK();
    // The parameters are held in double precision; the fields cast here take them as float or
    // int32_t, so a fractional case count is cut to its whole part.
    RUNDAT.EI = static_cast<float>(P[1]);
    RUNDAT.NCASE = static_cast<int32_t>(P[2]);
    TOTALS.DELTAE = static_cast<float>(P[3]);
    RUNDAT.EMAXPH = P[4];
    RUNDAT.ISOURC = P[5];
    // P[6] is not used: the scoring regions are marked one by one in DETREG below, not by a
    // medium.
    TOTALS.DETMED = 0.0f; // the detectors are volumes (DETREG)
    RUNDAT.RESOL = P[7];
    RUNDAT.IQI = static_cast<int32_t>(P[8]);
    RUNDAT.XI = static_cast<float>(P[9]);
    RUNDAT.YI = static_cast<float>(P[10]);
    RUNDAT.ZI = static_cast<float>(P[11]);
    SRCHLD();
    const int32_t N = NREG();
    RUNDAT.NREG = N;
    // Includes the region beyond the world (r = N), so that it has a medium and a detector flag
    // like the others. The loop comes before KMARK, MEDDAT and the listing, which follow on the
    // same N regions.
    for (int32_t r = 1; r <= N; ++r) {
        MISC.MEDREG[r] = REGION[r].MEDIUM;
        TOTALS.DETREG[r] = REGION[r].DETECTOR;
    }
    KMARK(N);
    MEDDAT(N);
    GDLIST();
    // The start region: the region that holds the start point (found in the world at the
    // translation of the run description).
    const int32_t IRI = FIND(RUNDAT.XI, RUNDAT.YI, RUNDAT.ZI);
    // A start point outside the world is given the region beyond it, whose state is null; HOWFAR
    // discards a particle there at its first call.
    RUNDAT.IRI = IRI == 0 ? OUTREG() : IRI;
    RUNCLR(N);
    // Describes the geometry to the source code through numbers and two functions, so that the
    // source needs no knowledge of VecGeom: FIND gives the region of a point, VOLSAM samples the
    // volume source.
    Srcgeo G{};
    G.KIND = GEO_NAV;
    double C[3], R;
    MATTER(C, R);
    G.CX = C[0];
    G.CY = C[1];
    G.CZ = C[2];
    G.CR = R;
    G.FIND = FIND;
    G.SAMPLE = VOLSAM;
    SRCSET(G);
    // The start point is listed only when it is used, that is for neither a volume source nor an
    // external one.
    if (RUNOPT.SRC.VOLSRC) {
        const std::vector<int32_t> reg = VOLREG();
        fio::write(6,
                   "(/,' VOLUME SOURCE: UNIFORM IN ',A,',',I6,' PLACEMENT(S) OF',G13.5,' CM**3 EACH, FIRST "
                   "IN REGION',"
                   "I6,', ISOTROPIC')",
                   fio::text(GDMLIN.SRCVOL.c_str(), static_cast<int>(GDMLIN.SRCVOL.size())),
                   static_cast<int32_t>(reg.size()), VOLCAP(), reg[0]);
    } else if (!SRCEXT()) {
        fio::write(6, "(/,' START POINT (',3G13.5,') CM IN REGION',I6)", RUNDAT.XI, RUNDAT.YI, RUNDAT.ZI,
                   RUNDAT.IRI);
    }
    RUNWRN();
}

void GDRESU() {
    fio::write(6, "(I10,' CASES COMPLETED',/,/)", LINES.NCOUNT);
    RESGEN();
    ESRESU();
    // The volumes are joined before the write so that they go out as one text item, whatever their
    // number.
    std::string vols;
    for (const std::string &v : GDMLIN.DETVOL)
        vols += (vols.empty() ? "" : ", ") + v;
    fio::write(6, "(/,' GDML geometry: ',A,/,' Detector volumes: ',A,/)",
               fio::text(GDMLIN.FILE.c_str(), static_cast<int>(GDMLIN.FILE.size())),
               fio::text(vols.c_str(), static_cast<int>(vols.size())));
    RESFOR("(G10.3)");
    RESEFF();
    RESPHD("(/,' E (MeV )  .intensity  .+- error  (counts) ',/)", "(G10.4,F15.5,G15.5)");
    RESSPC();
    RESTAL();
}

// Returns gdmldet's part of the results as JSON text. Source and composition entries are added
// only where they apply, so a reader has to allow for missing keys.
std::string GDJSON() {
    nlohmann::json g;
    g["gdml"] = GDMLIN.FILE;
    g["navigator"] = GDMLIN.NAVIG;
    g["detector_volumes"] = GDMLIN.DETVOL;
    nlohmann::json regs = nlohmann::json::array();
    // The region beyond the world is left out of the array, since it has no volume or material,
    // and its number is given separately below.
    for (int32_t r = 1; r < NREG(); ++r) {
        const Region &R = REGION[r];
        regs.push_back({{"region", r},
                        {"path", R.PATH},
                        {"volume", R.LOGICAL},
                        {"material", R.MATERIAL},
                        {"medium", medium_name(R.MEDIUM)},
                        {"matched_by", R.HOW},
                        {"detector", R.DETECTOR}});
    }
    g["regions"] = regs;
    g["region_beyond_world"] = NREG();
    // The media made at set-up (not in the data file given), each with where it came from and
    // the data file of the run that holds them.
    nlohmann::json made = nlohmann::json::array();
    for (const std::string &m : material_library::made_media()) {
        // Collects the GDML materials that ended up in this medium. Several regions often share a
        // material, so each name is entered once, in order of first region.
        std::vector<std::string> mats;
        for (int32_t r = 1; r < NREG(); ++r)
            if (medium_name(REGION[r].MEDIUM) == m &&
                std::find(mats.begin(), mats.end(), REGION[r].MATERIAL) == mats.end())
                mats.push_back(REGION[r].MATERIAL);
        nlohmann::json e = {{"medium", m}, {"from", material_library::made_from(m)}, {"materials", mats}, {"data_file", RUNOPT.DATA}};
        // Only a medium composed from the GDML file has an entry here; for the others the density
        // and the elements are left out of the JSON.
        for (const material_library::Composed &c : material_library::composed_media())
            if (c.medium.name == m) {
                // The composition it was made of: the density and each element's mass fraction.
                nlohmann::json el = nlohmann::json::array();
                for (const kiro::Element &x : c.medium.el)
                    el.push_back({{"Z", x.Z}, {"atomic_weight", x.A}, {"mass_fraction", x.w}});
                e["density_g_cm3"] = c.medium.rho;
                e["elements"] = el;
            }
        made.push_back(e);
    }
    g["media_made"] = made;
    if (!GDMLIN.SRCVOL.empty()) {
        // The capacity is that of one placement, so the whole source volume is this times the
        // number of regions listed.
        g["source_volume"] = {{"volume", GDMLIN.SRCVOL}, {"regions", VOLREG()}, {"capacity_cm3", VOLCAP()}};
    }
    return g.dump();
}

} // namespace gdml
