// MPI runs: joining, the inputs sent from rank 0 to the others, leaving.
#include "driver/parallel/mpirun.h"

#include "io/fio.h"

#include "driver/blocks/runopt.h"
#include "state/random.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#ifdef SHOWER_MPI
#include <mpi.h>
#endif

namespace {
int g_rank = 0;
int g_size = 1;
bool g_joined = false;
std::string g_tmpdir;

// The temporary folder of a rank and what it holds (inputs only: the rank's outputs go to
// /dev/null), removed at any end of the process.
// The same for a signal's end (mpirun ends the ranks of a failed job by SIGTERM): the paths
// kept as plain characters, removed with calls a signal handler may make.
constexpr int MXSIGF = 8;
char g_sigdir[4096] = "";
char g_sigfile[MXSIGF][4096];
volatile int g_nsigf = 0;

void keep_for_signal(const std::string& path, char* into) {
    const size_t n = std::min(path.size(), size_t(4095));
    std::memcpy(into, path.data(), n);
    into[n] = '\0';
}

void drop_tmpdir() {
    g_nsigf = 0;
    g_sigdir[0] = '\0';
    if (g_tmpdir.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(g_tmpdir, ec);
    g_tmpdir.clear();
}
} // namespace

void MPIDRP() { drop_tmpdir(); }

void MPISIG() {
    for (int i = 0; i < g_nsigf; ++i) ::unlink(g_sigfile[i]);
    if (g_sigdir[0]) ::rmdir(g_sigdir);
}

int MPIRNK() { return g_rank; }
int MPISIZ() { return g_size; }

void MPISTA(int& argc, char**& argv, const char* PROG) {
#ifdef SHOWER_MPI
    // Open MPI, MPICH and PMIx launchers set these; a plain start does not join (and needs
    // no MPI daemon).
    if (!std::getenv("OMPI_COMM_WORLD_SIZE") && !std::getenv("PMI_SIZE") && !std::getenv("PMIX_RANK")) return;
    MPI_Init(&argc, &argv);
    g_joined = true;
    MPI_Comm_rank(MPI_COMM_WORLD, &g_rank);
    MPI_Comm_size(MPI_COMM_WORLD, &g_size);
    if (g_size > 1 && RUNOPT.GENERATOR == RNG_MCG) {
        if (g_rank == 0)
            std::fprintf(stderr,
                         "%s: %d ranks need the counter-based generator: add --generator philox (the mcg generator "
                         "is one sequence that cannot be split between ranks)\n",
                         PROG, g_size);
        MPI_Finalize();
        fio::stop(1);
    }
#else
    (void)argc;
    (void)argv;
    (void)PROG;
#endif
}

void MPIINP(const std::vector<std::string>& FILES) {
#ifdef SHOWER_MPI
    if (g_size <= 1) return;
    std::vector<std::string> text(FILES.size());
    if (g_rank == 0)
        for (size_t i = 0; i < FILES.size(); ++i) {
            std::ifstream in(FILES[i], std::ios::binary);
            std::ostringstream ss;
            ss << in.rdbuf();
            text[i] = ss.str(); // a missing file travels as empty; rank 0's set-up reports it
        }
    for (std::string& t : text) {
        long long n = static_cast<long long>(t.size());
        MPI_Bcast(&n, 1, MPI_LONG_LONG, 0, MPI_COMM_WORLD);
        t.resize(size_t(n));
        if (n > 0) MPI_Bcast(t.data(), int(n), MPI_BYTE, 0, MPI_COMM_WORLD);
    }
    if (g_rank == 0) return;
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/shower-rank-XXXXXX";
    if (!mkdtemp(tmpl.data()) || chdir(tmpl.c_str()) != 0) {
        std::fprintf(stderr, "rank %d: no temporary folder for the inputs (%s)\n", g_rank, tmpl.c_str());
        MPI_Abort(MPI_COMM_WORLD, 2);
    }
    g_tmpdir = tmpl;
    fio::add_end_hook(drop_tmpdir);
    std::atexit(drop_tmpdir);
    // Under their file names only: a path of rank 0 (--data ../x.xse, --output-dir out) does
    // not lead out of this rank's folder.
    keep_for_signal(g_tmpdir, g_sigdir);
    for (size_t i = 0; i < FILES.size(); ++i) {
        const std::string name = std::filesystem::path(FILES[i]).filename().string();
        if (g_nsigf < MXSIGF) {
            keep_for_signal(g_tmpdir + "/" + name, g_sigfile[g_nsigf]);
            g_nsigf = g_nsigf + 1;
        }
        if (!text[i].empty()) std::ofstream(name, std::ios::binary) << text[i];
    }
    // the data file is read as vaskjob.xse (INPLOC renames it)
    if (g_nsigf < MXSIGF) {
        keep_for_signal(g_tmpdir + "/vaskjob.xse", g_sigfile[g_nsigf]);
        g_nsigf = g_nsigf + 1;
    }
#else
    (void)FILES;
#endif
}

void MPIFIN() {
#ifdef SHOWER_MPI
    if (!g_joined) return;
    drop_tmpdir();
    MPI_Finalize();
    g_joined = false;
#endif
}
