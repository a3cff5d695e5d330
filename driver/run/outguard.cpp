// The output folder's lock and the check that no input is an output.
#include "driver/run/outguard.h"

#include "driver/score/detectors.h"
#include "driver/blocks/runopt.h"
#include "io/fio.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Guards the files a run writes. OUTLCK takes an exclusive flock on a lock file in the output
// folder and keeps its descriptor and path here until drop_lock gives them up. SAMCHK compares the
// inputs with the names OUTLST returns. Both stop the process through refuse, whose message says
// nothing was written, so they must be called before an output is opened.
int g_lockfd = -1;
std::string g_lockpath;

// The lock file goes with the run that made it (a killed run leaves it unlocked: the next
// run takes it over).
void drop_lock() {
    // Registered twice, as an end hook and with atexit, so the second call must find -1 and do
    // nothing. The name is removed while the lock is still held: closing first would let another
    // run take the lock and then lose its file.
    if (g_lockfd >= 0) {
        ::unlink(g_lockpath.c_str());
        ::close(g_lockfd);
        g_lockfd = -1;
    }
}

[[noreturn]] void refuse(const char* PROG, const std::string& what) {
    std::fprintf(stderr, "%s: %s; nothing was written and the run is stopped.\n", PROG, what.c_str());
    fio::leave(2);
}

} // namespace

std::vector<std::string> OUTLST() {
    std::vector<std::string> v;
    for (const char* n : {"vaskjob.out", "vaskjob.dummy", "vordata.out", "results.json", "spectrum.csv"}) {
        v.push_back(OUTPTH(n));
        v.push_back(OUTPTH(n) + ".partial");
    }
    // The list-mode file (its path as given, from the working folder).
    if (!DETCFG.LSTFIL.empty()) {
        v.push_back(DETCFG.LSTFIL);
        v.push_back(DETCFG.LSTFIL + ".partial");
    }
    return v;
}

void OUTLCK(const char* PROG) {
    if (g_lockfd >= 0) return;
    const std::string path = OUTPTH(".shower.lock");
    const std::string folder = RUNOPT.OUTDIR.empty() ? std::string("the working folder") : RUNOPT.OUTDIR;
    // No O_TRUNC, because the file may belong to a running holder whose note is read below.
    // O_CLOEXEC keeps an executed program from inheriting the descriptor and holding the lock on.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) refuse(PROG, "cannot lock the output folder " + folder + " (" + path + "): " + std::strerror(errno));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved at once, since pread and close may change errno before it is tested.
        const int err = errno;
        char who[200] = "";
        const ssize_t n = ::pread(fd, who, sizeof who - 1, 0);
        who[n > 0 ? n : 0] = '\0';
        if (char* nl = std::strchr(who, '\n')) *nl = '\0';
        ::close(fd);
        if (err == EWOULDBLOCK)
            refuse(PROG, "the output folder " + folder + " is in use by another run (" +
                             (who[0] ? std::string(who) : std::string("a process")) +
                             "); give this run another --output-dir, or wait for the first to end");
        refuse(PROG, "cannot lock the output folder " + folder + ": " + std::strerror(err));
    }
    char me[120];
    std::snprintf(me, sizeof me, "%s, process %d\n", PROG, int(::getpid()));
    // Cleared only once the lock is held; a killed run may have left a longer note.
    if (::ftruncate(fd, 0) == 0) {
        const ssize_t w = ::pwrite(fd, me, std::strlen(me), 0);
        (void)w; // the lock holds without its note
    }
    g_lockfd = fd;
    g_lockpath = path;
    fio::add_end_hook(drop_lock);
    std::atexit(drop_lock);
}

void SAMCHK(const char* PROG, const std::vector<Inpfil>& INPUTS, const std::vector<std::string>& EXTRA) {
    std::vector<std::string> outs = OUTLST();
    outs.insert(outs.end(), EXTRA.begin(), EXTRA.end());
    for (size_t i = 0; i < INPUTS.size(); ++i) {
        struct stat a;
        if (::stat(INPUTS[i].PATH.c_str(), &a) != 0) continue; // a missing input is reported when it is opened
        for (const std::string& o : outs) {
            struct stat b;
            // An output that does not exist yet cannot be an input. Device and inode also catch
            // links and other spellings of a path.
            if (::stat(o.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino)
                refuse(PROG, INPUTS[i].WHAT + " is the same file as the output " + o +
                                 ", which the run would replace");
        }
    }
}
