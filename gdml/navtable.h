// The navigation tables of gdmldet's regions (set-up by geometry.cpp, read by HOWFAR): for
// each region its navigation state, the navigator of its logical volume, its mother region
// and its daughters' regions, so that the region beyond a boundary is found from the state
// VecGeom propagates without a search of the whole tree.
#pragma once

#include <VecGeom/navigation/NavigationState.h>
#include <VecGeom/navigation/VNavigator.h>
#include <VecGeom/volumes/PlacedVolume.h>

#include <cstdint>
#include <vector>

namespace gdml {

struct Navreg {
    vecgeom::NavigationState *STATE;  // the touchable (null for the region beyond the world)
    const vecgeom::VNavigator *NAV;   // the navigator of its logical volume
    const vecgeom::VPlacedVolume *PV; // its placed volume
    int32_t LEVEL;                    // depth below the world (0)
    int32_t PARENT;                   // the mother's region (0 for the world)
    std::vector<std::pair<const vecgeom::VPlacedVolume *, int32_t>> KIDS; // daughters and their regions
};
extern std::vector<Navreg> NAVREG; // 1-based, as REGION

// The region of navigation state S, starting the search from region FROM (its daughters and
// its mother first); OUTREG() for a state outside the world.
int32_t REGOF(const vecgeom::NavigationState &S, int32_t FROM);

} // namespace gdml
