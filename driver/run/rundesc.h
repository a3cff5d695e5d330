// The run description: a TOML file with named sections (source, detector, scoring, run)
// that stands for the positional run parameter file of slabdet or cyldet. It is translated
// into the positional parameters, which the program then reads and checks as always; the
// positional file is written beside the outputs for the record. Also the plain-words
// description of a run (--describe).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The cells of slabdet and cyldet, which their descriptions share.
enum class Geom {
    None,     // a program without built-in cells (gdmldet)
    Slab,     // slabdet: 4 layers of 5 x 5 cells, 126 parameters
    Cylinder, // cyldet: 8 slabs of 5 rings, 65 parameters
};

struct Rdctx; // the translation in progress (driver/run/rdkeys.h)

// What a program's run description and its words hold of its own: its run parameters and
// their layout, its keys, its cells and its words for --describe. The shared layer (the
// source, scoring, run and physics sections, the positional file, --describe) uses it and
// knows no program by name.
struct Rdprog {
    Geom CELLS;          // the built-in cells its [detector] section describes (Geom::None: its own)
    const char* PRGNAM;  // the program's name in the set-up messages ("SLABDET")
    int32_t NPARAM;      // numbers of its run parameter file
    std::vector<int> BREAKS; // positions after which its positional file starts a new line
    int32_t POSXYZ;      // the first of the three positions of the start point (XI, YI, ZI)
    int32_t POSIRI;      // the position of the start region IRI (0: the set-up locates the start point)
    bool NEEDCF;         // a run needs a run description (--config): its file cannot say everything
    std::vector<const char*> TOPKEYS; // top-level keys of its own, beside the shared sections
    std::vector<const char*> SRCKEYS; // keys of [source] of its own
    // Reads its [detector] section and keys of its own (T.doc is the document) into its
    // positions and its own blocks; after the source section.
    void (*DETECTOR)(Rdctx& T);
    // The start region of the start point (X, Y, Z) from its run parameters; 0 outside every
    // cell. Used only when POSIRI is set.
    int32_t (*START)(const double* P, double X, double Y, double Z);
    // The detector in plain words (the first lines of --describe).
    std::string (*WORDS)(const double* P);
    // Further input files of a run, for the other ranks of an MPI run (null: none), and what
    // a rank other than 0 does once they arrived in its folder (null: nothing).
    std::vector<std::string> (*INPUTS)();
    void (*LOCAL)();
    // The point source in words, when the program treats it otherwise than the cone about
    // the detector seen from outside (null: the shared sentence).
    std::string (*PTWORDS)() = nullptr;
    // The axes of its built-in cells, outermost first (name, number of cells along it), whose
    // regions run from 2 with the last axis fastest; empty: it has no such cells.
    std::vector<std::pair<const char*, int32_t>> CELLAX = {};
    // Its detectors are [[detector]] entries at the top level (read by DETECTOR), not cells
    // of [[scoring.detector]]: "detector" may then be an array of tables.
    bool DETTOP = false;
};
// The descriptions of slabdet and cyldet.
extern const Rdprog SLABRD;
extern const Rdprog CYLRD;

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

// The run description's translation, the whole step of a program's start: when --config was
// given, translates it, locks the output folder, refuses a description or data file that is
// one of the outputs, writes the positional file beside the outputs and reads the run
// parameters from there (PARPTH). A hand-written positional file with other numbers at that
// name is left alone: the translation then goes beside it, named after the description
// ("vaskcylind-run.dat" for run.toml).
void RDSTEP(const Rdprog& G, const char* PROG, const char* PARFIL);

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

// The medium index of a built-in medium name (any case; VACUUM is 0); -1 when unknown.
int32_t RDMEDI(const std::string& NAME);
