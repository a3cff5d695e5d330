// The I/O layer over the f2c run-time library (libf2c): every file of the system is read
// and written through the library's formatted and list-directed statements.
#include "io/fio.h"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <f2c.h>
#undef abs
#undef min
#undef max
#undef dabs
#undef dmin
#undef dmax
#undef bit_test
#undef bit_clear
#undef bit_set

// The library's entry points (f2c.h declares only the control blocks).
extern "C" {
integer s_wsfe(cilist*);
integer e_wsfe(void);
integer s_wsfi(icilist*);
integer e_wsfi(void);
integer s_rsfe(cilist*);
integer e_rsfe(void);
integer do_fio(ftnint* number, char* ptr, ftnlen len);
integer s_rsle(cilist*);
integer e_rsle(void);
integer s_wsle(cilist*);
integer e_wsle(void);
integer do_lio(ftnint* type, ftnint* number, char* ptr, ftnlen len);
integer f_open(olist*);
integer f_clos(cllist*);
integer f_rew(alist*);
integer f_back(alist*);
void f_init(void);
void f_exit(void);
void sig_die(const char* s, int kill);

// The library's table of units (libI77's `unit`, MXUNIT = 100 entries): only the stream of a
// unit is used here, to check, flush and reopen what the library has connected.
struct f2c_unit {
    FILE* ufd;
    char* ufnm;
    long uinode;
    int udev;
    int url;
    flag useek, ufmt, urw, ublnk, uend, uwrt, uscrtch;
};
extern f2c_unit f__units[];
}

namespace fio {
namespace {

// The library's list-directed type codes.
constexpr ftnint TYLONG = 3;
constexpr ftnint TYREAL = 4;
constexpr ftnint TYDREAL = 5;

constexpr int MXUNIT = 100;

const char* g_program = "shower";
bool g_started = false;
// The unit of the statement in progress, whether it writes, and the file names of the open
// units, so that an I/O error can name the file and say what was being done.
int g_unit = -1;
bool g_writing = false;
std::string g_names[MXUNIT];
std::string g_context;
void (*g_trap)(int) = nullptr;

// The outputs: written under a temporary name in the same folder, renamed when complete.
// Only the process that opened an output renames it (a forked worker shares the units).
struct Output {
    bool open = false;
    std::string temp;
    pid_t owner = 0;
};
Output g_out[MXUNIT];

// Whole files written by other parts of the program under a temporary name (results.json,
// spectrum.csv), flushed to the disk and given their names with the units' outputs at a
// normal end, never before.
struct Staged {
    std::string temp, name;
    pid_t owner;
};
std::vector<Staged> g_staged;
void (*g_end_hooks[4])() = {nullptr, nullptr, nullptr, nullptr};
void run_end_hooks() {
    for (auto& h : g_end_hooks)
        if (h) h();
}

void start() {
    if (!g_started) {
        f_init();
        g_started = true;
        // The standard streams are the user's (a terminal, a pipe, or a log file opened for
        // appending by the shell): the library would cut such a file at the position of its
        // own stream when it closes the unit (at the end, or when unit 6 is connected to the
        // listing), and so empty a log the run's messages went to. Never truncated.
        for (int u : {0, 5, 6}) f__units[u].useek = 0;
    }
}

const char* name_of(int unit) {
    if (unit == 0) return "standard error";
    if (unit >= 0 && unit < MXUNIT && !g_names[unit].empty()) return g_names[unit].c_str();
    return "(not opened)";
}

FILE* stream_of(int unit) { return unit >= 0 && unit < MXUNIT ? f__units[unit].ufd : nullptr; }

bool owned_output(int unit) { return g_out[unit].open && g_out[unit].owner == getpid(); }

void library_close(int unit) {
    cllist c{};
    c.cerr = 0;
    c.cunit = unit;
    c.csta = nullptr;
    f_clos(&c);
}

// The end of a failed run: the library flushes and closes what it can; outputs keep their
// temporary names (those still empty are removed: there is nothing in them to look at).
[[noreturn]] void end_failed(int status) {
    if (g_trap) g_trap(status);
    static bool ending = false; // a second failure while the library closes the units
    if (ending) std::_Exit(status);
    ending = true;
    if (g_started) f_exit();
    std::fflush(nullptr);
    for (int u = 0; u < MXUNIT; ++u) {
        struct stat st;
        if (owned_output(u) && ::stat(g_out[u].temp.c_str(), &st) == 0 && st.st_size == 0)
            ::unlink(g_out[u].temp.c_str());
    }
    run_end_hooks();
    std::_Exit(status);
}

// A stop of the run on a fault of the machine or of a file: one message on standard error
// naming the file and the system's reason, exit status 2.
[[noreturn]] void io_fail(const std::string& what) {
    std::fflush(stderr);
    std::fprintf(stderr, "%s: %s; the run is stopped.\n", g_program, what.c_str());
    end_failed(2);
}

[[noreturn]] void write_failed(int unit, int err) {
    std::string what = std::string("cannot write ") + name_of(unit) + ": " + std::strerror(err);
    if (owned_output(unit)) what += " (what was written is left in " + g_out[unit].temp + ")";
    io_fail(what);
}

// A write statement on an output is over: a failure of the stream (its buffer could not be
// written out) stops the run. The reason is found again by flushing once more.
void check_written(int unit) {
    if (unit <= 0) return; // standard error: no output file of the run
    FILE* f = stream_of(unit);
    if (f == nullptr || !std::ferror(f)) return;
    std::clearerr(f);
    errno = 0;
    int err = std::fflush(f) != 0 && errno != 0 ? errno : EIO;
    write_failed(unit, err);
}

// Flushes an output to the disk and checks it, and closes it (still under its temporary name).
void settle(int unit) {
    FILE* f = stream_of(unit);
    if (f != nullptr) {
        check_written(unit);
        if (std::fflush(f) != 0) write_failed(unit, errno);
        if (::fsync(fileno(f)) != 0 && errno != EINVAL && errno != EROFS) write_failed(unit, errno);
    }
    library_close(unit);
}

void give_name(const std::string& temp, const std::string& name) {
    if (std::rename(temp.c_str(), name.c_str()) != 0) {
        const int err = errno;
        io_fail("cannot rename " + temp + " to " + name + ": " + std::strerror(err));
    }
}

// Flushes an output to the disk and checks it, closes it and gives it its name.
void commit(int unit) {
    settle(unit);
    g_out[unit].open = false;
    give_name(g_out[unit].temp, g_names[unit]);
}

const char* file_kind(mode_t m) {
    if (S_ISDIR(m)) return "a directory";
    if (S_ISCHR(m)) return "a character device";
    if (S_ISBLK(m)) return "a block device";
    if (S_ISFIFO(m)) return "a pipe";
    if (S_ISSOCK(m)) return "a socket";
    return "not a regular file";
}

} // namespace

void set_program(const char* name) { g_program = name; }
void set_context(const char* what) { g_context = what ? what : ""; }
const char* file_name(int unit) { return name_of(unit); }
void set_stop_trap(void (*trap)(int)) { g_trap = trap; }

void guard_std_streams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number is fd itself: the ones below are open by now.
        const int got = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (got != fd) std::_Exit(2); // no /dev/null: nowhere safe to send a message
    }
    std::signal(SIGXFSZ, SIG_IGN);
}

void open(int unit, const char* file, Status status) {
    start();
    if (unit >= 0 && unit < MXUNIT) g_names[unit] = file;
    g_unit = unit;
    std::string opened = file;
    if (status == Status::Old) {
        struct stat st;
        if (::stat(file, &st) != 0) {
            const int err = errno;
            io_fail(std::string("cannot open ") + file + " for reading: " + std::strerror(err));
        }
        if (!S_ISREG(st.st_mode)) io_fail(std::string("cannot read ") + file + ": it is " + file_kind(st.st_mode) + ", not a file");
        if (::access(file, R_OK) != 0) {
            const int err = errno;
            io_fail(std::string("cannot open ") + file + " for reading: " + std::strerror(err));
        }
    } else if (status == Status::Replace || status == Status::Keep) {
        // Written under a temporary name and renamed when complete; the file of an earlier
        // run is removed now, so that no output of this run can look complete before it is
        // (kept, with Keep, until the new one replaces it).
        opened += ".partial";
        if (status == Status::Replace && ::unlink(file) != 0 && errno != ENOENT) {
            const int err = errno;
            io_fail(std::string("cannot replace ") + file + ": " + std::strerror(err));
        }
        FILE* f = std::fopen(opened.c_str(), "w");
        if (f == nullptr || std::fclose(f) != 0) {
            const int err = errno;
            io_fail(std::string("cannot create ") + opened + ": " + std::strerror(err));
        }
        g_out[unit].open = true;
        g_out[unit].temp = opened;
        g_out[unit].owner = getpid();
    }
    g_writing = status != Status::Old;
    olist o{};
    o.oerr = 0;
    o.ounit = unit;
    o.ofnm = const_cast<char*>(opened.c_str());
    o.ofnmlen = static_cast<ftnlen>(opened.size());
    o.osta = const_cast<char*>(status == Status::Old ? "OLD" : "UNKNOWN");
    o.oacc = nullptr;
    o.ofm = const_cast<char*>("FORMATTED");
    o.orl = 0;
    o.oblnk = nullptr;
    f_open(&o);
    if (status == Status::Old) {
        // The library connects a file for reading and writing where it may; an input is
        // only read, so its stream is reopened read-only.
        FILE* f = stream_of(unit);
        if (f != nullptr && std::freopen(file, "r", f) == nullptr) {
            const int err = errno;
            io_fail(std::string("cannot open ") + file + " for reading: " + std::strerror(err));
        }
    }
}

void close(int unit) {
    start();
    g_unit = unit;
    if (unit >= 0 && unit < MXUNIT && owned_output(unit)) {
        commit(unit);
        return;
    }
    library_close(unit);
}

void rewind(int unit) {
    start();
    g_unit = unit;
    alist a{0, unit};
    f_rew(&a);
}

void backspace(int unit) {
    start();
    g_unit = unit;
    alist a{0, unit};
    f_back(&a);
}

namespace {
// A captured unit: the memory stream that stands in for its file, and the file.
struct Capture {
    FILE* mem = nullptr;
    char* buf = nullptr;
    size_t len = 0;
    FILE* file = nullptr;
};
Capture g_capture[MXUNIT];

void open_capture(int unit) {
    Capture& c = g_capture[unit];
    c.mem = ::open_memstream(&c.buf, &c.len);
    if (c.mem == nullptr) io_fail(std::string("no memory for the records of ") + name_of(unit) + ": " + std::strerror(errno));
    f__units[unit].ufd = c.mem;
}

void close_capture(int unit) {
    Capture& c = g_capture[unit];
    std::fclose(c.mem);
    std::free(c.buf);
    c.mem = nullptr;
    c.buf = nullptr;
    c.len = 0;
}
} // namespace

void capture(int unit) {
    start();
    Capture& c = g_capture[unit];
    if (c.mem != nullptr || stream_of(unit) == nullptr) return;
    std::fflush(stream_of(unit));
    c.file = stream_of(unit);
    open_capture(unit);
}

std::string take_captured(int unit) {
    Capture& c = g_capture[unit];
    if (c.mem == nullptr) return {};
    std::fflush(c.mem);
    std::string text(c.buf, c.len);
    close_capture(unit);
    open_capture(unit);
    return text;
}

void end_capture(int unit) {
    Capture& c = g_capture[unit];
    if (c.mem == nullptr) return;
    close_capture(unit);
    f__units[unit].ufd = c.file;
    c.file = nullptr;
}

void stop_failed(int status) { end_failed(status); }

void stop(int status) {
    if (status != 0 && status != 1) end_failed(status);
    if (g_trap) g_trap(status);
    if (g_started) {
        for (int u = 0; u < MXUNIT; ++u) end_capture(u);
        // Every output on the disk first, each checked, still under its temporary name: a
        // failure of any leaves none under its final name. Then the names, the listing last:
        // once it has its name, every other output has its own. A check's stop (status 1)
        // names the listing only (its last record is the message); the other outputs hold
        // no complete run and keep their temporary names (removed when empty).
        for (int u = 0; u < MXUNIT; ++u)
            if (owned_output(u)) settle(u);
        for (int u = 0; u < MXUNIT; ++u) {
            if (u == 6 || !owned_output(u)) continue;
            g_out[u].open = false;
            struct stat st;
            if (status == 0)
                give_name(g_out[u].temp, g_names[u]);
            else if (::stat(g_out[u].temp.c_str(), &st) == 0 && st.st_size == 0)
                ::unlink(g_out[u].temp.c_str());
        }
        if (status == 0)
            for (const Staged& f : g_staged)
                if (f.owner == getpid()) give_name(f.temp, f.name);
        if (owned_output(6)) {
            g_out[6].open = false;
            give_name(g_out[6].temp, g_names[6]);
        }
        f_exit();
    }
    std::fflush(nullptr);
    run_end_hooks();
    std::_Exit(status);
}

void add_end_hook(void (*hook)()) {
    for (auto& h : g_end_hooks)
        if (h == nullptr || h == hook) {
            h = hook;
            return;
        }
}

void leave(int status) {
    if (g_trap) g_trap(status);
    std::fflush(nullptr);
    run_end_hooks();
    std::exit(status);
}

bool stage(const std::string& name, const std::string& text, std::string& why) {
    const std::string temp = name + ".partial";
    ::unlink(name.c_str()); // an earlier run's file never stands beside this run's outputs
    FILE* f = std::fopen(temp.c_str(), "w");
    if (f == nullptr) {
        why = std::string("cannot create ") + temp + ": " + std::strerror(errno);
        return false;
    }
    const bool wrote = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    int err = errno;
    const bool flushed = wrote && std::fflush(f) == 0 && (::fsync(fileno(f)) == 0 || errno == EINVAL || errno == EROFS);
    if (wrote && !flushed) err = errno;
    const bool closed = std::fclose(f) == 0;
    if (flushed && !closed) err = errno;
    if (!(wrote && flushed && closed)) {
        why = std::string("cannot write ") + name + ": " + std::strerror(err) + " (what was written is left in " +
              temp + ")";
        return false;
    }
    g_staged.push_back({temp, name, getpid()});
    return true;
}

namespace detail {

struct Call {
    cilist ci;
    bool write;
    bool catch_errors;
    int status;
};
namespace {
Call g_call;

void do_item(Call* c, char* p, ftnint n, ftnlen len) {
    if (c->status != 0) return;
    ftnint num = n;
    int rc = static_cast<int>(do_fio(&num, p, len));
    if (rc != 0) c->status = rc;
}
} // namespace

// An internal write: the records go into BUF, NREC records of RECLEN characters.
struct Internal {
    icilist ci;
    bool active = false;
};
Internal g_internal;

Call* begin_format(char* buf, int reclen, int nrec, const char* fmt) {
    start();
    Call* c = &g_call;
    g_internal.ci = icilist{0, buf, 0, const_cast<char*>(fmt), reclen, nrec};
    g_internal.active = true;
    c->write = true;
    c->catch_errors = false;
    c->status = static_cast<int>(s_wsfi(&g_internal.ci));
    return c;
}

std::string end_format(Call* c, const char* buf, int reclen, int nrec) {
    if (c->status == 0) c->status = static_cast<int>(e_wsfi());
    g_internal.active = false;
    // Each record without its trailing blanks; blank records after the last written one are
    // the buffer's own and are dropped.
    std::string out;
    int last = -1;
    for (int r = 0; r < nrec; ++r)
        for (int k = 0; k < reclen; ++k)
            if (buf[r * reclen + k] != ' ') last = r;
    for (int r = 0; r <= last; ++r) {
        int n = reclen;
        while (n > 0 && buf[r * reclen + n - 1] == ' ') --n;
        out.append(buf + r * reclen, size_t(n));
        out += '\n';
    }
    return out;
}

Call* begin_write(int unit, const char* fmt) {
    start();
    g_unit = unit;
    g_writing = true;
    Call* c = &g_call;
    c->ci = cilist{0, unit, 0, const_cast<char*>(fmt), 0};
    c->write = true;
    c->catch_errors = false;
    c->status = static_cast<int>(s_wsfe(&c->ci));
    return c;
}

Call* begin_read(int unit, const char* fmt, bool catch_errors) {
    start();
    g_unit = unit;
    g_writing = false;
    Call* c = &g_call;
    flag f = catch_errors ? 1 : 0;
    c->ci = cilist{f, unit, f, const_cast<char*>(fmt), 0};
    c->write = false;
    c->catch_errors = catch_errors;
    c->status = static_cast<int>(s_rsfe(&c->ci));
    return c;
}

void item(Call* c, float& v) { do_item(c, reinterpret_cast<char*>(&v), 1, sizeof(real)); }
void item(Call* c, double& v) { do_item(c, reinterpret_cast<char*>(&v), 1, sizeof(doublereal)); }
void item(Call* c, int32_t& v) {
    // The library reads and writes an integer item at the width of its own `integer`.
    integer w = static_cast<integer>(v);
    do_item(c, reinterpret_cast<char*>(&w), 1, sizeof(integer));
    if (!c->write) v = static_cast<int32_t>(w);
}
void item(Call* c, int64_t& v) {
    // The library's integer conversions are 32 bits wide: a 64-bit count is handed over at
    // that width, which holds every count below 2^31. A caller with larger counts writes
    // them under a real descriptor instead. (A read replaces the value: only a written one
    // is checked.)
    if (c->write && (v < INT32_MIN || v > INT32_MAX)) {
        std::fprintf(stderr, "%s: internal error: integer %lld too wide for the I/O library\n", g_program,
                     static_cast<long long>(v));
        stop(3);
    }
    integer w = static_cast<integer>(v);
    do_item(c, reinterpret_cast<char*>(&w), 1, sizeof(integer));
    if (!c->write) v = static_cast<int64_t>(w);
}
void item(Call* c, const Chars& v) {
    for (int k = 0; k < v.n; ++k) do_item(c, v.p + k, 1, 1);
}
void item(Call* c, const Text& v) { do_item(c, v.p, 1, v.n); }
void item(Call* c, const Array<float>& v) {
    for (int k = 0; k < v.n; ++k) item(c, v.p[k]);
}
void item(Call* c, const Array<double>& v) {
    for (int k = 0; k < v.n; ++k) item(c, v.p[k]);
}
void item(Call* c, const Array<int32_t>& v) {
    for (int k = 0; k < v.n; ++k) item(c, v.p[k]);
}

int end(Call* c) {
    if (g_internal.active) return c->status; // finished by end_format
    // After an error or end-of-file exit the statement is over, as in a compiled Fortran
    // statement with ERR=/END=: finishing it with e_rsfe would skip the rest of the record,
    // and a BACKSPACE would then step back to the wrong record.
    if (c->status != 0) return c->status;
    int rc = c->write ? static_cast<int>(e_wsfe()) : static_cast<int>(e_rsfe());
    if (c->status == 0) c->status = rc;
    if (c->write) check_written(c->ci.ciunit);
    return c->status;
}

void fatal_end() { stop(1); }

namespace {
Stoppath g_stop_path = nullptr;
}
Stoppath stop_path() { return g_stop_path; }

} // namespace detail

void set_stop_path(Stoppath path) { detail::g_stop_path = path; }

namespace detail {

} // namespace detail

void read_list(int unit, double* values, int n) {
    start();
    g_unit = unit;
    g_writing = false;
    cilist ci{0, unit, 0, nullptr, 0};
    s_rsle(&ci);
    ftnint type = TYDREAL;
    ftnint num = n;
    do_lio(&type, &num, reinterpret_cast<char*>(values), sizeof(doublereal));
    e_rsle();
}

namespace {
// A value no number read can give (a NaN with its own payload): it marks the positions
// the list left unchanged.
constexpr uint64_t UNSET = 0x7ff4c0ffee5e7ull;
bool unset(double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b == UNSET;
}
} // namespace

void read_list_exact(int unit, double* values, int n) {
    start();
    g_unit = unit;
    g_writing = false;
    // One value more than the file should hold: if it is given, the file holds too many.
    std::vector<double> v(static_cast<size_t>(n) + 1);
    for (double& x : v) std::memcpy(&x, &UNSET, sizeof x);
    cilist ci{1, unit, 1, nullptr, 0};
    int rc = static_cast<int>(s_rsle(&ci));
    if (rc == 0) {
        ftnint type = TYDREAL;
        ftnint num = n + 1;
        rc = static_cast<int>(do_lio(&type, &num, reinterpret_cast<char*>(v.data()), sizeof(doublereal)));
    }
    if (rc == 0) rc = static_cast<int>(e_rsle());
    int given = 0; // values before the first one left unset
    while (given <= n && !unset(v[given])) ++given;
    const std::string file = name_of(unit);
    const std::string need = std::to_string(n);
    if (rc > 0) {
        io_fail(file + ": item " + std::to_string(given + 1) + " of the list is not a number (" + need +
                " numbers are needed)");
    }
    if (given < n) {
        int later = given + 1;
        while (later <= n && unset(v[later])) ++later;
        if (later <= n) {
            io_fail(file + ": number " + std::to_string(given + 1) +
                    " of the list is empty (a null value, as between two commas); all " + need +
                    " numbers must be given");
        }
        if (rc < 0) {
            io_fail(file + " holds " + std::to_string(given) + (given == 1 ? " number" : " numbers") + "; " +
                    need + " are needed");
        }
        io_fail(file + ": the list ends (\"/\") after " + std::to_string(given) +
                (given == 1 ? " number" : " numbers") + "; " + need + " are needed");
    }
    if (given > n) {
        io_fail(file + " holds more than " + need + " numbers; exactly " + need +
                " are read (end the list with \"/\" to write a comment after it)");
    }
    for (int k = 0; k < n; ++k) {
        if (!std::isfinite(v[k])) {
            io_fail(file + ": number " + std::to_string(k + 1) +
                    " of the list is infinite or beyond the range of double precision");
        }
        values[k] = v[k];
    }
}

void write_list(int unit, float value) {
    start();
    g_unit = unit;
    g_writing = true;
    cilist ci{0, unit, 0, nullptr, 0};
    s_wsle(&ci);
    ftnint type = TYREAL;
    ftnint num = 1;
    real v = value;
    do_lio(&type, &num, reinterpret_cast<char*>(&v), sizeof(real));
    e_wsle();
    check_written(unit);
}

} // namespace fio

// The library ends the run through sig_die after it has written its own report of an I/O
// error (or of a signal); the default aborts with a core dump. This one names the file of
// the failing statement and exits with status 2.
// A read error also names the line: counted in the file up to where the library stopped.
extern "C" void sig_die(const char* s, int kill) {
    static bool dying = false;
    (void)kill;
    std::fflush(stderr);
    if (!dying) {
        dying = true;
        std::fprintf(stderr, "%s\n", s);
        std::string where;
        FILE* f = fio::stream_of(fio::g_unit);
        if (!fio::g_writing && f != nullptr && fio::g_unit > 0 && !fio::g_names[fio::g_unit].empty()) {
            const long pos = std::ftell(f);
            FILE* again = pos >= 0 ? std::fopen(fio::g_names[fio::g_unit].c_str(), "r") : nullptr;
            if (again != nullptr) {
                long line = 1;
                for (long k = 0; k < pos; ++k) {
                    const int c = std::fgetc(again);
                    if (c == EOF) break;
                    if (c == '\n' && k + 1 < pos) ++line;
                }
                std::fclose(again);
                where = ", line " + std::to_string(line);
            }
        }
        if (!fio::g_context.empty()) where += ", in " + fio::g_context;
        std::fprintf(stderr, "%s: input/output error while %s unit %d, file %s%s; the run is stopped.\n",
                     fio::g_program, fio::g_writing ? "writing" : "reading", fio::g_unit,
                     fio::name_of(fio::g_unit), where.c_str());
    }
    fio::end_failed(2);
}
