// The I/O layer over the f2c run-time library (libf2c): every file of the system is read
// and written through the library's formatted and list-directed statements.
#include "io/fio.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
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
}

namespace fio {
namespace {

// The library's list-directed type codes.
constexpr ftnint TYLONG = 3;
constexpr ftnint TYREAL = 4;
constexpr ftnint TYDREAL = 5;

const char* g_program = "shower";
bool g_started = false;
// The unit of the statement in progress and the file names of the open units, so that an
// I/O error can name the file.
int g_unit = -1;
std::string g_names[100];

void start() {
    if (!g_started) {
        f_init();
        g_started = true;
    }
}

const char* name_of(int unit) {
    if (unit == 0) return "standard error";
    if (unit >= 0 && unit < 100 && !g_names[unit].empty()) return g_names[unit].c_str();
    return "(not opened)";
}

} // namespace

void set_program(const char* name) { g_program = name; }

void open(int unit, const char* file, Status status) {
    start();
    if (unit >= 0 && unit < 100) g_names[unit] = file;
    g_unit = unit;
    if (status == Status::Replace) {
        // Replaced from the start: a longer file of an earlier run must leave no tail.
        FILE* f = std::fopen(file, "w");
        if (f) std::fclose(f);
    }
    olist o{};
    o.oerr = 0;
    o.ounit = unit;
    o.ofnm = const_cast<char*>(file);
    o.ofnmlen = static_cast<ftnlen>(std::strlen(file));
    o.osta = const_cast<char*>(status == Status::Old ? "OLD" : "UNKNOWN");
    o.oacc = nullptr;
    o.ofm = const_cast<char*>("FORMATTED");
    o.orl = 0;
    o.oblnk = nullptr;
    f_open(&o);
}

void close(int unit) {
    start();
    g_unit = unit;
    cllist c{};
    c.cerr = 0;
    c.cunit = unit;
    c.csta = nullptr;
    f_clos(&c);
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

void stop(int status) {
    if (g_started) f_exit();
    std::fflush(nullptr);
    std::_Exit(status);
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

Call* begin_write(int unit, const char* fmt) {
    start();
    g_unit = unit;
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
    // After an error or end-of-file exit the statement is over, as in a compiled Fortran
    // statement with ERR=/END=: finishing it with e_rsfe would skip the rest of the record,
    // and a BACKSPACE would then step back to the wrong record.
    if (c->status != 0) return c->status;
    int rc = c->write ? static_cast<int>(e_wsfe()) : static_cast<int>(e_rsfe());
    if (c->status == 0) c->status = rc;
    return c->status;
}

void fatal_end() { stop(1); }

} // namespace detail

void read_list(int unit, double* values, int n) {
    start();
    g_unit = unit;
    cilist ci{0, unit, 0, nullptr, 0};
    s_rsle(&ci);
    ftnint type = TYDREAL;
    ftnint num = n;
    do_lio(&type, &num, reinterpret_cast<char*>(values), sizeof(doublereal));
    e_rsle();
}

void write_list(int unit, float value) {
    start();
    g_unit = unit;
    cilist ci{0, unit, 0, nullptr, 0};
    s_wsle(&ci);
    ftnint type = TYREAL;
    ftnint num = 1;
    real v = value;
    do_lio(&type, &num, reinterpret_cast<char*>(&v), sizeof(real));
    e_wsle();
}

} // namespace fio

// The library ends the run through sig_die after it has written its own report of an I/O
// error (or of a signal); the default aborts with a core dump. This one names the file of
// the failing statement and exits with status 2.
extern "C" void sig_die(const char* s, int kill) {
    static bool dying = false;
    std::fflush(stderr);
    if (!dying) {
        dying = true;
        std::fprintf(stderr, "%s\n", s);
        std::fprintf(stderr, "%s: input/output error on unit %d, file %s; the run is stopped.\n",
                     fio::g_program, fio::g_unit, fio::name_of(fio::g_unit));
        (void)kill;
        f_exit();
    }
    std::fflush(nullptr);
    std::_Exit(2);
}
