// Media of the material library: a run that names (--media, detector.media) a medium its data
// file lacks gets the section made from the library through the material cache (kiro/matlib.h).
#pragma once

#include "kiro/medium.h"

#include <string>
#include <vector>

namespace material_library {

// A medium of a composition the run's own inputs give (a GDML material's), named in
// RUNOPT.MEDIA by whoever adds it: its section is made by add_missing_media as the library's.
struct Composed {
    kiro::Medium medium; // its name is the medium's name in the run
    std::string from;    // where it comes from, as the listing and results.json say it
};
void add_composed(const Composed& c);
const std::vector<Composed>& composed_media();
// Where medium NAME of made_media() came from: "material library", or the Composed's FROM.
std::string made_from(const std::string& name);

// Before the inputs are opened (rank 0 of an MPI run; the others get the resulting data file):
// with --media, the media missing from the data file are looked up in the library, their
// sections made or taken from the cache, and RUNOPT.DATA set to the cache's run file holding
// them; a name of composed_media() is made from its composition before the library is searched.
// A library medium that cannot be made stops the run before any file is written: every
// such medium named on standard error with its reason, exit status 1. A name found nowhere is
// left to HATCH, whose stop names every medium missing from the data file. PROG names the
// program in the messages.
void add_missing_media(const char* PROG);
// The media add_missing_media made (from the library or a composition; empty: none).
const std::vector<std::string>& made_media();
// The listing record of those media (the library's, then those made from compositions) and
// the data file used, after the media listing (none when no medium was made).
void list_made_media();

} // namespace material_library
