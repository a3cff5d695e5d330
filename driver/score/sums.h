// The sums that the histories of a run add to, and the run's folded sums of a counter-based
// run. Every live sum is listed once (in sums.cpp): where it lives (the program blocks, the
// source's counts, the kernel's tallies) and, for a sum of the batch, the batch table that
// its fraction per history goes to at the batch's end. Clearing, packing, folding, storing
// and scaling all walk that one list, so a sum added to it is carried by every one of them;
// a sum the histories add to that is missing from it is lost in a worker's piece (the
// worker-count test and the frozen results then fail).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The live sums of the run (the ones the histories add to in this process).
namespace live_sums {
// Every live sum zero: before the run and before each piece.
void clear();
// The batch's sums as fractions per history (divided by HISTORIES) into column IB of their
// batch tables, then zero; the run's sums are left alone.
void end_batch(int32_t IB, double HISTORIES);
// The live sums of a piece packed into OUT with the piece's draws and histories: the
// spectra up to their highest bin that is not zero, every other sum whole.
void pack(std::vector<unsigned char>& OUT, int64_t draws, int64_t histories);
// Bytes of a packed record whose spectra were sent up to bin NU.
size_t packed_size(int32_t NU);
// The NU of a packed record (the bins its spectra were sent up to).
int32_t bins_sent(const std::vector<unsigned char>& packed);
} // namespace live_sums

// The sums folded from the pieces, in the order of the pieces (the coordinator's own).
class Sums {
  public:
    // Sized for the run (RUNDAT.NREG) and zero.
    void reset();
    // Adds a packed record of live_sums::pack.
    void fold(const std::vector<unsigned char>& packed);
    // The batch's folded sums into the live ones (for its end), and zero here.
    void store_batch();
    // The run's folded sums into the live ones.
    void store_run() const;
    // The folded value of the run's count LIVE (one of the list's).
    int64_t folded(const int64_t& live) const;
    int64_t draws() const { return draws_; }
    int64_t histories() const { return histories_; }

  private:
    std::vector<double> batch_; // batch sums in the order of the list, spectra whole
    std::vector<double> run_;   // run sums of real values
    std::vector<int64_t> counts_; // run sums of counts
    int64_t draws_ = 0, histories_ = 0;
};
