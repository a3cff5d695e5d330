// HOWFAR of gdmldet: one call of VecGeom's navigator of the particle's region gives the
// distance to the next boundary along the flight, the state beyond it and the safety (DNEAR);
// the region beyond is looked up from that state.
#include "gdml/howfar.h"

#include "gdml/geometry.h"
#include "gdml/navtable.h"
#include "kernel.h"

#include <algorithm>
#include <cmath>

namespace {
// The state beyond the boundary, written by the navigator (made at the first call, with the
// depth of the geometry).
vecgeom::NavigationState *g_next = nullptr;
} // namespace

void gdml::HOWFAR() {
    const int32_t NP = STACK.NSTK;
    const int32_t IR = STACK.IR[NP];
    const Navreg &R = NAVREG[IR];
    if (R.STATE == nullptr) { // beyond the world
        EPCONT.IDROP = 1;
        return;
    }
    if (g_next == nullptr)
        g_next = vecgeom::NavigationState::MakeInstance(vecgeom::GeoManager::Instance().getMaxDepth());
    const vecgeom::Vector3D<vecgeom::Precision> P(STACK.X[NP], STACK.Y[NP], STACK.Z[NP]);
    // The kernel's direction is a unit vector to single precision; VecGeom (built in double
    // precision here) asks for one to its own precision: the same direction, normalised.
    const double U = STACK.U[NP], V = STACK.V[NP], W = STACK.W[NP];
    const double n = std::sqrt(U * U + V * V + W * W);
    const vecgeom::Vector3D<vecgeom::Precision> D(U / n, V / n, W / n);
    const float USTEP = EPCONT.USTEP;
    vecgeom::Precision safety = 0;
    const vecgeom::Precision step =
        R.NAV->ComputeStepAndSafetyAndPropagatedState(P, D, USTEP, *R.STATE, *g_next, true, safety);
    STACK.DNEAR[NP] = safety > 0 ? float(safety) : 0.0f;
    if (step < USTEP) { // a boundary before the end of the step
        // The kernel's positions are single precision: a step shorter than a few units in the
        // last place of the coordinates does not move the particle, which would then sit on
        // the near side of the boundary in the region beyond it, and go back and forth. Such a
        // step is lengthened to EPS (2^-20 of the largest coordinate, at least 2^-20 cm,
        // about 1E-6 cm) and the region beyond is the one that holds the point reached.
        const double big = std::max({1.0, std::fabs(double(STACK.X[NP])), std::fabs(double(STACK.Y[NP])),
                                     std::fabs(double(STACK.Z[NP]))});
        const double EPS = big * (1.0 / 1048576.0);
        if (step < EPS && EPS < USTEP) {
            EPCONT.USTEP = float(EPS);
            const float X = float(STACK.X[NP] + STACK.U[NP] * double(EPCONT.USTEP));
            const float Y = float(STACK.Y[NP] + STACK.V[NP] * double(EPCONT.USTEP));
            const float Z = float(STACK.Z[NP] + STACK.W[NP] * double(EPCONT.USTEP));
            const int32_t IRN = FIND(X, Y, Z);
            EPCONT.IRNEW = IRN == 0 ? OUTREG() : IRN;
        } else {
            EPCONT.USTEP = step > 0 ? float(step) : 0.0f;
            EPCONT.IRNEW = REGOF(*g_next, IR);
        }
    }
}
