// Media of the material library: a run that names (--media, detector.media) a medium its data
// file lacks gets the section made from the library through the material cache (kiro/matlib.h).
#pragma once

#include <string>
#include <vector>

namespace material_library {

// Before the inputs are opened (rank 0 of an MPI run; the others get the resulting data file):
// with --media, the media missing from the data file are looked up in the library, their
// sections made or taken from the cache, and RUNOPT.DATA set to the cache's run file holding
// them. A library medium that cannot be made stops the run before any file is written: every
// such medium named on standard error with its reason, exit status 1. A name found nowhere is
// left to HATCH, whose stop names every medium missing from the data file. PROG names the
// program in the messages.
void add_missing_media(const char* PROG);
// The media add_missing_media took from the library (empty: none).
const std::vector<std::string>& made_media();
// The listing record of those media and the data file used, after the media listing (none
// when no medium came from the library).
void list_made_media();

} // namespace material_library
