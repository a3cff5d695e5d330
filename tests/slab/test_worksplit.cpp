// The work split on its own: pieces folded in order whatever the number of workers and the
// order in which they finish, and a fatal stop inside a worker reaching the coordinator's stop
// path with the worker's message, the worker and its piece named. Also the draw-count record
// of the results at counts beyond the I/O library's integers.
#include "driver/history.h"
#include "driver/parallel/worksplit.h"
#include "driver/stop.h"
#include "scratch.h"
#include "state/random.h"
#include "io/fio.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

std::vector<Piece> g_pieces;
std::vector<int32_t> g_folded;
int64_t g_sum = 0;

// A piece's "sums": its index and a value that depends on it, after a delay that makes the
// later pieces finish first.
void run_piece(int32_t k, std::vector<unsigned char>& out) {
    usleep(useconds_t(1000 * (12 - k % 12)));
    const int64_t v[2] = {k, int64_t(k) * k + 7};
    out.resize(sizeof v);
    std::memcpy(out.data(), v, sizeof v);
}
void fold_piece(int32_t k, const std::vector<unsigned char>& in) {
    int64_t v[2];
    ASSERT_EQ(in.size(), sizeof v);
    std::memcpy(v, in.data(), sizeof v);
    EXPECT_EQ(v[0], k);
    g_folded.push_back(k);
    g_sum += v[1];
}
void piece_done(int32_t) {}

TEST(Worksplit, PiecesAreFoldedInOrderForAnyNumberOfWorkers) {
    g_pieces.assign(24, Piece{1, 1, 1});
    WSDESC(&g_pieces);
    for (int32_t jobs : {1, 2, 5, 30}) {
        g_folded.clear();
        g_sum = 0;
        WSPLIT(3, 24, jobs, run_piece, fold_piece, piece_done);
        std::vector<int32_t> want;
        int64_t sum = 0;
        for (int32_t k = 3; k < 24; ++k) {
            want.push_back(k);
            sum += int64_t(k) * k + 7;
        }
        EXPECT_EQ(g_folded, want) << jobs << " workers";
        EXPECT_EQ(g_sum, sum);
    }
}

// A piece that writes listing records while it runs (as the kernel's warnings do): two
// records, one of them empty, and a record with trailing blanks.
void run_and_write(int32_t k, std::vector<unsigned char>& out) {
    fio::write(6, "(' PIECE',I3,' RAN',/,'   ')", k);
    run_piece(k, out);
}

TEST(Worksplit, AWorkersListingRecordsReachTheListingInPieceOrder) {
    testsupport::Scratch scratch;
    g_pieces.assign(16, Piece{1, 1, 1});
    WSDESC(&g_pieces);
    std::string want;
    for (int32_t k = 2; k < 16; ++k) want += fio::format("(' PIECE',I3,' RAN')", k) + "   \n";
    for (int32_t jobs : {1, 3}) {
        fio::open(6, "listing.txt", fio::Status::Replace);
        fio::write(6, "(' BEFORE')");
        g_folded.clear();
        WSPLIT(2, 16, jobs, run_and_write, fold_piece, piece_done);
        fio::write(6, "(' AFTER')");
        fio::close(6);
        EXPECT_EQ(testsupport::read_file("listing.txt"), " BEFORE\n" + want + " AFTER\n") << jobs << " workers";
    }
}

// Piece 4 stops on a check of the system, in whichever worker runs it.
void run_or_stop(int32_t k, std::vector<unsigned char>& out) {
    if (k == 4) fio::fatal("(' STOPPED IN THE TEST: PIECE',I3,' FAILED',/,' SECOND RECORD')", k);
    run_piece(k, out);
}

TEST(WorksplitDeathTest, AWorkersFatalStopReachesTheCoordinatorWithItsMessage) {
    g_pieces.assign(8, Piece{2, 1, 1});
    for (int32_t k = 0; k < 8; ++k) g_pieces[size_t(k)] = Piece{2, 10 * k + 1, 10};
    WSDESC(&g_pieces);
    EXPECT_EXIT(
        {
            fio::set_stop_path(DRVSTP);
            WSPLIT(0, 8, 3, run_or_stop, fold_piece, piece_done);
        },
        ::testing::ExitedWithCode(1),
        "STOPPED IN THE TEST: PIECE  4 FAILED\n SECOND RECORD\n STOPPED IN [A-Z]+: WORKER [1-3] OF 3 \\(PROCESS [0-9]+\\) "
        "STOPPED WHILE RUNNING BATCH 2, HISTORIES 41 TO 50; THE RESULTS WERE NOT WRITTEN");
}

// The text of a message is the records its format makes, without trailing blanks.
TEST(FioFormat, RecordsAsText) {
    EXPECT_EQ(fio::format("(' A=',I4,' B=',G12.5)", int32_t(12), 0.5), " A=  12 B=  .50000\n");
    EXPECT_EQ(fio::format("(/,' X',/,' Y')"), "\n X\n Y\n");
    EXPECT_EQ(fio::format("(1X,A)", fio::text("STOPPED", 7)), " STOPPED\n");
}

} // namespace

namespace {
// The count of random numbers drawn, written with I20's columns whether or not it fits the
// I/O library's 32-bit integers (a run of 3.7E9 draws once stopped at its results); past the
// congruential generator's period the warning carries the same count.
TEST(DrawCount, WrittenInTwentyColumnsBelowAndAbove2To31) {
    for (int64_t n : {int64_t(12345), int64_t(2147483647), int64_t(3733487199)}) {
        testsupport::Scratch scratch;
        fio::open(6, "count.out", fio::Status::Replace);
        RNGSET(RNG_MCG, 17847465);
        RNGSEL.NDRAW = n;
        RESGEN();
        RESEFF();
        fio::close(6);
        const std::string text = testsupport::read_file("count.out");
        char want[64];
        std::snprintf(want, sizeof want, " RANDOM NUMBERS DRAWN=%20lld\n", static_cast<long long>(n));
        EXPECT_NE(text.find(want), std::string::npos) << text;
        const bool warned = text.find(" WARNING: ") != std::string::npos;
        EXPECT_EQ(warned, n > MCG_PERIOD) << text;
        if (warned) {
            std::snprintf(want, sizeof want, " WARNING: %20lld RANDOM NUMBERS WERE DRAWN", static_cast<long long>(n));
            EXPECT_NE(text.find(want), std::string::npos) << text;
        }
    }
}
} // namespace
