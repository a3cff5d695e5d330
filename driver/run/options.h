// The command line of slabdet and cyldet: one parser for both programs. With no option the
// programs run as they always did (the congruential generator from its fixed start, one
// process, the files of the working folder).
#pragma once

#include "driver/blocks/runopt.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

// What --help says of a program: its name, one line of what it does, the run parameter file
// it reads.
struct Proginfo {
    const char* NAME;    // "slabdet"
    const char* SUMMARY; // one line
    const char* PARFIL;  // "vaskslab.dat"
    int32_t NPARAM;      // numbers the run parameter file holds
    bool OVERLAPS = false; // the program offers --check-overlaps (a geometry of volumes)
};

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
