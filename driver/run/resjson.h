// The machine-readable results of a run, beside the listing: results.json (every input and
// result, with a schema version; the schema is in the README) and spectrum.csv (the
// pulse-height spectrum with a header line).
#pragma once

#include <cstdint>
#include <string>

// What the results files say of the program that ran.
struct Resinf {
    const char* PROG;     // "slabdet"
    const char* PARFIL;   // "vaskslab.dat"
    const double* PARAM;  // the run parameters as read (after the options' overrides), 1-based
    int32_t NPARAM;       // 126 or 65
    // The program's own inputs (its geometry, its detectors) as a JSON object in text, put
    // under inputs.geometry; null: none.
    std::string (*GEOMETRY)() = nullptr;
};

// Version of the layout of results.json; raised when a field changes meaning or goes away
// (new fields keep it).
constexpr int32_t RESULTS_SCHEMA_VERSION = 2;

// Removes the results files of an earlier run from the output folder, so that a run that
// stops early leaves none that look complete.
void RESCLR();

// Writes results.json and spectrum.csv after the results of the listing (the tally summaries
// printed: the energy table is then in fractions of the energy brought in). Each file is
// written under a temporary name and renamed when complete.
bool RESJSN(const Resinf& INFO); // false when a file could not be written (message on standard error)

// The pulse-height bins the results files hold: every bin the listing lists, and further
// up to the last bin that any batch scored (the bins beyond are empty).
int32_t RESNBN();
