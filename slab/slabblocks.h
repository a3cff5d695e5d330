// The geometry blocks of slabdet: the region and cell counts (PASSIT) and the 17 planes of
// the four layers of 5 x 5 cells (PLADTA).
#pragma once

#include <cstdint>

namespace slab {

// PASSIT: counts set at set-up and read by HOWFAR.
struct SlabPassit {
    int32_t NREG;  // 106 regions; also the region count of EDGSET, ECNSV1 and NTALLY
    int32_t NPERL; // 25 cells per layer
    int32_t NCELL; // 100 detector cells
};
extern SlabPassit PASSIT;

// PLADTA: a point on each plane and its unit normal, PCOORD[i][j] = coordinate i (x, y, z)
// of plane j, in cm. Planes 1-5 are normal to z, 6-11 to y, 12-17 to x.
struct SlabPladta {
    float PCOORD[3 + 1][100 + 1];
    float PNORM[3 + 1][100 + 1];
};
extern SlabPladta PLADTA;

} // namespace slab
