// kiro: the cross-section data-preparation program. Reads a medium description file and
// writes the data file of those media, or (--report) prints their reference values.
//   kiro [--xcom DIR]... [--estar DIR]... MEDIA_FILE DATA_FILE
//   kiro [--xcom DIR]... [--estar DIR]... --report MEDIA_FILE
// Each --xcom or --estar folder is searched before the project's own (the last given first).
#include "datadirs.h"
#include "medfile.h"
#include "report.h"
#include "tables.h"
#include "writer.h"

#include "io/fio.h"

#include <cstdio>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <exception>
#include <string>
#include <vector>

namespace {
// Every end of kiro: with status 0 the data file is complete and has its name; any other end
// writes its message on standard error ("kiro: ...") and leaves what was written under the
// file's temporary name, so that no incomplete data file looks like one.
[[noreturn]] void finish(int status, const std::string& message = "") {
    if (status == 0) fio::stop(0);
    if (!message.empty()) std::fprintf(stderr, "kiro: %s\n", message.c_str());
    fio::stop_failed(status);
}
// A fatal stop of the I/O layer or of a routine kiro calls ends the same way.
[[noreturn]] void stopped(const fio::Message& m) {
    std::string text = m.text();
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    const size_t first = text.find_first_not_of(" \n");
    finish(1, first == std::string::npos ? "stopped" : text.substr(first));
}
// Standard output flushed and checked (defined below).
int stdout_status();
[[noreturn]] void usage(bool help = false) {
    std::fprintf(help ? stdout : stderr, "usage: kiro [--xcom DIR]... [--estar DIR]... MEDIA_FILE DATA_FILE\n"
                         "       kiro [--xcom DIR]... [--estar DIR]... --report MEDIA_FILE\n"
                         "  --xcom DIR   a folder of XCOM element files MDATX3.zzz, searched before %s\n"
                         "  --estar DIR  a folder holding radiative/radiative_<symbol>.csv, searched before %s\n",
                 KIRO_XCOM_DIR, KIRO_ESTAR_DIR);
    finish(help ? stdout_status() : 2);
}

// A folder of --xcom or --estar: it must be one (a misspelt one would be passed over).
bool folder_or_fail(const char* opt, const char* dir) {
    struct stat st;
    if (::stat(dir, &st) == 0 && S_ISDIR(st.st_mode)) return true;
    std::fprintf(stderr, "kiro: %s %s: %s\n", opt, dir, ::stat(dir, &st) == 0 ? "not a folder" : std::strerror(errno));
    return false;
}

// Whether paths A and B are one file (device and inode), whatever their names.
bool same_file(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Standard output flushed and checked: what was asked for must have been delivered.
int stdout_status() {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
    std::fprintf(stderr, "kiro: cannot write to standard output: %s\n", std::strerror(errno));
    return 2;
}
// Every fault on its own line, then what was (not) written; exit status 1.
int fail_all(const std::vector<std::string>& faults, size_t made, const std::string& in, const std::string& out) {
    size_t blocks = 0;
    for (const std::string& f : faults) {
        size_t a = 0;
        while (a <= f.size()) {
            size_t b = f.find('\n', a);
            if (b == std::string::npos) b = f.size();
            std::fprintf(stderr, "kiro: %s\n", f.substr(a, b - a).c_str());
            ++blocks;
            a = b + 1;
        }
    }
    (void)made;
    std::fprintf(stderr, "kiro: %zu medium block(s) of %s could not be made; %s\n", blocks, in.c_str(),
                 out.empty() ? "no report" : ("no data file written (" + out + " left as it was)").c_str());
    return 1;
}
std::string base_name(const std::string& p) {
    size_t k = p.find_last_of('/');
    return k == std::string::npos ? p : p.substr(k + 1);
}
} // namespace

int main(int argc, char** argv) {
    std::string xcom = KIRO_XCOM_DIR;
    bool report = false;
    std::string args[2];
    int nargs = 0;
    for (int i = 1; i < argc; ++i) {
        // a search path of folders separated by ':' (see xcom_element), the newest first
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) usage(true);
        if (!std::strcmp(argv[i], "--xcom") && i + 1 < argc) {
            if (!folder_or_fail("--xcom", argv[i + 1])) finish(2);
            xcom = std::string(argv[++i]) + ":" + xcom;
        } else if (!std::strcmp(argv[i], "--estar") && i + 1 < argc) {
            if (!folder_or_fail("--estar", argv[i + 1])) finish(2);
            kiro::add_estar_dir(argv[++i]);
        }
        else if (!std::strcmp(argv[i], "--report")) report = true;
        else if (argv[i][0] == '-' && argv[i][1]) usage();
        else if (nargs < 2) args[nargs++] = argv[i];
        else usage();
    }
    if (nargs != (report ? 1 : 2)) usage();
    if (!report && same_file(args[0], args[1])) {
        std::fprintf(stderr, "kiro: %s and %s are the same file: the data file would replace the description; "
                             "nothing is written\n", args[0].c_str(), args[1].c_str());
        finish(2);
    }
    fio::set_program("kiro");
    fio::set_stop_path(stopped);
    try {
        // Every medium that cannot be made is named with its reason; the data file is written
        // only when all of them can be, and an earlier file of that name stays whole until then.
        std::vector<std::string> faults;
        std::vector<kiro::Medium> media = kiro::read_media(args[0], faults);
        // the density the data file holds (four digits) is the one every table is made with
        for (auto& m : media) m.rho = kiro::file_density(m.rho);
        if (report) {
            if (!faults.empty()) finish(fail_all(faults, media.size(), args[0], ""));
            kiro::print_radiative_accuracy(stdout);
            for (auto& m : media) kiro::print_report(stdout, kiro::build_medium(m, xcom));
            finish(stdout_status());
        }
        std::vector<kiro::MediumData> data;
        for (auto& m : media) {
            try {
                data.push_back(kiro::build_medium(m, xcom));
                kiro::check_section(data.back());
                kiro::print_fit_summary(stdout, data.back());
            } catch (const std::exception& e) {
                if (data.size() > 0 && data.back().m.name == m.name) data.pop_back();
                const std::string what = e.what(), own = "medium " + m.name + ":";
                faults.push_back(what.compare(0, own.size(), own) == 0 ? what : own + " " + what);
            }
        }
        if (!faults.empty()) finish(fail_all(faults, media.size(), args[0], args[1]));
        const std::string head = " CROSS-SECTION DATA WRITTEN BY KIRO FROM " + base_name(args[0]) + ", " +
                                 std::to_string(media.size()) + " MEDIA";
        kiro::write_data_file(args[1], head, data);
    } catch (const std::exception& e) {
        finish(1, e.what());
    }
    finish(0);
}
