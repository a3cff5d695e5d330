// Fortran-unit I/O on the f2c run-time library: open, formatted and list-directed read and
// write, rewind, backspace and the end of a run. Record formats are passed to the library
// as they stand, e.g.
//     fio::write(6, "(5X,' RHO=',G15.7,' G/CM**3     RLC=',G15.7,' CM')", RHO[m], RLC[m]);
// Items: float (real), double (double precision), int32_t and int64_t (integer), and
// character items: fio::chars(p, n) is n one-character items (24A1), fio::text(p, n) one
// item of n characters; fio::array(p, n) is n numeric items in a row.
#pragma once

#include <cstdint>

namespace fio {

// A run of n items of one kind, for the variadic calls below.
struct Chars {
    char* p;
    int n;
};
struct Text {
    char* p;
    int n;
};
template <class T> struct Array {
    T* p;
    int n;
};
inline Chars chars(char* p, int n) { return {p, n}; }
inline Chars chars(const char* p, int n) { return {const_cast<char*>(p), n}; }
inline Text text(char* p, int n) { return {p, n}; }
inline Text text(const char* p, int n) { return {const_cast<char*>(p), n}; }
template <class T> Array<T> array(T* p, int n) { return {p, n}; }
template <class T> Array<T> array(const T* p, int n) { return {const_cast<T*>(p), n}; }

// Open status of a unit.
enum class Status {
    Old,     // must exist
    Replace, // created, or replaced from the start (no stale tail of an earlier run)
    Unknown, // opened as it is, created if missing
};

// Opens `file` on `unit` (formatted, sequential). A failure is an I/O error of the library:
// its report, then a one-line explanation naming the file, exit status 2.
void open(int unit, const char* file, Status status);
void close(int unit);
void rewind(int unit);
void backspace(int unit);

// Flushes and closes every unit and ends the process with `status`.
[[noreturn]] void stop(int status);

namespace detail {
struct Call; // one statement in progress
Call* begin_write(int unit, const char* fmt);
Call* begin_read(int unit, const char* fmt, bool catch_errors);
void item(Call* c, float& v);
void item(Call* c, double& v);
void item(Call* c, int32_t& v);
void item(Call* c, int64_t& v);
void item(Call* c, const Chars& v);
void item(Call* c, const Text& v);
void item(Call* c, const Array<float>& v);
void item(Call* c, const Array<double>& v);
void item(Call* c, const Array<int32_t>& v);
int end(Call* c);
[[noreturn]] void fatal_end();

// Writes take their items by value, so that constants and expressions can be passed and
// 32-bit integers reach the library at the width it reads.
inline float wv(float v) { return v; }
inline double wv(double v) { return v; }
inline int32_t wv(int32_t v) { return v; }
inline int64_t wv(int64_t v) { return v; }
inline const Chars& wv(const Chars& v) { return v; }
inline const Text& wv(const Text& v) { return v; }
template <class T> const Array<T>& wv(const Array<T>& v) { return v; }
template <class T> void put(Call* c, T v) { item(c, v); }
inline void put(Call* c, const Chars& v) { item(c, v); }
inline void put(Call* c, const Text& v) { item(c, v); }
template <class T> void put(Call* c, const Array<T>& v) { item(c, v); }
} // namespace detail

// Formatted write of one statement (any number of records, as the format says).
template <class... T> void write(int unit, const char* fmt, const T&... items) {
    detail::Call* c = detail::begin_write(unit, fmt);
    (detail::put(c, detail::wv(items)), ...);
    detail::end(c);
}

// Formatted read; an error or end of file is the library's (report, then exit).
template <class... T> void read(int unit, const char* fmt, T&&... items) {
    detail::Call* c = detail::begin_read(unit, fmt, false);
    (detail::item(c, items), ...);
    detail::end(c);
}

// Formatted read that returns the status instead: 0 read, < 0 end of file, > 0 error.
template <class... T> int read_status(int unit, const char* fmt, T&&... items) {
    detail::Call* c = detail::begin_read(unit, fmt, true);
    (detail::item(c, items), ...);
    return detail::end(c);
}

// List-directed (free-format) read of n double-precision values, over any number of lines.
void read_list(int unit, double* values, int n);
// List-directed write of one real: a record that starts with a blank, then the value.
void write_list(int unit, float value);

// The fatal-message record: written to unit 6 and to standard error, then exit status 1.
template <class... T> [[noreturn]] void fatal(const char* fmt, const T&... items) {
    write(6, fmt, items...);
    write(0, fmt, items...);
    detail::fatal_end();
}

// Program name shown in the explanation of an I/O error ("slabdet: ...").
void set_program(const char* name);

} // namespace fio
