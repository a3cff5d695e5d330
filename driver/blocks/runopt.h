// The run's settings, the block every room of the shared layer reads: what the command line
// (and the run description) asked for (RUNOPT, with the source options), the program's name in
// the messages, the output folder's paths and the version.
#pragma once

#include "data/compin.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

// The source options (part of the run options).
struct Srcopt {
    std::vector<double> LINEE; // --source-lines: energies, MeV (total energy, as EI)
    std::vector<double> LINEI; // their intensities (relative; with --cascade, per history, at most 1)
    bool CASCAD = false;       // --cascade: every line in every history
    bool ANGCOR = false;       // --angular-correlation: the 4-2-0 correlation of a two-line cascade
    bool PTSRC = false;        // --point-source X,Y,Z
    double PTX = 0, PTY = 0, PTZ = 0;
    int32_t IBEAM = 0;         // --beam: BEAM_NONE, BEAM_DISC (radius BEAMR), BEAM_RECT (BEAMWX x BEAMWY)
    double BEAMR = 0, BEAMWX = 0, BEAMWY = 0;
    bool VOLSRC = false;       // a volume source of the program's geometry (gdmldet's source.volume)
};
enum { BEAM_NONE = 0, BEAM_DISC = 1, BEAM_RECT = 2 };

// RUNOPT: what the command line asked for.
struct Runopt {
    int32_t GENERATOR;  // RNG_MCG (default) or RNG_PHILOX
    bool SEEDSET;       // --seed given
    uint64_t SEED;      // the congruential start (low 32 bits) or the Philox key
    int32_t JOBS;       // worker processes (0 on the command line: every core the process may use)
    // --media: the names of the media, medium index = position (empty: the built-in twelve)
    std::vector<std::string> MEDIA;
    // --rayleigh: RAYL_OFF, RAYL_ALL (every region of matter) or RAYL_NAMED (the regions of
    // the media named in RAYMED)
    int32_t IRAYOP;
    std::vector<std::string> RAYMED;
    int32_t ESALG;      // electron-step algorithm: ESALG_MIXED (default), ESALG_HINGE or ESALG_CLASSIC
    float ESTEPE;       // --estep: largest fractional energy loss per electron step (0: not given)
    float SMAX;         // --smax: largest electron step, cm (0: not given)
    bool GENSET = false;      // --generator given (wins over the run description's run.generator)
    // Files and counts (empty / 0 when not given).
    std::string CONFIG = {};  // --config FILE: the run description (TOML) to translate
    std::string WORKDIR = {}; // --workdir/-C DIR: the folder the run starts in (every other path is taken from it)
    std::string DATA = {};    // --data FILE: the cross-section data file (default vaskjob.xse)
    std::string OUTDIR = {};  // --output-dir DIR: where the outputs go (default the working folder)
    bool HISTSET = false;      // --histories given
    int64_t HISTORIES = 0;  // --histories N: overrides NCASE (checked as NCASE is)
    bool DESCRIBE = false;     // --describe: print the geometry and the source in words, then stop
    bool OVERLAPS = false;     // --check-overlaps: test the volumes of the geometry for overlaps, then stop
    // --fwhm a,b,c: FWHM(E) = sqrt(a + b E + c E^2), MeV, in place of the one-parameter width.
    bool FWHMSET = false;
    double FWHM[3] = {0.0, 0.0, 0.0};
    // --source-lines, --cascade, --angular-correlation, --point-source, --beam
    Srcopt SRC = {};
    // Where the settings came from: the options given on the command line (they win over the
    // run description), and for each option whose value a key of the run description gave,
    // "FILE:LINE: KEY" (the name the messages use for it).
    std::set<std::string> ONCLI = {};
    std::map<std::string, std::string> BYKEY = {};
    int32_t COMPTON = ICOMPT_BOUND; // --compton: ICOMPT_BOUND (default), ICOMPT_FREE or ICOMPT_DOPPLER
    // --seed given with a run description but no --generator: checked once run.generator is known.
    bool SEEDCLI = false;
    // --fluorescence: 0 classic (K X-rays of one element a detector medium, the default), 1 shells
    // (K and L X-rays of every element of every medium; samplers/fluor.h)
    int32_t FLUOR = 0;
};
enum { RAYL_OFF = 0, RAYL_ALL = 1, RAYL_NAMED = 2 };
extern Runopt RUNOPT;

// The start of the congruential generator when no seed is given.
constexpr uint64_t MCG_DEFAULT_SEED = 17847465;

// Name of the program in the set-up messages ("SLABDET", "CYLDET").
extern const char* PRGNAM;

// The path of an output file NAME: in --output-dir when given, else in the working folder.
std::string OUTPTH(const char* NAME);

// The version string of the programs.
const char* VERSION();
