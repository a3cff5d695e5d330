// Runs over many machines with MPI: rank 0 reads the inputs and writes every output; the
// other ranks get the input files from it, set up from them in a private temporary folder,
// and run pieces for rank 0. Without MPI (or not started by mpirun) there is one rank.
#pragma once

#include <string>
#include <vector>

// Joins the MPI run when the process was started by mpirun (its environment says so);
// refuses a run of several ranks with the congruential generator. After RUNARG.
void MPISTA(int& argc, char**& argv, const char* PROG);
// This process's rank and the number of ranks (0 and 1 without MPI).
int MPIRNK();
int MPISIZ();
// Rank 0 sends the files FILES of its working folder to the other ranks, which write them
// into a temporary folder of their own, under their file names (the last part of the path),
// and move into it.
void MPIINP(const std::vector<std::string>& FILES);
// On a rank other than 0, once its inputs are open: its temporary folder and the copies in
// it are removed (the open files stay readable), so that no end of the rank, a failed one
// included, leaves the folder behind. Nothing on rank 0.
void MPIDRP();
// From a signal handler: removes a rank's temporary folder and the copies in it (calls a
// handler may make). Nothing when there is none.
void MPISIG();
// Leaves the MPI run (the other ranks remove their temporary folder). Before the end.
void MPIFIN();
