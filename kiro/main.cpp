// kiro: the cross-section data-preparation program. Reads a medium description file and
// writes the data file of those media, or (--report) prints their reference values.
//   kiro [--xcom DIR]... [--estar DIR]... MEDIA_FILE DATA_FILE
//   kiro [--xcom DIR]... [--estar DIR]... --report MEDIA_FILE
// Each --xcom or --estar folder is searched before the project's own (the last given first).
#include "medfile.h"
#include "report.h"
#include "tables.h"
#include "writer.h"

#include "io/fio.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#ifndef KIRO_XCOM_DIR
#define KIRO_XCOM_DIR "data/xcom"
#endif
#ifndef KIRO_ESTAR_DIR
#define KIRO_ESTAR_DIR "data/estar"
#endif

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
[[noreturn]] void usage() {
    std::fprintf(stderr, "usage: kiro [--xcom DIR]... [--estar DIR]... MEDIA_FILE DATA_FILE\n"
                         "       kiro [--xcom DIR]... [--estar DIR]... --report MEDIA_FILE\n"
                         "  --xcom DIR   a folder of XCOM element files MDATX3.zzz, searched before %s\n"
                         "  --estar DIR  a folder holding radiative/radiative_<symbol>.csv, searched before %s\n",
                 KIRO_XCOM_DIR, KIRO_ESTAR_DIR);
    finish(2);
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
        if (!std::strcmp(argv[i], "--xcom") && i + 1 < argc) xcom = std::string(argv[++i]) + ":" + xcom;
        else if (!std::strcmp(argv[i], "--estar") && i + 1 < argc) kiro::add_estar_dir(argv[++i]);
        else if (!std::strcmp(argv[i], "--report")) report = true;
        else if (argv[i][0] == '-' && argv[i][1]) usage();
        else if (nargs < 2) args[nargs++] = argv[i];
        else usage();
    }
    if (nargs != (report ? 1 : 2)) usage();
    fio::set_program("kiro");
    fio::set_stop_path(stopped);
    try {
        std::vector<kiro::Medium> media = kiro::read_media(args[0]);
        // the density the data file holds (four digits) is the one every table is made with
        for (auto& m : media) m.rho = kiro::file_density(m.rho);
        if (report) {
            kiro::print_radiative_accuracy(stdout);
            for (auto& m : media) kiro::print_report(stdout, kiro::build_medium(m, xcom));
            finish(0);
        }
        std::vector<kiro::MediumData> data;
        for (auto& m : media) {
            data.push_back(kiro::build_medium(m, xcom));
            kiro::print_fit_summary(stdout, data.back());
        }
        // Nothing is written unless every number of every medium can be.
        for (auto& d : data) kiro::check_section(d);
        const int unit = 20;
        fio::open(unit, args[1].c_str(), fio::Status::Replace);
        std::string head = " CROSS-SECTION DATA WRITTEN BY KIRO FROM " + base_name(args[0]) + ", " +
                           std::to_string(media.size()) + " MEDIA";
        fio::write(unit, "(A)", fio::text(head.data(), int(head.size())));
        for (auto& d : data) kiro::write_section(unit, d);
        fio::close(unit);
    } catch (const std::exception& e) {
        finish(1, e.what());
    }
    finish(0);
}
