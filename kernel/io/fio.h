// Fortran-unit I/O on the f2c run-time library: open, formatted and list-directed read and
// write, rewind, backspace and the end of a run. Record formats are passed to the library
// as they stand, e.g.
//     fio::write(6, "(5X,' RHO=',G15.7,' G/CM**3     RLC=',G15.7,' CM')", RHO[m], RLC[m]);
// Items: float (real), double (double precision), int32_t and int64_t (integer), and
// character items: fio::chars(p, n) is n one-character items (24A1), fio::text(p, n) one
// item of n characters; fio::array(p, n) is n numeric items in a row.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>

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
    Old,     // an input: must exist and be a regular file; opened read-only
    Replace, // an output: written as FILE.partial (FILE itself is removed at the open) and
             // renamed to FILE when it is complete (closed, or the run ends through stop with
             // status 0 or 1); no stale tail of an earlier run remains
    Unknown, // opened as it is, created if missing
    Keep,    // an output written as FILE.partial and renamed over FILE when complete: an
             // existing FILE stays as it was until then (a data file a failed run must not lose)
};

// Makes sure descriptors 0, 1 and 2 are open (on /dev/null where they were closed), so that
// no file opened later takes one of their numbers and a message for standard error never
// lands in a data file; and lets a write beyond the file-size limit fail (EFBIG, reported
// like a full disk) instead of killing the process with SIGXFSZ. Called first in main.
void guard_std_streams();

// Opens `file` on `unit` (formatted, sequential). An input that is missing, unreadable or not
// a regular file, or an output that cannot be created, stops the run with a message naming
// the file and the system's reason, exit status 2.
void open(int unit, const char* file, Status status);
// Closes a unit; an output is flushed and checked, then given its name.
void close(int unit);
void rewind(int unit);
void backspace(int unit);

// Ends the process with `status`. With 0 (normal end) or 1 (a check of the system stopped
// the run; its message is the last record of the listing) every output of this process is
// flushed, checked and given its name first; any failure there ends with status 2 instead.
// With any other status the outputs stay under their .partial names (empty ones removed).
// Every write, flush and close of an output is checked: a failure stops the run with a
// message naming the file and the system's reason, exit status 2.
[[noreturn]] void stop(int status);

// The records written on `unit` by this process go to memory instead of the unit's file,
// from capture() until end_capture() (which connects the file again): a worker process's
// listing records, which the coordinator writes into the listing in the order of the
// pieces. take_captured() returns what was written since the last call (empty when the unit
// is not captured). The unit must be open.
void capture(int unit);
std::string take_captured(int unit);
void end_capture(int unit);

// Ends the process with `status` after a failure: whatever the status, the outputs keep
// their .partial names (empty ones removed), as after an input/output error.
[[noreturn]] void stop_failed(int status);
// Writes TEXT as the whole file NAME.partial, flushed to the disk and checked, and gives it
// the name NAME at a normal end (stop with status 0) together with the units' outputs, so
// that no output of a run that failed later stands under its final name. An existing NAME
// is removed first. False, with WHY saying what failed, when the file could not be written.
bool stage(const std::string& name, const std::string& text, std::string& why);

// Adds a function called by every end of the process through stop, leave or an I/O error,
// last before the exit (the removal of a temporary folder, of a lock); up to four.
void add_end_hook(void (*hook)());

// Ends the process with STATUS before any output is open (a refused option or run
// description, whose message is written): the stop trap first, as stop does.
[[noreturn]] void leave(int status);

// For tests and fuzz targets: a function called first by every end of the process (stop,
// the end after an I/O error of the library) with the exit status. A trap that does not
// return (a longjmp back into a fuzz target) keeps the process alive; nullptr removes it.
void set_stop_trap(void (*trap)(int status));

// A fatal stop's message: written to a unit with its record format, or as text (the records
// of the format, each without trailing blanks, ended by a new line).
struct Message {
    virtual void write(int unit) const = 0;
    virtual std::string text() const = 0;
};
// The program's stop path: every fatal stop of the system (the kernel's checks and the
// program's) hands its message here instead of ending the process itself, so that the
// program that owns the run decides where the message goes (listing and standard error, or,
// in a worker process, to the coordinator), ends its workers and sets the exit status. The
// path must not return. Without one, a fatal stop writes the message to standard error and
// the listing and ends with status 1.
using Stoppath = void (*)(const Message& message);
void set_stop_path(Stoppath path);

namespace detail {
struct Call; // one statement in progress
Call* begin_format(char* buf, int reclen, int nrec, const char* fmt);
std::string end_format(Call* c, const char* buf, int reclen, int nrec);
Stoppath stop_path();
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

// The records a formatted write would make, as text: each record without its trailing
// blanks, ended by a new line (at most 32 records of 512 characters).
template <class... T> std::string format(const char* fmt, const T&... items) {
    constexpr int RECLEN = 512, NREC = 32;
    std::string buf(size_t(RECLEN) * NREC, ' ');
    detail::Call* c = detail::begin_format(buf.data(), RECLEN, NREC, fmt);
    (detail::put(c, detail::wv(items)), ...);
    return detail::end_format(c, buf.data(), RECLEN, NREC);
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

// List-directed (free-format) read of n double-precision values, over any number of lines,
// as the library does it: a "/" or a null value leaves a value unchanged, numbers after the
// n-th on its line are skipped.
void read_list(int unit, double* values, int n);
// The whole list of a run parameter file: exactly n finite numbers. A "/" may end the list
// after the n-th (what follows it is not read, a comment). Fewer numbers (a "/" or a null
// value before the n-th counts as too few), more numbers, an item that is not a number, or
// an infinite value (1E309) stop the run with a message naming the file, the position and
// the counts found and needed, exit status 2.
void read_list_exact(int unit, double* values, int n);
// List-directed write of one real: a record that starts with a blank, then the value.
void write_list(int unit, float value);

// The fatal-message record: written to standard error and to unit 6, then exit status 1.
// (Standard error first: should the listing's disk be full, the message is still seen.)
template <class... T> [[noreturn]] void fatal(const char* fmt, const T&... items) {
    if (Stoppath path = detail::stop_path()) {
        struct Bound : Message {
            const char* fmt;
            std::tuple<const T&...> items;
            Bound(const char* f, const T&... i) : fmt(f), items(i...) {}
            void write(int unit) const override {
                std::apply([&](const T&... x) { fio::write(unit, fmt, x...); }, items);
            }
            std::string text() const override {
                return std::apply([&](const T&... x) { return fio::format(fmt, x...); }, items);
            }
        };
        path(Bound(fmt, items...));
    }
    write(0, fmt, items...);
    write(6, fmt, items...);
    detail::fatal_end();
}

// Program name shown in the explanation of an I/O error ("slabdet: ...").
void set_program(const char* name);

// What is being read, for the explanation of an I/O error of the library ("the data of
// medium 3 (GE)"); nullptr or "" clears it.
void set_context(const char* what);
// The file open on `unit`, as the messages name it ("(not opened)" when none is).
const char* file_name(int unit);

} // namespace fio
