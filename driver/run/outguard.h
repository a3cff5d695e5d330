// The guards of a run's output folder: one run at a time writes into it (a lock), and no
// input of the run is also one of its outputs (the same file, by device and inode, whatever
// the names), both before anything is opened for writing.
#pragma once

#include <string>
#include <vector>

// Locks the output folder (--output-dir, or the working folder) for this run: a second run
// into the same folder is refused at once, naming the run that holds it (exit status 2).
// The lock is released when the process ends; its file is removed at the end of the run.
// Once per process (a second call does nothing).
void OUTLCK(const char* PROG);

// The inputs of the run, each with how the messages name it ("the data file (--data x)"),
// checked against the outputs the run writes (and their temporary names): a pair that is
// one file stops the run before anything is written (exit status 2). EXTRA: further outputs
// (the positional file written from a run description).
struct Inpfil {
    std::string PATH;
    std::string WHAT;
};
void SAMCHK(const char* PROG, const std::vector<Inpfil>& INPUTS, const std::vector<std::string>& EXTRA);

// The outputs of the run (paths in the output folder, and the list-mode file).
std::vector<std::string> OUTLST();
