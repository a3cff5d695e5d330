// The run description: a TOML file with named sections (source, detector, scoring, run)
// that stands for the positional run parameter file of slabdet or cyldet. It is translated
// into the positional parameters, which the program then reads and checks as always; the
// positional file is written beside the outputs for the record. Also the plain-words
// description of a run (--describe).
#pragma once

#include "driver/run/rdcells.h"
#include "driver/run/rdprog.h"

#include <cstdint>
#include <string>
#include <vector>

// Translates the run description FILE into PARAM[1..n] (n = 126 or 65). Sets PARKEY for every
// position taken from a key; applies run.generator, run.seed and scoring.fwhm to RUNOPT unless
// an option gave them. A fault of the description (not TOML, a missing section or key, an
// unknown key, a wrong type, an unknown medium, a source outside the cells) prints one
// message that names the file, the line and the key on standard error, exit status 1.
void RDTRAN(const Rdprog& G, const char* PROG, const std::string& FILE, double* PARAM);

// Writes the positional file of PARAM (n numbers, free format) to PATH, followed by a line
// that says where it came from (the programs read no further than the n-th number), whole
// under a temporary name renamed when complete (a failed write stops the run, status 2, and
// leaves nothing under PATH). An existing file at PATH that holds other numbers and was not
// written so is left alone: the run stops (exit status 1) rather than overwrite it.
void RDSAVE(const Rdprog& G, const char* PROG, const std::string& PATH, const double* PARAM, const std::string& FROM);

// The run description's translation, the first step of a program's start: when --config was
// given, translates it, locks the output folder, refuses a description or data file that is
// one of the outputs and chooses where the positional file goes (PARPTH), from which the run
// parameters are read. A hand-written positional file with other numbers at that name is
// left alone: the translation then goes beside it, named after the description
// ("vaskcylind-run.dat" for run.toml).
void RDSTEP(const Rdprog& G, const char* PROG, const char* PARFIL);
// Writes the translation of RDSTEP to PARPTH (nothing without --config). Called once the
// media the run needs are made, so that a run stopped before then leaves no file behind.
void RDWRIT(const Rdprog& G, const char* PROG);

// The input files of the run as rank 0 finds them, for the other ranks of an MPI run: the run
// parameter file (the translated one with --config), the data file, the run description.
std::vector<std::string> INPFLS(const Rdprog& G, const char* PARFIL);
// On a rank other than 0, after the inputs arrived in its own folder: they are read there
// under the programs' file names (the data file is renamed vaskjob.xse), no output goes to
// --output-dir, and the run description is translated again for the options it sets
// (generator, seed, resolution model). Nothing on rank 0.
void INPLOC(const Rdprog& G, const char* PROG, const char* PARFIL);

// The detector (layers, rows and columns or slabs and rings, with media and sizes) and the
// source in plain words, from PARAM[1..n], on standard output.
std::string RDWORDS(const Rdprog& G, const double* PARAM);

// --describe: reads the run parameters (from the positional file, or from the translated run
// description), checks them as a run does, prints RDWORDS and ends the process (status 0).
// CHECK runs the program's checks of SLABIN.PARAM / CYLIN.PARAM; PARAM is that array.
[[noreturn]] void RDDESC(const Rdprog& G, const char* PROG, const char* PARFIL, double* PARAM, void (*CHECK)());
