// The command line of slabdet and cyldet: one parser for both programs. With no option the
// programs run as they always did (the congruential generator from its fixed start, one
// process, the files of the working folder).
#pragma once

#include "data/compin.h"
#include "driver/source/source.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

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
    int32_t ESALG;      // electron-step algorithm: ESALG_HINGE (default), ESALG_CLASSIC or ESALG_MIXED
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

// What --help says of a program: its name, one line of what it does, the run parameter file
// it reads.
struct Proginfo {
    const char* NAME;    // "slabdet"
    const char* SUMMARY; // one line
    const char* PARFIL;  // "vaskslab.dat"
    int32_t NPARAM;      // numbers the run parameter file holds
    bool OVERLAPS = false; // the program offers --check-overlaps (a geometry of volumes)
};

// The start of the congruential generator when no seed is given.
constexpr uint64_t MCG_DEFAULT_SEED = 17847465;

// Parses the command line into RUNOPT before any file is opened. --help and --version print
// to standard output and end the process with status 0; an unknown option, a malformed value
// or a value out of range prints one message to standard error and ends it with status 1.
void RUNARG(int argc, char** argv, const Proginfo& INFO);

// True when option OPT ("--media") was given on the command line.
bool OPTCLI(const std::string& OPT);
// The seed against the generator: an mcg seed must be odd and within 32 bits (FROM names
// the option or key in the message, exit status 1).
void SEEDCK(const char* PROG, const std::string& FROM);
// TEXT on standard output, flushed and checked: a failed write ends the process with status 2.
void PRNTXT(const char* PROG, const std::string& TEXT);
// How a message names the setting of option OPT: "FILE:LINE: KEY" when a key of the run
// description gave it, else the option.
std::string OPTNAM(const std::string& OPT);

// The faults of a list of media names (at most 20, 1 to 24 printing characters each, no name
// twice): "" or the message of the first.
std::string MEDFLT(const std::vector<std::string>& MEDIA);
// The fault of the name of a medium: "" or the message.
std::string NAMFLT(const std::string& NAME);

// The processes of --jobs N (run.jobs): N, or for 0 every core this process may use.
int32_t JOBSOF(int64_t N);
// The electron-step algorithm of a checked name: "classic", "mixed", otherwise the hinge.
int32_t ESALGOF(const std::string& NAME);

// The checks of settings taken together (Rayleigh media among the run's media, a cascade with
// lines of intensity at most 1, the angular correlation's two lines and isotropic source, a
// point source or a beam, several workers only with the counter-based generator), once every
// setting is known: after the options (no run description) or after the run description. A
// fault prints one message naming the options or keys and ends the process with status 1.
void RUNCHK(const char* PROG);

// Reads "a,b,c" (three numbers, each from 0 to 1000000) into ABC; false when malformed.
bool FWHMPARSE(const std::string& TEXT, double ABC[3]);

// The path of an output file NAME: in --output-dir when given, else in the working folder.
std::string OUTPTH(const char* NAME);

// The version string of the programs.
const char* VERSION();
