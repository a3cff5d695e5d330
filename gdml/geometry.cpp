// The geometry of gdmldet: the GDML file read by VecGeom's GDML front end (lengths in cm),
// the BVH and the navigators of every logical volume, the regions (touchables) with their
// media and detectors, locating a point, the sphere about the matter, the volume source and
// the overlap check.
#include "gdml/geometry.h"

#include "driver/parallel/mpirun.h"
#include "driver/run/medlib.h"
#include "driver/run/options.h"
#include "driver/run/rundesc.h"
#include "driver/run/runsetup.h"
#include "gdml/materials.h"
#include "gdml/navtable.h"
#include "io/fio.h"
#include "kiro/matlib.h"
#include "kernel.h"

#include <VecGeom/gdml/Frontend.h>
#include <VecGeom/management/ABBoxManager.h>
#include <VecGeom/management/BVHManager.h>
#include <VecGeom/management/GeoManager.h>
#include <VecGeom/management/HybridManager2.h>
#include <VecGeom/navigation/BVHNavigator.h>
#include <VecGeom/navigation/GlobalLocator.h>
#include <VecGeom/navigation/HybridNavigator2.h>
#include <VecGeom/navigation/NewSimpleNavigator.h>
#include <VecGeom/navigation/SimpleABBoxNavigator.h>
#include <VecGeom/volumes/LogicalVolume.h>
#include <VecGeom/volumes/UnplacedVolume.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <set>

namespace gdml {

Gdmlin GDMLIN{};
std::vector<Region> REGION;
std::vector<Navreg> NAVREG;

namespace {

using vecgeom::GeoManager;
using vecgeom::LogicalVolume;
using vecgeom::NavigationState;
using vecgeom::Precision;
using vecgeom::Vector3D;
using vecgeom::VPlacedVolume;

bool g_loaded = false;
std::string g_prog = "gdmldet";
std::vector<int32_t> g_srcreg; // the regions of the source volume's placements
double g_cap = 0.0;            // capacity of one placement, cm^3

// Vacuum: a material whose density is below this, g/cm^3 (air at sea level is 1.2E-3).
constexpr double VACUUM_DENSITY = 1.0E-5;

[[noreturn]] void bad(const std::string &what) {
    std::fprintf(stderr, "%s: %s: %s\n", g_prog.c_str(), GDMLIN.FILE.c_str(), what.c_str());
    fio::leave(1);
}

std::string upper(std::string s) {
    for (char &c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The NIST names (as Geant4's material database gives them) of the built-in media.
const std::map<std::string, std::string> &nist_names() {
    static const std::map<std::string, std::string> m = {{"G4_SODIUM_IODIDE", "NAI"},
                                                         {"G4_SI", "SI"},
                                                         {"G4_GE", "GE"},
                                                         {"G4_POLYPROPYLENE", "POLYPROPYLENE"},
                                                         {"G4_AIR", "AIR"},
                                                         {"G4_WATER", "H2O"},
                                                         {"G4_AL", "AL"},
                                                         {"G4_PB", "PB"},
                                                         {"G4_CU", "CU"},
                                                         {"G4_FE", "FE"},
                                                         {"G4_CADMIUM_TELLURIDE", "CDTE"},
                                                         {"WATER", "H2O"}};
    return m;
}

// The medium of a name: the run's media by name (any case), the name without a "G4_" prefix,
// the NIST name; -1 when none.
int32_t medium_of_name(const std::string &name) {
    int32_t m = RDMEDI(name);
    if (m >= 0) return m;
    const std::string u = upper(name);
    if (u.rfind("G4_", 0) == 0 && (m = RDMEDI(u.substr(3))) >= 0) return m;
    const auto it = nist_names().find(u);
    if (it != nist_names().end() && (m = RDMEDI(it->second)) >= 0) return m;
    return -1;
}

// The density of a GDML material in g/cm^3 (-1 when it gives none).
double density_of(const vgdml::Material &M) {
    const auto d = M.attributes.find("D");
    if (d == M.attributes.end() || d->second.empty()) return -1.0;
    char *end = nullptr;
    double v = std::strtod(d->second.c_str(), &end);
    if (end == d->second.c_str()) return -1.0;
    const auto u = M.attributes.find("Dunit");
    const std::string unit = u == M.attributes.end() ? "" : u->second;
    if (unit == "mg/cm3") v *= 1.0E-3;
    if (unit == "kg/m3") v *= 1.0E-3;
    if (unit == "g/m3") v *= 1.0E-6;
    return v;
}

// The media of the run: the names of --media (detector.media), or the built-in twelve.
std::string media_list() {
    std::string list = "VACUUM";
    if (!RUNOPT.MEDIA.empty())
        for (const std::string &m : RUNOPT.MEDIA)
            list += ", " + m;
    else
        for (const char *m : MEDARR)
            list += std::string(", ") + m;
    return list;
}

} // namespace

bool LOADED() {
    return g_loaded;
}
int32_t NREG() {
    return static_cast<int32_t>(REGION.size()) - 1;
}
int32_t OUTREG() {
    return NREG();
}

int32_t REGOF(const NavigationState &S, int32_t FROM) {
    if (S.IsOutside()) return OUTREG();
    const int32_t L = S.GetCurrentLevel() - 1; // the depth of the state's top
    const Navreg &F = NAVREG[FROM];
    // The states of FROM and S agree down to depth UPTO.
    auto same_prefix = [&](int32_t upto) {
        for (int32_t l = 0; l <= upto; ++l)
            if (S.At(l) != NAVREG[FROM].STATE->At(l)) return false;
        return true;
    };
    if (F.STATE != nullptr) {
        if (L == F.LEVEL + 1 && same_prefix(F.LEVEL)) { // into a daughter
            const VPlacedVolume *top = S.Top();
            for (const auto &k : F.KIDS)
                if (k.first == top) return k.second;
        } else if (L == F.LEVEL - 1 && F.PARENT > 0 && same_prefix(L)) { // out to the mother
            return F.PARENT;
        }
    }
    // Anywhere else: down the tree from the world.
    int32_t r = 1;
    for (int32_t l = 1; l <= L; ++l) {
        const VPlacedVolume *pv = S.At(l);
        int32_t next = 0;
        for (const auto &k : NAVREG[r].KIDS)
            if (k.first == pv) {
                next = k.second;
                break;
            }
        if (next == 0) return OUTREG(); // not reached for a state of this geometry
        r = next;
    }
    return r;
}

int32_t FIND(double X, double Y, double Z) {
    static NavigationState *s = nullptr;
    if (s == nullptr) s = NavigationState::MakeInstance(GeoManager::Instance().getMaxDepth());
    s->Clear();
    const Vector3D<Precision> p(static_cast<Precision>(X), static_cast<Precision>(Y),
                                static_cast<Precision>(Z));
    vecgeom::GlobalLocator::LocateGlobalPoint(GeoManager::Instance().GetWorld(), p, *s, true);
    if (s->IsOutside()) return 0;
    return REGOF(*s, 1);
}

int32_t WHERE(float X, float Y, float Z, int32_t IR) {
    const int32_t r = FIND(X, Y, Z);
    return r == 0 ? OUTREG() : (r == IR ? IR : r);
}

const void *STATE(int32_t IR) {
    return NAVREG[IR].STATE;
}

namespace {

// The regions below placed volume PV (whose state is PATH, mother region PARENT), depth first.
void enumerate(const VPlacedVolume *pv, NavigationState &path, int32_t parent, int32_t level,
               const std::string &up) {
    path.Push(pv);
    if (static_cast<int32_t>(REGION.size()) >= MXREG) // regions 1.. and the one beyond the world
        bad("the geometry has more than " + std::to_string(MXREG - 1) +
            " placed-volume instances (touchables); the program holds at most " + std::to_string(MXREG) +
            " regions, the one beyond the world included");
    const int32_t me = static_cast<int32_t>(REGION.size());
    Region R{};
    R.PATH = up.empty() ? std::string(pv->GetLabel()) : up + "/" + pv->GetLabel();
    R.LOGICAL = pv->GetLogicalVolume()->GetName();
    R.PARENT = parent;
    R.LEVEL = level;
    REGION.push_back(R);
    Navreg N{};
    N.STATE = NavigationState::MakeInstance(GeoManager::Instance().getMaxDepth());
    path.CopyTo(N.STATE);
    N.PV = pv;
    N.NAV = pv->GetLogicalVolume()->GetNavigator();
    N.LEVEL = level;
    N.PARENT = parent;
    NAVREG.push_back(N);
    for (const VPlacedVolume *d : pv->GetLogicalVolume()->GetDaughters()) {
        const int32_t child = static_cast<int32_t>(REGION.size());
        NAVREG[me].KIDS.push_back({d, child});
        enumerate(d, path, me, level + 1, REGION[me].PATH);
    }
    path.Pop();
}

void set_navigators() {
    const std::string &n = GDMLIN.NAVIG;
    vecgeom::VNavigator *nav = nullptr;
    if (n == "bvh") {
        vecgeom::BVHManager::Init();
        nav = vecgeom::BVHNavigator<>::Instance();
    } else if (n == "hybrid") {
        vecgeom::HybridManager2::Instance().InitVoxelStructureForCompleteGeometry();
        nav = vecgeom::HybridNavigator<>::Instance();
    } else if (n == "abbox") {
        vecgeom::ABBoxManager::Instance().InitABBoxesForCompleteGeometry();
        nav = vecgeom::SimpleABBoxNavigator<>::Instance();
    } else {
        nav = vecgeom::NewSimpleNavigator<>::Instance();
    }
    for (auto &lv : GeoManager::Instance().GetLogicalVolumesMap())
        lv.second->SetNavigator(nav);
}

} // namespace

void LOAD(const char *PROG) {
    if (g_loaded) return;
    g_prog = PROG;
    const std::string &file = GDMLIN.FILE;
    {
        std::ifstream f(file);
        if (!f) bad("cannot read the GDML file");
    }
    // The front end prints its own report of a malformed file on standard error; the load
    // returns no description then.
    vgdml::Parser parser;
    std::unique_ptr<vgdml::Middleware> mw;
    try {
        mw = parser.Load(file, false, 0.1, false); // lengths in cm
    } catch (const std::exception &e) {
        bad(std::string("not a GDML file VecGeom can read: ") + e.what());
    } catch (...) {
        bad("not a GDML file VecGeom can read");
    }
    const VPlacedVolume *world = GeoManager::Instance().GetWorld();
    if (mw == nullptr || world == nullptr || !GeoManager::Instance().IsClosed())
        bad("not a GDML file VecGeom can read (no world volume after the load)");
    set_navigators();

    REGION.assign(1, Region{});
    NAVREG.assign(1, Navreg{});
    NavigationState *path = NavigationState::MakeInstance(GeoManager::Instance().getMaxDepth());
    enumerate(world, *path, 0, 0, "");
    REGION.push_back(Region{"(beyond the world)", "", "", -1.0, 0, "", false, 0, -1});
    NAVREG.push_back(Navreg{});

    // Media: the auxiliary "medium" of the volume, else the material's name, else vacuum by
    // name or density; a material with no medium stops the run.
    const auto &mats = mw->GetVolumeMatMap();
    const auto &aux = mw->GetVolumeAuxiliaryInfo();
    std::map<std::string, int32_t> lvid;
    std::unique_ptr<Compositions> comps;      // the file's compositions, read when first needed
    std::map<std::string, std::string> own;   // material -> the medium made of its composition
    for (auto &lv : GeoManager::Instance().GetLogicalVolumesMap())
        lvid[lv.second->GetName()] = lv.first;
    for (int32_t r = 1; r < OUTREG(); ++r) {
        Region &R = REGION[r];
        const int32_t id = lvid[R.LOGICAL];
        const auto m = mats.find(id);
        vgdml::Material M;
        if (m != mats.end()) M = m->second;
        R.MATERIAL = M.name;
        R.DENSITY = density_of(M);
        R.MEDIUM = -1;
        const auto a = aux.find(id);
        if (a != aux.end())
            for (const auto &x : a->second)
                if (upper(x.GetType()) == "MEDIUM") {
                    R.MEDIUM = medium_of_name(x.GetValue());
                    if (R.MEDIUM < 0)
                        bad("volume '" + R.LOGICAL + "': its auxiliary medium '" + x.GetValue() +
                            "' is none of the media of the run (" + media_list() + ")");
                    R.HOW = "auxiliary medium";
                }
        if (R.MEDIUM < 0 && (R.MEDIUM = medium_of_name(M.name)) >= 0) R.HOW = "material name";
        if (R.MEDIUM < 0) {
            const std::string u = upper(M.name);
            if (u == "G4_GALACTIC" || u == "GALACTIC" || u.find("VACUUM") != std::string::npos) {
                R.MEDIUM = 0;
                R.HOW = "vacuum by name";
            } else if (R.DENSITY >= 0.0 && R.DENSITY < VACUUM_DENSITY) {
                R.MEDIUM = 0;
                R.HOW = "vacuum by density";
            }
        }
        if (R.MEDIUM < 0) {
            // A named material of the library (data/materials.txt, data/media.txt): added to the
            // media of the run, its section made (or taken from the material cache) before the
            // data file is opened, as --media does.
            const std::string u = upper(M.name);
            std::string lib;
            for (const std::string &c : {u, u.rfind("G4_", 0) == 0 ? u.substr(3) : std::string()})
                if (lib.empty() && !c.empty() && c.size() <= 24 && kiro::library_medium(c)) lib = c;
            if (!lib.empty()) {
                if (RUNOPT.MEDIA.empty())
                    for (int32_t k = 0; k < NBUILT; ++k)
                        RUNOPT.MEDIA.push_back(MEDARR[k]);
                if (std::find(RUNOPT.MEDIA.begin(), RUNOPT.MEDIA.end(), lib) == RUNOPT.MEDIA.end()) {
                    if (RUNOPT.MEDIA.size() >= size_t(MXMED))
                        bad("volume '" + R.LOGICAL + "': material '" + M.name + "' of the material library "
                            "would be medium " + std::to_string(RUNOPT.MEDIA.size() + 1) + "; a run holds at most " +
                            std::to_string(MXMED) + " media");
                    RUNOPT.MEDIA.push_back(lib);
                }
                R.MEDIUM = RDMEDI(lib);
                R.HOW = "material library (" + lib + ")";
            }
        }
        if (R.MEDIUM < 0) {
            // The material's own composition in the GDML file: a medium made of it, added to the
            // media of the run, its section made (or taken from the material cache) as the
            // library's are.
            if (!comps) {
                try {
                    comps = std::make_unique<Compositions>(file);
                } catch (const std::exception &e) {
                    bad(e.what());
                }
            }
            if (comps->has(M.name)) {
                std::string name;
                if (const auto o = own.find(M.name); o != own.end()) {
                    name = o->second;
                } else {
                    const std::string where = "volume '" + R.LOGICAL + "' (" + R.PATH + "): material '" + M.name + "': ";
                    Composition c;
                    try {
                        c = comps->resolve(M.name);
                    } catch (const std::exception &e) {
                        bad(where + e.what());
                    }
                    if (RUNOPT.MEDIA.empty())
                        for (int32_t k = 0; k < NBUILT; ++k)
                            RUNOPT.MEDIA.push_back(MEDARR[k]);
                    std::vector<std::string> taken = kiro::library_names();
                    for (const std::string &n : RUNOPT.MEDIA)
                        taken.push_back(upper(n));
                    name = medium_name_of(M.name, taken);
                    if (RUNOPT.MEDIA.size() >= size_t(MXMED))
                        bad(where + "its medium " + name + " would be medium " + std::to_string(RUNOPT.MEDIA.size() + 1) +
                            "; a run holds at most " + std::to_string(MXMED) + " media");
                    // A data file holding a medium of this name would give that medium's section
                    // in place of the composition's (rank 0 reads the data file given; the other
                    // ranks get rank 0's data file of the run, which holds the made sections).
                    if (MPIRNK() == 0) {
                        static const std::string base = RUNOPT.DATA.empty() ? "vaskjob.xse" : RUNOPT.DATA;
                        static const std::vector<std::string> have = kiro::data_file_media(base);
                        if (std::find(have.begin(), have.end(), name) != have.end())
                            bad(where + "its medium name " + name + " is a medium of the data file " + base +
                                "; rename the material, or name that medium in the media of the run");
                    }
                    const std::string from = "GDML composition (" + file + ", " + M.name + ")";
                    kiro::Medium med;
                    try {
                        med = kiro::composed_medium(name, c.parts, c.mass, c.rho, from, c.weights);
                    } catch (const std::exception &e) {
                        bad(where + e.what());
                    }
                    material_library::add_composed({med, from});
                    RUNOPT.MEDIA.push_back(name);
                    own[M.name] = name;
                }
                R.MEDIUM = RDMEDI(name);
                R.HOW = "GDML composition (" + name + ")";
            }
        }
        if (R.MEDIUM < 0)
            bad("volume '" + R.LOGICAL + "' (" + R.PATH + "): material '" + M.name +
                "' matches no medium of the data file's media (" + media_list() +
                "); name the material as a medium, or give the volume <auxiliary auxtype=\"medium\" "
                "auxvalue=\"...\"/>");
        if (R.MEDIUM == 0 && R.HOW.empty()) R.HOW = "material name";
    }

    // The detector volumes and the source volume, by their logical volumes' names.
    std::set<std::string> names;
    for (int32_t r = 1; r < OUTREG(); ++r)
        names.insert(REGION[r].LOGICAL);
    auto known = [&](const std::string &v, const char *what) {
        if (names.count(v)) return;
        std::string list;
        for (const std::string &n : names)
            list += (list.empty() ? "" : ", ") + n;
        bad(std::string(what) + " '" + v + "' is no volume of the geometry (its logical volumes: " + list +
            ")");
    };
    for (const std::string &v : GDMLIN.DETVOL)
        known(v, "detector volume");
    for (int32_t r = 1; r < OUTREG(); ++r) {
        REGION[r].DETECTOR =
            std::find(GDMLIN.DETVOL.begin(), GDMLIN.DETVOL.end(), REGION[r].LOGICAL) != GDMLIN.DETVOL.end();
        if (REGION[r].DETECTOR && REGION[r].MEDIUM == 0)
            bad("detector volume '" + REGION[r].LOGICAL + "' is vacuum: nothing could deposit energy in it");
    }
    g_srcreg.clear();
    if (!GDMLIN.SRCVOL.empty()) {
        known(GDMLIN.SRCVOL, "source volume");
        for (int32_t r = 1; r < OUTREG(); ++r)
            if (REGION[r].LOGICAL == GDMLIN.SRCVOL) g_srcreg.push_back(r);
        if (GDMLIN.SRCPLC > static_cast<int32_t>(g_srcreg.size()))
            bad("source volume '" + GDMLIN.SRCVOL + "' has " + std::to_string(g_srcreg.size()) +
                " placements, not " + std::to_string(GDMLIN.SRCPLC));
        if (GDMLIN.SRCPLC > 0) g_srcreg = {g_srcreg[GDMLIN.SRCPLC - 1]};
        const vecgeom::VUnplacedVolume *u = NAVREG[g_srcreg[0]].PV->GetUnplacedVolume();
        Vector3D<Precision> lo, hi;
        u->Extent(lo, hi);
        // The volume's own capacity: its solid's less its daughters' (which lie inside it).
        g_cap = u->Capacity();
        for (const VPlacedVolume *d : NAVREG[g_srcreg[0]].PV->GetLogicalVolume()->GetDaughters())
            g_cap -= d->GetUnplacedVolume()->Capacity();
        if (!(g_cap > 0.0) || !(hi.x() > lo.x() && hi.y() > lo.y() && hi.z() > lo.z()))
            bad("source volume '" + GDMLIN.SRCVOL + "' has no volume");
    }
    g_loaded = true;
}

std::vector<int32_t> VOLREG() {
    return g_srcreg;
}
double VOLCAP() {
    return g_cap;
}

void VOLSAM(double *S, int32_t &IR) {
    const int32_t n = static_cast<int32_t>(g_srcreg.size());
    int32_t k = 0;
    if (n > 1) k = std::min(n - 1, static_cast<int32_t>(RNDM() * n));
    IR = g_srcreg[k];
    const Navreg &R = NAVREG[IR];
    Vector3D<Precision> lo, hi;
    R.PV->GetUnplacedVolume()->Extent(lo, hi);
    vecgeom::Transformation3D m;
    R.STATE->TopMatrix(m); // world -> the volume's frame
    for (int64_t trial = 0;; ++trial) {
        const double x = lo.x() + (double(hi.x()) - lo.x()) * RNDM();
        const double y = lo.y() + (double(hi.y()) - lo.y()) * RNDM();
        const double z = lo.z() + (double(hi.z()) - lo.z()) * RNDM();
        const Vector3D<Precision> local(static_cast<Precision>(x), static_cast<Precision>(y),
                                        static_cast<Precision>(z));
        if (R.PV->GetUnplacedVolume()->Contains(local)) {
            const Vector3D<Precision> g = m.InverseTransform(local);
            if (FIND(g.x(), g.y(), g.z()) == IR) { // not in a daughter of the volume
                S[0] = g.x();
                S[1] = g.y();
                S[2] = g.z();
                return;
            }
        }
        if (trial > 100000000)
            bad("source volume '" + GDMLIN.SRCVOL + "': no point found in it in 10^8 trials");
    }
}

void MATTER(double C[3], double &R) {
    if (REGION[1].MEDIUM != 0) { // the world itself holds matter
        C[0] = C[1] = C[2] = 0.0;
        R = -1.0;
        return;
    }
    double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (const auto &k : NAVREG[1].KIDS) {
        const VPlacedVolume *d = k.first;
        Vector3D<Precision> a, b;
        d->GetUnplacedVolume()->Extent(a, b);
        for (int c = 0; c < 8; ++c) {
            const Vector3D<Precision> corner(c & 1 ? b.x() : a.x(), c & 2 ? b.y() : a.y(),
                                             c & 4 ? b.z() : a.z());
            const Vector3D<Precision> g = d->GetTransformation()->InverseTransform(corner);
            for (int i = 0; i < 3; ++i) {
                lo[i] = std::min(lo[i], double(g[i]));
                hi[i] = std::max(hi[i], double(g[i]));
            }
        }
    }
    if (NAVREG[1].KIDS.empty()) { // a world of vacuum and nothing in it
        C[0] = C[1] = C[2] = 0.0;
        R = 0.0;
        return;
    }
    double r2 = 0.0;
    for (int i = 0; i < 3; ++i) {
        C[i] = 0.5 * (lo[i] + hi[i]);
        r2 += 0.25 * (hi[i] - lo[i]) * (hi[i] - lo[i]);
    }
    R = std::sqrt(r2);
}

int32_t OVERLAPS(int32_t N) {
    // Each logical volume once: its daughters are the same in every placement.
    std::set<const LogicalVolume *> seen;
    int32_t found = 0;
    for (int32_t r = 1; r < OUTREG(); ++r) {
        const LogicalVolume *lv = NAVREG[r].PV->GetLogicalVolume();
        if (!seen.insert(lv).second) continue;
        const auto &kids = lv->GetDaughters();
        const vecgeom::VUnplacedVolume *mother = lv->GetUnplacedVolume();
        for (size_t i = 0; i < kids.size(); ++i) {
            const VPlacedVolume *d = kids[i];
            bool out = false;
            std::vector<bool> hit(kids.size(), false);
            for (int32_t k = 0; k < N; ++k) {
                const Vector3D<Precision> p = d->GetUnplacedVolume()->SamplePointOnSurface();
                const Vector3D<Precision> pm = d->GetTransformation()->InverseTransform(p);
                if (!out && mother->Inside(pm) == vecgeom::kOutside) {
                    out = true;
                    ++found;
                    std::fprintf(stderr,
                                 "%s: overlap: '%s' (in '%s') reaches outside its mother at (%g, %g, %g) cm "
                                 "of the mother's frame\n",
                                 g_prog.c_str(), d->GetLabel().c_str(), lv->GetName(), double(pm.x()),
                                 double(pm.y()), double(pm.z()));
                }
                for (size_t j = 0; j < kids.size(); ++j) {
                    if (j == i || hit[j]) continue;
                    const Vector3D<Precision> ps = kids[j]->GetTransformation()->Transform(pm);
                    if (kids[j]->GetUnplacedVolume()->Inside(ps) == vecgeom::kInside) {
                        hit[j] = true;
                        ++found;
                        std::fprintf(stderr,
                                     "%s: overlap: '%s' and '%s' (in '%s') overlap at (%g, %g, %g) cm of the "
                                     "mother's frame\n",
                                     g_prog.c_str(), d->GetLabel().c_str(), kids[j]->GetLabel().c_str(),
                                     lv->GetName(), double(pm.x()), double(pm.y()), double(pm.z()));
                    }
                }
            }
        }
    }
    return found;
}

} // namespace gdml
