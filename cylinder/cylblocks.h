// The geometry blocks of cyldet: region and surface counts, the nine z-planes and the five
// coaxial cylinders. (The scoring blocks TOTALS and LINES are those of slabdet.)
#pragma once

#include <cstdint>

namespace cylinder {

// PASSIT: counts set at set-up and read by HOWFAR.
struct CylPassit {
    int32_t NREG;  // 43 regions
    int32_t NPLAN; // 9 z-planes
    int32_t NCYL;  // 5 cylinders, rings per slab
    int32_t NCELL; // 40 detector cells
};
extern CylPassit PASSIT;

// PLADTA: a point on each plane and its unit normal, PCOORD[i][j] = coordinate i of plane j.
struct CylPladta {
    float PCOORD[3 + 1][9 + 1];
    float PNORM[3 + 1][9 + 1];
};
extern CylPladta PLADTA;

// CYLDTA: the cylinder radii (cm) and their squares; all share the z axis.
struct Cyldta {
    float CYRAD[5 + 1];
    float CYRAD2[5 + 1];
};
extern Cyldta CYLDTA;

} // namespace cylinder
