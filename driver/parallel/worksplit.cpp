// Worker processes for the pieces of a counter-based run. The coordinator forks the workers
// after the set-up, hands each one piece at a time over a pipe and reads the piece's sums
// back; a worker that finishes takes the next piece. The sums are folded in piece order.
#include "driver/parallel/worksplit.h"

#include "driver/blocks/rundat.h"
#include "driver/parallel/progress.h"
#include "driver/blocks/runopt.h"
#include "driver/parallel/mpirun.h"
#include "io/fio.h"

#include <cerrno>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <map>
#include <string>

#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef SHOWER_MPI
#include <mpi.h>
#endif

namespace {

const std::vector<Piece>* g_desc = nullptr;
volatile sig_atomic_t g_signal = 0;

extern "C" void on_signal(int s) { g_signal = s; }

// The signals that end a run: each ends it with a message and status 128 + the signal.
constexpr int ENDSIG[4] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

const char* signame(int sig) {
    return sig == SIGINT ? "SIGINT" : sig == SIGTERM ? "SIGTERM" : sig == SIGHUP ? "SIGHUP" : sig == SIGQUIT ? "SIGQUIT" : "A SIGNAL";
}

// The program's name for the message of a signal outside the work split.
char g_upname[32] = "SHOWER";

// A signal while no worker runs (the set-up, the results, a run in one process): the message
// on standard error by write(2), then the end with status 128 + the signal. The outputs keep
// their .partial names (nothing here renames them).
extern "C" void on_end_signal(int s) {
    char msg[200];
    const char* parts[] = {" STOPPED IN ", g_upname, ": INTERRUPTED BY ", signame(s), "; THE RESULTS WERE NOT WRITTEN\n"};
    size_t n = 0;
    for (const char* p : parts)
        for (; *p && n < sizeof msg; ++p) msg[n++] = *p;
    ssize_t w = ::write(2, msg, n);
    (void)w;
    MPISIG(); // a rank's temporary folder
    ::_exit(128 + s);
}

void handle_end_signals(void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0; // no restart: the wait for the workers sees the signal
    for (int sig : ENDSIG) ::sigaction(sig, &sa, nullptr);
}

struct Worker {
    pid_t pid = -1;
    int cmd = -1;       // coordinator -> worker: piece index, or -1 to end
    int res = -1;       // worker -> coordinator: piece index, size, sums
    int32_t piece = -1; // the piece in hand, -1 when idle or ended
    bool released = false; // told that no piece is left (it ends by itself)
};
std::vector<Worker> g_workers;

bool write_all(int fd, const void* p, size_t n) {
    const char* c = static_cast<const char*>(p);
    while (n > 0) {
        const ssize_t w = ::write(fd, c, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        c += w;
        n -= size_t(w);
    }
    return true;
}

[[noreturn]] void interrupted(int sig);
[[noreturn]] void worker_failed(size_t i);

// A worker of this process, not yet told to end, that has ended (looked at, not reaped, so
// that worker_failed reads its status): its index, or -1. In a worker no sibling is a child.
long dead_worker() {
    for (size_t i = 0; i < g_workers.size(); ++i) {
        const Worker& w = g_workers[i];
        if (w.pid <= 0 || w.released) continue;
        siginfo_t si{};
        if (::waitid(P_PID, id_t(w.pid), &si, WEXITED | WNOHANG | WNOWAIT) == 0 && si.si_pid == w.pid) return long(i);
    }
    return -1;
}

// Reads N bytes. The coordinator may be reading the record of a worker that was stopped half
// way through writing it: it waits in slices of 200 ms, and an ending signal or the death of
// another worker ends the run meanwhile instead of waiting for ever (workers never see g_signal
// set: their ending signals are held over the fork and then left to the default or ignored).
bool read_all(int fd, void* p, size_t n) {
    char* c = static_cast<char*>(p);
    while (n > 0) {
        pollfd pf{fd, POLLIN, 0};
        const int k = ::poll(&pf, 1, 200);
        if (k < 0 && errno != EINTR) return false;
        if (k <= 0) {
            if (g_signal) interrupted(g_signal);
            const long d = dead_worker();
            if (d >= 0 && g_workers[size_t(d)].res != fd) worker_failed(size_t(d));
            continue;
        }
        const ssize_t r = ::read(fd, c, n);
        if (r < 0 && errno == EINTR) {
            if (g_signal) interrupted(g_signal);
            continue;
        }
        if (r <= 0) return false;
        c += r;
        n -= size_t(r);
    }
    return true;
}

// The worker's loop: a piece index in, its sums out, until told to end. It never returns and
// never flushes the coordinator's buffers (_exit).
// A worker's results pipe, for its stop path.
int g_worker_res = -1;
// The piece index that announces a worker's stop message instead of a piece's sums.
constexpr int32_t STOPPED = -2;

// The stop path of a worker: a fatal stop of the kernel or the program during a piece sends
// its message to the coordinator, which writes it and ends the run; the worker writes no
// output itself.
[[noreturn]] void worker_stop(const fio::Message& m) {
    const std::string text = m.text(), records = fio::take_captured(6);
    const int32_t k = STOPPED;
    const uint64_t n = text.size(), r = records.size();
    if (write_all(g_worker_res, &k, sizeof k) && write_all(g_worker_res, &n, sizeof n) &&
        write_all(g_worker_res, text.data(), n) && write_all(g_worker_res, &r, sizeof r))
        write_all(g_worker_res, records.data(), r);
    ::_exit(1);
}

// A piece's sums travel with the listing records written while it ran: piece index, size
// and bytes of the sums, size and characters of the records.
[[noreturn]] void worker_main(int cmd, int res, Piecerun RUN) {
    g_worker_res = res;
    fio::set_stop_path(worker_stop);
    fio::capture(6);
    std::vector<unsigned char> buf;
    for (;;) {
        int32_t k;
        if (!read_all(cmd, &k, sizeof k) || k < 0) ::_exit(0);
        RUN(k, buf);
        const std::string text = fio::take_captured(6);
        const uint64_t n = buf.size(), m = text.size();
        if (!write_all(res, &k, sizeof k) || !write_all(res, &n, sizeof n) || !write_all(res, buf.data(), n) ||
            !write_all(res, &m, sizeof m) || !write_all(res, text.data(), m))
            ::_exit(3);
    }
}

// The listing records of a piece that ran in another process, written into this one's
// listing when the piece is folded (so in the order of the pieces, as a serial run has them).
void write_records(const std::string& text) {
    size_t a = 0;
    for (size_t b = text.find('\n'); b != std::string::npos; a = b + 1, b = text.find('\n', a))
        fio::write(6, "(A)", fio::text(text.data() + a, int(b - a)));
}

// Ends every worker still running and waits for it.
void end_workers() {
    // SIGKILL: it ends a stopped worker too (SIGTERM would wait for it to be continued), and a
    // worker has nothing to tidy (it writes no file).
    for (Worker& w : g_workers)
        if (w.pid > 0) ::kill(w.pid, SIGKILL);
    for (Worker& w : g_workers)
        if (w.pid > 0) {
            while (::waitpid(w.pid, nullptr, 0) < 0 && errno == EINTR) {
            }
            w.pid = -1;
        }
    for (Worker& w : g_workers) {
        if (w.cmd >= 0) ::close(w.cmd);
        if (w.res >= 0) ::close(w.res);
    }
    g_workers.clear();
}

std::string piece_text(int32_t k) {
    if (!g_desc || k < 0 || size_t(k) >= g_desc->size()) return "";
    const Piece& p = (*g_desc)[k];
    char b[120];
    std::snprintf(b, sizeof b, " WHILE RUNNING BATCH %d, HISTORIES %d TO %d", p.IB, p.H0, p.H0 + p.NH - 1);
    return b;
}

// The stop of a run interrupted by SIGINT or SIGTERM: the workers ended, a message in the
// listing and on standard error, status 128 + the signal (as a shell reports it).
[[noreturn]] void interrupted(int sig) {
    end_workers();
    PRGEND();
    char msg[300];
    std::snprintf(msg, sizeof msg,
                  "STOPPED IN %s: INTERRUPTED BY %s; EVERY WORKER WAS ENDED AND THE RESULTS WERE NOT WRITTEN", PRGNAM,
                  signame(sig));
    fio::write(6, "(1X,A)", fio::text(msg, int(std::strlen(msg))));
    fio::write(0, "(1X,A)", fio::text(msg, int(std::strlen(msg))));
    fio::stop(128 + sig);
}

// The stop of a run whose worker i died or stopped: its status, the piece it held, the
// others ended.
[[noreturn]] void worker_failed(size_t i) {
    Worker& w = g_workers[i];
    int status = 0;
    pid_t pid = w.pid;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    w.pid = -1;
    if (g_signal) interrupted(g_signal);
    const int32_t piece = w.piece;
    const size_t n = g_workers.size();
    end_workers();
    PRGEND();
    char how[80];
    if (WIFSIGNALED(status))
        std::snprintf(how, sizeof how, "WAS KILLED BY SIGNAL %d (%s)", WTERMSIG(status), strsignal(WTERMSIG(status)));
    else if (WIFEXITED(status))
        std::snprintf(how, sizeof how, "ENDED WITH STATUS %d", WEXITSTATUS(status));
    else
        std::snprintf(how, sizeof how, "ENDED");
    char msg[400];
    std::snprintf(msg, sizeof msg, "STOPPED IN %s: WORKER %zu OF %zu (PROCESS %d) %s%s; THE RESULTS WERE NOT WRITTEN",
                  PRGNAM, i + 1, n, int(pid), how, piece_text(piece).c_str());
    fio::fatal("(1X,A)", fio::text(msg, int(std::strlen(msg))));
}

// The stop of a run whose worker i stopped on a check of the kernel or the program: the
// listing records its piece wrote before the stop and its message (SIZE characters on its
// pipe), then the worker and its piece named, exit status 1.
[[noreturn]] void worker_stopped(size_t i, uint64_t size) {
    std::string text(size_t(size), ' ');
    bool got = read_all(g_workers[i].res, text.data(), size_t(size));
    uint64_t rsize = 0;
    std::string records;
    if (got && read_all(g_workers[i].res, &rsize, sizeof rsize) && rsize <= (uint64_t(1) << 32)) {
        records.resize(size_t(rsize));
        if (!read_all(g_workers[i].res, records.data(), size_t(rsize))) records.clear();
    }
    const pid_t pid = g_workers[i].pid;
    const int32_t piece = g_workers[i].piece;
    const size_t n = g_workers.size();
    end_workers();
    PRGEND();
    write_records(records);
    if (got) {
        size_t a = 0;
        for (size_t b = text.find('\n'); b != std::string::npos; a = b + 1, b = text.find('\n', a)) {
            const std::string line = text.substr(a, b - a);
            fio::write(0, "(A)", fio::text(line.data(), int(line.size())));
            fio::write(6, "(A)", fio::text(line.data(), int(line.size())));
        }
    }
    char msg[400];
    std::snprintf(msg, sizeof msg, "STOPPED IN %s: WORKER %zu OF %zu (PROCESS %d) STOPPED%s; THE RESULTS WERE NOT WRITTEN",
                  PRGNAM, i + 1, n, int(pid), piece_text(piece).c_str());
    fio::write(0, "(1X,A)", fio::text(msg, int(std::strlen(msg))));
    fio::write(6, "(1X,A)", fio::text(msg, int(std::strlen(msg))));
    fio::stop(1);
}

void send_piece(Worker& w, int32_t k) {
    w.piece = k;
    if (!write_all(w.cmd, &k, sizeof k)) w.piece = k; // a dead worker shows as end of file on its results
}

// Forks NW workers that run pieces with RUN. Nothing buffered in this process is copied into
// them (flushed first); SIGINT and SIGTERM are caught here from now on.
void start_workers(int32_t nw, Piecerun RUN) {
    std::fflush(nullptr);
    handle_end_signals(on_signal);
    ::signal(SIGPIPE, SIG_IGN);
    const pid_t coordinator = ::getpid();
    g_workers.assign(size_t(nw), Worker{});
    for (int32_t i = 0; i < nw; ++i) {
        int c[2], r[2];
        if (::pipe(c) != 0 || ::pipe(r) != 0) {
            end_workers();
            fio::fatal("(1X,A)", fio::text("STOPPED: NO PIPE FOR A WORKER PROCESS", 37));
        }
        // The ending signals held back over the fork, so that the worker has its own
        // dispositions before one can reach it (the coordinator's handler would swallow it).
        sigset_t held, before;
        sigemptyset(&held);
        for (int sig : ENDSIG) sigaddset(&held, sig);
        ::sigprocmask(SIG_BLOCK, &held, &before);
        const pid_t pid = ::fork();
        if (pid != 0) ::sigprocmask(SIG_SETMASK, &before, nullptr);
        if (pid < 0) {
            end_workers();
            char msg[200];
            std::snprintf(msg, sizeof msg, "STOPPED IN %s: WORKER %d COULD NOT BE STARTED (%s)", PRGNAM, i + 1,
                          std::strerror(errno));
            fio::fatal("(1X,A)", fio::text(msg, int(std::strlen(msg))));
        }
        if (pid == 0) {
            // The worker: ends with the coordinator, leaves SIGINT to it, dies on SIGTERM.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != coordinator) ::_exit(1);
            ::signal(SIGINT, SIG_IGN);
            ::signal(SIGHUP, SIG_IGN);
            ::signal(SIGQUIT, SIG_IGN);
            ::signal(SIGTERM, SIG_DFL);
            ::signal(SIGPIPE, SIG_DFL);
            ::sigprocmask(SIG_SETMASK, &before, nullptr);
            for (int32_t j = 0; j < i; ++j) {
                ::close(g_workers[size_t(j)].cmd);
                ::close(g_workers[size_t(j)].res);
            }
            ::close(c[1]);
            ::close(r[0]);
            worker_main(c[0], r[1], RUN);
        }
        ::close(c[0]);
        ::close(r[1]);
        g_workers[size_t(i)].pid = pid;
        g_workers[size_t(i)].cmd = c[1];
        g_workers[size_t(i)].res = r[0];
    }
}

// Tells worker w that no piece is left.
void release(Worker& w) {
    w.piece = -1;
    w.released = true;
    const int32_t end = -1;
    write_all(w.cmd, &end, sizeof end);
}

// Waits up to TIMEOUT ms (-1: until one arrives) for the sums of busy workers; for each that
// arrived calls GOT(worker index, piece, sums, listing records). A worker that died stops
// the run.
template <class Got> void wait_workers(int timeout, Got GOT) {
    if (g_signal) interrupted(g_signal);
    std::vector<pollfd> fds;
    std::vector<size_t> who;
    for (size_t i = 0; i < g_workers.size(); ++i)
        if (g_workers[i].piece >= 0) {
            fds.push_back({g_workers[i].res, POLLIN, 0});
            who.push_back(i);
        }
    if (fds.empty()) {
        if (timeout > 0) ::poll(nullptr, 0, timeout);
        return;
    }
    // An idle worker writes nothing until it is given a piece: any event on its pipe is its
    // death, which must end the run even while a busy one is stopped and holds the batch.
    const size_t busy = fds.size();
    for (size_t i = 0; i < g_workers.size(); ++i)
        if (g_workers[i].piece < 0 && !g_workers[i].released && g_workers[i].pid > 0 && g_workers[i].res >= 0) {
            fds.push_back({g_workers[i].res, POLLIN, 0});
            who.push_back(i);
        }
    const int n = ::poll(fds.data(), fds.size(), timeout);
    if (n < 0) {
        if (errno == EINTR) {
            if (g_signal) interrupted(g_signal);
            return;
        }
        end_workers();
        fio::fatal("(1X,A)", fio::text("STOPPED: THE WAIT FOR THE WORKERS FAILED", 40));
    }
    std::vector<unsigned char> in;
    std::string text;
    for (size_t j = 0; j < fds.size(); ++j) {
        if (fds[j].revents == 0) continue;
        if (j >= busy) worker_failed(who[j]);
        Worker& w = g_workers[who[j]];
        int32_t k;
        uint64_t size;
        if (!read_all(w.res, &k, sizeof k) || (k != w.piece && k != STOPPED) ||
            !read_all(w.res, &size, sizeof size) || size > (uint64_t(1) << 32))
            worker_failed(who[j]);
        if (k == STOPPED) worker_stopped(who[j], size);
        in.resize(size);
        uint64_t tsize = 0;
        if (!read_all(w.res, in.data(), size) || !read_all(w.res, &tsize, sizeof tsize) || tsize > (uint64_t(1) << 32))
            worker_failed(who[j]);
        text.resize(tsize);
        if (!read_all(w.res, text.data(), tsize)) worker_failed(who[j]);
        w.piece = -1;
        GOT(who[j], k, in, text);
    }
}

// Waits for every worker told to end, and restores the signals.
void finish_workers() {
    for (Worker& w : g_workers) {
        while (w.pid > 0 && ::waitpid(w.pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        w.pid = -1;
    }
    end_workers();
    handle_end_signals(on_end_signal);
    ::signal(SIGPIPE, SIG_DFL);
    if (g_signal) interrupted(g_signal);
}

#ifdef SHOWER_MPI
// Message tags between the coordinator (rank 0) and the other ranks.
constexpr int TAG_ASK = 1;   // rank -> 0: int32 count of pieces wanted
constexpr int TAG_GIVE = 2;  // 0 -> rank: int32 piece indices (-1: none left)
constexpr int TAG_SUMS = 3;  // rank -> 0: int32 piece index, then its sums

// A rank other than 0: asks rank 0 for pieces for its idle workers (or runs them itself with
// one job), sends their sums back, until rank 0 has none left.
void relay(int32_t JOBS, Piecerun RUN) {
    const bool forked = JOBS > 1;
    if (forked)
        start_workers(JOBS, RUN);
    else
        fio::capture(6); // the records of the pieces run here go to rank 0's listing
    const int32_t slots = forked ? JOBS : 1;
    bool finished = false;
    std::vector<unsigned char> msg, buf;
    // The message: piece index, size of the sums, the sums, the listing records.
    auto send_sums = [&](int32_t k, const std::vector<unsigned char>& sums, const std::string& text) {
        const uint64_t n = sums.size();
        msg.resize(sizeof k + sizeof n + sums.size() + text.size());
        std::memcpy(msg.data(), &k, sizeof k);
        std::memcpy(msg.data() + sizeof k, &n, sizeof n);
        std::memcpy(msg.data() + sizeof k + sizeof n, sums.data(), sums.size());
        std::memcpy(msg.data() + sizeof k + sizeof n + sums.size(), text.data(), text.size());
        MPI_Send(msg.data(), int(msg.size()), MPI_BYTE, 0, TAG_SUMS, MPI_COMM_WORLD);
    };
    for (;;) {
        int32_t idle = 0;
        for (int32_t i = 0; i < slots; ++i)
            if (!forked || g_workers[size_t(i)].piece < 0) ++idle;
        if (!finished && idle > 0) {
            MPI_Send(&idle, 1, MPI_INT32_T, 0, TAG_ASK, MPI_COMM_WORLD);
            std::vector<int32_t> got(size_t(idle), -1);
            MPI_Recv(got.data(), idle, MPI_INT32_T, 0, TAG_GIVE, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
            for (int32_t k : got) {
                if (k < 0) {
                    finished = true;
                    continue;
                }
                if (!forked) {
                    RUN(k, buf);
                    send_sums(k, buf, fio::take_captured(6));
                    continue;
                }
                for (Worker& w : g_workers)
                    if (w.piece < 0) {
                        send_piece(w, k);
                        break;
                    }
            }
        }
        bool busy = false;
        if (forked)
            for (const Worker& w : g_workers) busy = busy || w.piece >= 0;
        if (!busy && finished) break;
        if (forked)
            wait_workers(-1, [&](size_t, int32_t k, const std::vector<unsigned char>& in, const std::string& text) {
                send_sums(k, in, text);
            });
    }
    if (forked) {
        for (Worker& w : g_workers) release(w);
        finish_workers();
    } else {
        fio::end_capture(6);
    }
}
#endif

} // namespace

void WSDESC(const std::vector<Piece>* PIECES) { g_desc = PIECES; }

void SIGEND(const char* PROG) {
    size_t n = 0;
    for (; PROG[n] && n + 1 < sizeof g_upname; ++n) g_upname[n] = static_cast<char>(std::toupper(static_cast<unsigned char>(PROG[n])));
    g_upname[n] = '\0';
    handle_end_signals(on_end_signal);
}

void end_all_workers() { end_workers(); }

void WSPLIT(int32_t FIRST, int32_t LAST, int32_t JOBS, Piecerun RUN, Piecefold FOLD, Piecedone DONE) {
    const int ranks = MPISIZ();
#ifdef SHOWER_MPI
    if (MPIRNK() > 0) {
        relay(JOBS, RUN);
        return;
    }
#endif
    if (FIRST >= LAST && ranks <= 1) return;
    std::vector<unsigned char> buf;
    if (JOBS <= 1 && ranks <= 1) {
        for (int32_t k = FIRST; k < LAST; ++k) {
            RUN(k, buf);
            DONE(k);
            FOLD(k, buf);
        }
        return;
    }

    // The coordinator: its own workers (one at least when other ranks share the work, so
    // that it is free to answer them) and the pieces handed to the other ranks.
    const int32_t nw = std::max<int32_t>(1, std::min<int32_t>(JOBS, LAST - FIRST));
    start_workers(nw, RUN);
    int32_t next = FIRST;
    std::map<int32_t, std::pair<std::vector<unsigned char>, std::string>> ready;
    int32_t fold_next = FIRST;
    auto got = [&](int32_t k, std::vector<unsigned char> in, std::string text) {
        DONE(k);
        ready[k] = {std::move(in), std::move(text)};
        for (auto it = ready.find(fold_next); it != ready.end(); it = ready.find(fold_next)) {
            write_records(it->second.second);
            FOLD(fold_next, it->second.first);
            ready.erase(it);
            ++fold_next;
        }
    };
    for (Worker& w : g_workers) {
        if (next < LAST)
            send_piece(w, next++);
        else
            release(w);
    }
    int released = 1; // ranks told that no piece is left (rank 0 counts itself)
    while (fold_next < LAST || released < ranks) {
        wait_workers(ranks > 1 ? 2 : -1,
                     [&](size_t i, int32_t k, const std::vector<unsigned char>& in, const std::string& text) {
                         Worker& w = g_workers[i];
                         if (next < LAST)
                             send_piece(w, next++);
                         else
                             release(w);
                         got(k, in, text);
                     });
#ifdef SHOWER_MPI
        while (ranks > 1) {
            int flag = 0;
            MPI_Status st;
            MPI_Iprobe(MPI_ANY_SOURCE, MPI_ANY_TAG, MPI_COMM_WORLD, &flag, &st);
            if (!flag) break;
            if (st.MPI_TAG == TAG_ASK) {
                int32_t want = 0;
                MPI_Recv(&want, 1, MPI_INT32_T, st.MPI_SOURCE, TAG_ASK, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
                std::vector<int32_t> give(size_t(std::max(want, 1)), -1);
                bool none = false;
                for (int32_t& k : give) {
                    if (next < LAST)
                        k = next++;
                    else
                        none = true;
                }
                if (none) ++released;
                MPI_Send(give.data(), int(give.size()), MPI_INT32_T, st.MPI_SOURCE, TAG_GIVE, MPI_COMM_WORLD);
            } else if (st.MPI_TAG == TAG_SUMS) {
                int size = 0;
                MPI_Get_count(&st, MPI_BYTE, &size);
                std::vector<unsigned char> msg(static_cast<size_t>(size));
                MPI_Recv(msg.data(), size, MPI_BYTE, st.MPI_SOURCE, TAG_SUMS, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
                int32_t k;
                uint64_t n;
                std::memcpy(&k, msg.data(), sizeof k);
                std::memcpy(&n, msg.data() + sizeof k, sizeof n);
                const auto sums = msg.begin() + sizeof k + sizeof n;
                got(k, std::vector<unsigned char>(sums, sums + long(n)), std::string(sums + long(n), msg.end()));
            }
        }
#endif
    }
    finish_workers();
}
