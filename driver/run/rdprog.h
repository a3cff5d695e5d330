// What a program hands the shared layer of its own run description and words: its run
// parameters and their layout, its keys, its cells, its words for --describe.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct Rdctx; // the translation in progress (driver/run/rdkeys.h)

// What a program's run description and its words hold of its own: its run parameters and
// their layout, its keys, its cells and its words for --describe. The shared layer (the
// source, scoring, run and physics sections, the positional file, --describe) uses it and
// knows no program by name.
struct Rdprog {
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
