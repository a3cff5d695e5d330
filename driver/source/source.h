// The sources of the run options: lines of several energies (one per history, sampled by
// intensity, or all in one history as a cascade, optionally with the angular correlation of
// a 4-2-0 cascade), an isotropic point source outside the detector whose directions are
// drawn only into the cone that encloses the detector (each history weighted by the cone's
// solid-angle fraction), and a broad parallel beam over a disc or rectangle of the front
// face. Without a source option nothing here is used and the history loop is unchanged.
#pragma once

#include "driver/blocks/progblocks.h"
#include "driver/blocks/runopt.h"

#include <cstdint>
#include <string>
#include <vector>

// Lines a source may have.
constexpr int32_t MXLINE = 20;
// Partial sum peaks of a cascade counted besides the sum of all its lines: every subset of two
// or more lines (not all) for up to 8 lines (246 subsets), the pairs for more (at most 190).
constexpr int32_t MXPSUM = 246;

// Parses the values of --source-lines ("E1:I1,E2:I2,..." or "E" alone, intensity 1),
// --point-source ("X,Y,Z") and --beam ("disc:R" or "rect:WX,WY") into S; an empty string
// leaves that source off. Returns "" or the message of the first fault.
std::string SRCPAR(Srcopt& S, const std::vector<std::string>& lines, const std::string& point,
                   const std::string& beam);

// The largest coordinate of a point source and the largest beam size, cm.
constexpr double SRCMAX = 1.0E12;
// The fault of a line of ENERGY E (MeV) and intensity I: "" or the message.
std::string LINFLT(double E, double I);

// The outer body of the geometry, as the program's set-up gives it: a box (slabdet's
// cells) or a cylinder about the z axis (cyldet), and the region of a point on its surface;
// or a navigated geometry (gdmldet), where a history starts at its source point itself in the
// region that holds it, and the cone of a point source encloses the sphere about its matter.
struct Srcgeo {
    int32_t KIND;                  // GEO_BOX, GEO_CYL or GEO_NAV
    double XLO, XHI, YLO, YHI;     // box: the x and y extent, cm
    double RCYL;                   // cylinder: the outer radius, cm
    double ZLO, ZHI;               // both: the front and back planes, cm
    // The region of the cell that a particle at (X, Y, Z) on face FACE of the body, moving
    // along (U, V, W) into it, is in.
    int32_t (*LOCATE)(float X, float Y, float Z, float U, float V, float W, int32_t FACE);
    // GEO_NAV: the sphere (centre CX, CY, CZ, radius CR, cm) that encloses the matter of the
    // geometry (CR < 0: the matter fills the world, no cone), the region that holds a point
    // (0 outside the world), and the volume source (null: none), which draws a start point
    // and its region.
    double CX, CY, CZ, CR;
    int32_t (*FIND)(double X, double Y, double Z);
    void (*SAMPLE)(double* S, int32_t& IR);
};
enum { GEO_BOX = 1, GEO_CYL = 2, GEO_NAV = 3 };
// Faces of the body: front (z = ZLO), back (z = ZHI), the cylinder's side, the box's sides.
enum { FACE_FRONT = 1, FACE_BACK = 2, FACE_SIDE = 3, FACE_XLO = 4, FACE_XHI = 5, FACE_YLO = 6, FACE_YHI = 7 };

// The slab index of coordinate Q among the planes P[1..NP] (non-decreasing) for a particle
// moving with direction cosine DQ along that axis: the slab j with P[j] <= Q < P[j+1] (moving
// up or along) or P[j] < Q <= P[j+1] (moving down), so that a point on a plane is in the slab
// it moves into; an empty slab is never chosen, and a point just outside (rounding) gets the
// first or the last slab.
int32_t SLABOF(const float* P, int32_t NP, float Q, float DQ);

// True when the histories start where their rays enter the detector (--point-source or
// --beam), not at the start point of the run parameters.
bool SRCEXT();

// The state of the source of the run, set by SRCSET.
struct Source {
    bool ON;          // any source option: the history loop takes the source's path
    int32_t NLINE;    // lines (1 without --source-lines: the run's EI)
    double E[MXLINE + 1];   // line energies
    double CUM[MXLINE + 1]; // one per history: cumulative intensities, CUM[NLINE] = 1
    double PEM[MXLINE + 1]; // cascade: probability that line i is emitted in a history
    double COSA;      // point source: cosine of the cone's half-angle (-1: the whole sphere)
    double FRAC;      // point source: the cone's solid-angle fraction (1 - COSA)/2
    double ZLO;       // the front face of the body (where a beam starts), cm
    double ONEMC;     // point source: 1 - COSA, with its digits for a narrow cone
    double AX[3], E1[3], E2[3]; // point source: the cone's axis and two unit vectors across it
    // Cascade: the partial sum peaks, by the subset of lines (bit i-1 for line i) and energy,
    // in the order of the subset's size, then of its bits.
    int32_t NPSUM;
    uint32_t PSMASK[MXPSUM + 1];
    double PSE[MXPSUM + 1];
};
extern Source SOURCE;

// The per-line sums of the source: weighted counts of the histories whose deposit (before
// broadening) is within 0.1 % of each line's energy, of the cascade's sum of all lines
// (index NLINE + 1) and of its partial sums (NLINE + 1 + k, k = 1..NPSUM), per batch; and the
// weighted kinetic energy brought into the detector.
struct Srccnt {
    double LNCNT[MXLINE + 2 + MXPSUM];
    float LNPB[MXLINE + 2 + MXPSUM][NBATCH + 1];
    double ESRC;
};
extern Srccnt SRCCNT;

// The lines of the run and the run's EI (the highest line energy, which the data must cover),
// from the source options; call after the run parameters are held, before the energy check.
void SRCHLD();

// After the geometry is set up: the checks of the source against the geometry (a stop with
// exit status 1 for a point source inside the body, a body without volume, an angular
// correlation without an isotropic source), the cone of a point source and the listing
// records that describe the source.
void SRCSET(const Srcgeo& GEO);

// Directions: the isotropic one of the programs (rejection from the cube, three draws a
// trial) and the 4-2-0 correlated one: the angle to D0 from W(theta) = 1 + a2 cos^2 + a4 cos^4
// (a2 = 1/8, a4 = 1/24) by rejection, two draws a trial, then the azimuth, one draw.
void ISODIR(float& U, float& V, float& W);
void CORDIR(const double* D0, double* D);

// One particle of a history from the source: energy, start, direction, region.
struct Srcpar {
    float E, X, Y, Z, U, V, W;
    int32_t IR;
};
// Emits the history: fills P with the particles that enter the geometry (N of them), the
// history's weight WT, EFULL, the energy of all the lines it emitted, and their number NEMIT.
void SRCEMT(Srcpar* P, int32_t& N, float& WT, double& EFULL, int32_t& NEMIT);
