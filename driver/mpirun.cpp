// MPI runs: joining, the inputs sent from rank 0 to the others, leaving.
#include "driver/mpirun.h"

#include "io/fio.h"

#include "driver/options.h"
#include "state/random.h"

#include <cstdio>
#include <cstdlib>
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
} // namespace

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
    // Under their file names only: a path of rank 0 (--data ../x.xse, --output-dir out) does
    // not lead out of this rank's folder.
    for (size_t i = 0; i < FILES.size(); ++i)
        if (!text[i].empty())
            std::ofstream(std::filesystem::path(FILES[i]).filename(), std::ios::binary) << text[i];
#else
    (void)FILES;
#endif
}

void MPIFIN() {
#ifdef SHOWER_MPI
    if (!g_joined) return;
    if (!g_tmpdir.empty()) {
        // The folder holds only the inputs and this rank's own copies of the outputs, which
        // are closed first (so given their names: they are written under temporary ones).
        for (int unit : {6, 8, 10}) fio::close(unit);
        for (const char* f : {"vaskjob.out", "vordata.out", "vaskjob.dummy", "vaskjob.xse", "vaskslab.dat",
                              "vaskcylind.dat"})
            unlink((g_tmpdir + "/" + f).c_str());
        rmdir(g_tmpdir.c_str());
    }
    MPI_Finalize();
    g_joined = false;
#endif
}
