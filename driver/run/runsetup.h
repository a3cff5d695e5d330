// Set-up steps that slabdet and cyldet share: the twelve built-in media, checks of the run
// parameters, K-edge marking, the media and region listings, the fluorescence set-up call,
// the source-energy check against the loaded data, and the run state of the history loop.
#pragma once

#include "driver/blocks/runopt.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The most run parameters a program reads (slabdet's 126).
constexpr int32_t MXPARM = 126;

// The run parameter file read in place of the program's own (the positional file written
// from a run description); empty: the program's file in the working folder.
extern std::string PARPTH;
// Where a run parameter came from when not from the positional file: "RUN DESCRIPTION KEY
// source.energy", "OPTION --histories"; the fatal messages of the checks name it in place of
// the position. Empty: the position in the run parameter file.
extern std::string PARKEY[MXPARM + 1];

// Opens the five files of a run: unit 6 vaskjob.out, 8 vaskjob.dummy, 12 vaskjob.xse,
// 15 the run parameter file PARFIL, 10 vordata.out (listing, echo and results replaced from
// the start; the two inputs must exist). PROG names the program in I/O-error explanations,
// NAME in the set-up messages. The outputs go to --output-dir when given, the data file is
// that of --data, and the parameters are read from PARPTH when set.
void OPENFL(const char* PROG, const char* NAME, const char* PARFIL);
// The run parameters that options replace, right after the read: NCASE (2) by --histories.
void PAROVR(double* PARAM);

// The twelve built-in media, medium index = position + 1.
constexpr int32_t NBUILT = 12;
extern const char* const MEDARR[NBUILT];

// NMED and the medium names (blank-padded to 24 characters) into MEDNAM: the names of
// --media, or the twelve built-in ones.
void MEDSET();

// Checks of the run parameters, made right after they are read and before any history.
// Each failure is one fatal message naming the program, the parameter's position in the
// run parameter file, its name, the value found and the range allowed (exit status 1).
[[noreturn]] void PARBAD(int32_t IPOS, const char* NAME, double VALUE, const char* ALLOWED);
// The checks of the positions both programs share: EI (1), NCASE (2), DELTAE (3),
// DETMED (6), RESOL (7), IQI (8) and the medium indices of regions 2..41 (22..61).
// PARAM is 1-based. CELLS false (a program whose detectors are volumes): DETMED and the
// media of the cells are not checked.
void PARCHK(const double* PARAM, bool CELLS = true);
// A medium index (truncated toward zero) in 0..12 at position IPOS for region IREG.
void MEDCHK(const double* PARAM, int32_t IPOS, int32_t IREG);
// A dimension (cm) at position IPOS: at least 0.
void DIMCHK(const double* PARAM, int32_t IPOS, const char* NAME);
// The start region IRI at position IPOS: an integer region IRLO..IRHI of the geometry, and
// one of the cells ICLO..ICHI (the regions OUTSID, named in the message, discard every
// particle).
void IRICHK(const double* PARAM, int32_t IPOS, int32_t IRLO, int32_t IRHI, int32_t ICLO, int32_t ICHI,
            const char* OUTSID);
// The run parameters of a program of built-in cells that PARCHK leaves: its dimensions, the
// start region and the media of its cells beyond region 41, as the program's own table gives
// them (slab/setup.cpp, cylinder/setup.cpp).
struct Cellpar {
    std::vector<std::pair<int32_t, const char*>> DIMS; // each dimension's position and name, in the order checked
    int32_t IRIPOS;     // the start region's position: a region 1..IRHI, and a cell 2..ICHI
    int32_t IRHI, ICHI;
    const char* OUTSID; // the regions that are no cell (they discard every particle)
    int32_t MEDLO, MEDHI; // positions of the media of regions 42 on (position - 25); MEDLO 0: none
};
// PARCHK, then the checks of TABLE in its order (DIMCHK, IRICHK, MEDCHK).
void CELCHK(const double* PARAM, const Cellpar& TABLE);
// Warnings of runs that would quietly lose their result, on the listing and standard error,
// after the set-up (needs RUNINI): the spectrum's bins end below the energy a history brings.
void RUNWRN();
// One warning record on the listing, and the same line on standard error.
void WARNIN(const char* MSG);

// The region of a program's geometry that holds the point (X, Y, Z): IR itself when the
// point lies in region IR, its boundary included; otherwise the region found. Each program
// defines it beside its HOWFAR, from the same planes (and cylinders).
using Locate = int32_t (*)(float X, float Y, float Z, int32_t IR);
// The start point: finite, and in region IRI of the geometry WHERE locates in (stops the run
// with the point and the region found, exit status 1). Called once the geometry is built.
void STRCHK(Locate WHERE);

// K-edge marking of regions 2..NREG-1 whose medium equals DETMED (NAI, SI, GE and
// POLYPROPYLENE: iodine, silicon, germanium, carbon), for the built-in media; with --media
// nothing here (KCOMP marks them after HATCH).
void KMARK(int32_t NREG);
// With --media: regions 2..NREG-1 of the detector medium get the K fluorescence of its
// heaviest element, from the composition HATCH loaded.
void KCOMP(int32_t NREG);
// Rayleigh switches (IRAYRG) of regions 1..NREG as --rayleigh asks, before HATCH.
void RAYMRK(int32_t NREG);
// With --rayleigh: after the region listing, the regions that have Rayleigh scattering.
void RAYLST(int32_t NREG);
// The media listing (density, radiation length and energy limits as loaded) and the region
// listing (medium and cut-offs after HATCH) of regions 1..NREG.
void MEDLST(int32_t NREG);
// The electron-step settings of the command line into the kernel (ESTOPT, SMAXG), before
// HATCH (which copies SMAXG into every region's SMAXR).
void ESTSET();
// The listing record of the electron-step settings, after the region listing: written
// unless the run uses the classic step with no step option, whose listing stays as it was.
void ESLIST();
// The results' record of the electron-step algorithm (cyldet, gdmldet): the classic step is
// the program's original calculation, "Default VOR4"; the random hinge and the mixed step are
// named.
void ESRESU();
// KCOMP, then EDGSET(NREG) once if any region 1..NREG has a K-edge element.
void EDGCHK(int32_t NREG);
// Rejects a source energy beyond what the data of the media of regions 1..NREG cover,
// counting the secondaries it can make (stops the run, exit status 1).
void ECOVER(int32_t NREG);

// The steps of both set-ups once the program's regions are set: the Rayleigh switches
// (RAYMRK), the electron-step and Compton models, HATCH, the media and region listings, the
// source-energy check and the fluorescence set-up of regions 1..NREG.
void MEDDAT(int32_t NREG);
// The closing steps of both set-ups, after the geometry: both tallies cleared for regions
// 1..NREG and the run state of the history loop (RUNINI).
void RUNCLR(int32_t NREG);
