// The main routine the programs share: the command line, the stop path, MPI, the run
// description, the set-up, the 50 batches, the results and the end of the run. Each program
// hands in what is its own.
#pragma once

#include "driver/history.h"
#include "driver/run/rundesc.h"

#include <cstdint>
#include <string>

struct Program {
    const char* NAME;    // "slabdet"
    const char* SUMMARY; // one line for --help
    const char* PARFIL;  // the run parameter file
    int32_t NPARAM;      // numbers it holds
    const Rdprog* DESC;  // what its run description and its words hold of its own
    double* PARAM;       // the run parameters as read (1-based)
    void (*CHECK)();     // the range checks of the run parameters
    void (*SETUP)();     // the whole set-up
    Broaden RULE;        // the broadening threshold of the program
    void (*RESULTS)();   // the result sections of the listing
    // The program's own part of results.json's "inputs" (a JSON object as text; null: none).
    std::string (*INPUTS)() = nullptr;
    bool OVERLAPS = false; // offers --check-overlaps
};

// Runs the program; returns only through the end of the run (its exit status).
[[noreturn]] void DRIVE(int argc, char** argv, const Program& P);
