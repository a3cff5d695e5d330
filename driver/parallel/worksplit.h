// The work split of a counter-based run: pieces of batches shared out over worker processes
// forked after the set-up (each with its own copy of the state blocks, so the transport loop
// keeps its single-core speed), and over the ranks of an MPI run. The coordinator folds the
// pieces' sums in the order of the pieces, so every output is the same for any number of
// workers or ranks. A worker never writes an output file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A piece: histories H0 .. H0 + NH - 1 (1-based within the batch) of batch IB.
struct Piece {
    int32_t IB;
    int32_t H0;
    int32_t NH;
};

// Runs piece k in the calling process and packs its sums (a record of fixed size for the run).
using Piecerun = void (*)(int32_t k, std::vector<unsigned char>& out);
// Adds the sums of piece k to the run's; called in increasing k, once each.
using Piecefold = void (*)(int32_t k, const std::vector<unsigned char>& in);
// Called as the sums of piece k arrive (in any order), for the progress line.
using Piecedone = void (*)(int32_t k);

// Runs pieces FIRST .. LAST - 1 on JOBS workers (in this process when JOBS is 1 and there is
// no other rank) and folds them in order. A worker that dies, or SIGINT or SIGTERM, ends
// every worker and stops the run with a message (the results are not written).
void WSPLIT(int32_t FIRST, int32_t LAST, int32_t JOBS, Piecerun RUN, Piecefold FOLD, Piecedone DONE);

// Ends every worker process still running and waits for it (none: nothing): the first step of
// the program's stop path (driver/stop.h).
void end_all_workers();

// From the start of a run (PROG its name): SIGINT, SIGTERM, SIGHUP and SIGQUIT end it with
// " STOPPED IN PROG: INTERRUPTED BY SIGHUP; THE RESULTS WERE NOT WRITTEN" on standard error
// and status 128 + the signal, never by the signal itself (the work split handles them in
// its own way while workers run, and returns them here).
void SIGEND(const char* PROG);

// The pieces' description, for the fault messages (batch and histories of a piece).
void WSDESC(const std::vector<Piece>* PIECES);
