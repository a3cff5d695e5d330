// The geometry of gdmldet: a GDML file read by VecGeom's GDML front end and navigated by
// VecGeom. Every placed-volume instance (touchable) is a region of the kernel; the tables
// region -> navigation state, medium and detector, and the map from a navigation state back
// to its region, are made once at set-up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gdml {

// What the run description says of the geometry (filled when it is translated).
struct Gdmlin {
    std::string FILE;                // the GDML file (relative paths from the run description's folder)
    std::string NAVIG = "bvh";       // the VecGeom navigator: "bvh", "hybrid", "abbox" or "simple"
    std::vector<std::string> DETVOL; // the logical volumes whose deposits make the pulse height
    std::string SRCVOL;              // the logical volume of a volume source ("" : none)
    int32_t SRCPLC = 0;              // its placement (1, 2, ... in the order of the regions; 0: all)
};
extern Gdmlin GDMLIN;

// One region: the touchable, its names and its medium.
struct Region {
    std::string PATH;     // the placed volumes from the world down, "World/Can/Crystal"
    std::string LOGICAL;  // the logical volume's name
    std::string MATERIAL; // the GDML material's name
    double DENSITY;       // its density in the GDML file, g/cm^3 (-1: not given)
    int32_t MEDIUM;       // the medium index of the run (0: vacuum)
    std::string HOW;      // how the medium was matched ("name", "auxiliary medium", "vacuum by density" ...)
    bool DETECTOR;        // one of the detector volumes
    int32_t PARENT;       // the region of the mother (0 for the world)
    int32_t LEVEL;        // depth below the world (0)
};

// Reads the GDML file, makes the regions (the world is region 1, the region beyond the world
// the last, NREG), matches their media (names from RDMEDI: any case, then without a "G4_"
// prefix, then the NIST material names of the built-in media; an auxiliary "medium" of the
// volume wins; vacuum by name or by a density below 1E-5 g/cm^3) and finds the detector and
// source volumes. Once per process; a fault prints one message naming the file and the volume
// on standard error and ends the process with status 1 (nothing is written).
void LOAD(const char *PROG);
bool LOADED();

extern std::vector<Region> REGION; // 1-based; REGION[NREG] is the region beyond the world
int32_t NREG();                    // regions, the one beyond the world included
int32_t OUTREG();                  // the region beyond the world (discards every particle)

// The region that holds the point (X, Y, Z), cm; 0 outside the world.
int32_t FIND(double X, double Y, double Z);
// The same as the shared layer's locate: IR when the point lies in IR, else the region found.
int32_t WHERE(float X, float Y, float Z, int32_t IR);

// The sphere that encloses the matter of the geometry: centre C, radius R (R < 0 when the
// world itself holds matter).
void MATTER(double C[3], double &R);

// The volume source: the regions of its placements (at least one; a stop at set-up when the
// volume is empty) and one start point, drawn uniformly in the chosen placement (one draw
// for the placement when there are several, then three a trial in the bounding box of the
// solid, kept when the point lies in that region itself).
void VOLSAM(double *S, int32_t &IR);
double VOLCAP(); // the capacity (volume) of one placement of the source volume, cm^3
std::vector<int32_t> VOLREG();

// --check-overlaps: N points on the surface of each daughter tested against its siblings and
// its mother; the overlaps found, one line each, on standard error; the count returned.
int32_t OVERLAPS(int32_t N);

// The navigation state of region IR (for the tests and the benchmark).
const void *STATE(int32_t IR);

} // namespace gdml
