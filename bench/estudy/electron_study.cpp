// electron_study: one run of the electron slab experiment (tests/harness/eslab.h) for the
// step-size studies of tools/electron_study.sh. Prints one line: the case, the electron-step
// settings, the backscattered and transmitted electrons per incident electron and the mean
// energy deposited, each with its standard error, the electron steps per history and the
// time taken, and the path in which Moliere's theory has 20 single scatterings (OMEGA0) at
// the incident energy.
//
//   electron_study DATAFILE MEDIUM TKIN THICK N [--alg classic|hinge|mixed] [--estep F] [--smax CM]
//                  [--tmxfac F] [--omgss X] [--mott 0|1] [--layers L] [--seed S]
//                  [--hard X] [--ssmix X] [--gmax X] [--mpos 0|1|2] [--meloss 0|1|2] [--ddn N --ddz CM]
// MEDIUM: one of the twelve built-in media, or a medium of the material library
// (data/materials.txt, e.g. GRAPHITE), whose section is then taken from the material cache
// (kiro/matlib.h; made there when missing) and loaded after the twelve.
#include "eslab.h"
#include "io/fio.h"
#include "kiro/matlib.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {
const char* const NAMES[12] = {"NAI", "SI", "GE", "POLYPROPYLENE", "AIR", "H2O",
                               "AL",  "PB", "CU", "FE",            "CZT", "CDTE"};

// Loads the twelve built-in media and, when EXTRA is not empty, the medium EXTRA as medium 13,
// through HATCH, in a scratch folder (HATCH writes its listing and echo there).
void load(const std::string& data, const std::string& extra) {
    char tmpl[] = "/tmp/estudyXXXXXX";
    const char* dir = mkdtemp(tmpl);
    if (!dir || chdir(dir) != 0) std::exit(2);
    if (std::system(("cp '" + data + "' vaskjob.xse").c_str()) != 0) std::exit(2);
    MISC.KDATA = 12;
    MISC.KECHO = 8;
    MISC.DUNIT = 1.0f;
    MEDIA.NMED = extra.empty() ? 12 : 13;
    for (int m = 0; m < MEDIA.NMED; ++m) {
        const char* name = m < 12 ? NAMES[m] : extra.c_str();
        std::memset(&MEDIAC.MEDNAM[m + 1][1], ' ', 24);
        std::memcpy(&MEDIAC.MEDNAM[m + 1][1], name, std::strlen(name));
        MEDIA.IRAYMD[m + 1] = 0;
    }
    for (int r = 1; r <= MXREG; ++r) MISC.IRAYRG[r] = 0;
    fio::open(6, "vaskjob.out", fio::Status::Replace);
    fio::open(8, "vaskjob.dummy", fio::Status::Replace);
    fio::open(12, "vaskjob.xse", fio::Status::Old);
    HATCH();
    fio::close(8);
    fio::close(12);
    std::system(("rm -rf '" + std::string(dir) + "'").c_str());
}
} // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: electron_study DATAFILE MEDIUM TKIN THICK N [options]\n");
        return 1;
    }
    const std::string data = argv[1], med = argv[2];
    const double T = std::atof(argv[3]);
    const float thick = float(std::atof(argv[4]));
    const long N = std::atol(argv[5]);
    eslab::Steps st;
    int32_t layers = 1;
    uint64_t seed = 17847465;
    for (int i = 6; i + 1 < argc; i += 2) {
        const std::string k = argv[i], v = argv[i + 1];
        if (k == "--alg") st.alg = v == "hinge" ? ESALG_HINGE : v == "mixed" ? ESALG_MIXED : ESALG_CLASSIC;
        else if (k == "--hard") st.hard = float(std::atof(v.c_str()));
        else if (k == "--ssmix") st.ssmix = float(std::atof(v.c_str()));
        else if (k == "--gmax") st.gmax = float(std::atof(v.c_str()));
        else if (k == "--mpos") st.mpos = std::atoi(v.c_str());
        else if (k == "--meloss") st.meloss = std::atoi(v.c_str());
        else if (k == "--ddn") st.ddn = std::atoi(v.c_str());
        else if (k == "--ddz") st.ddz = float(std::atof(v.c_str()));
        else if (k == "--estep") st.estepe = float(std::atof(v.c_str()));
        else if (k == "--smax") st.smax = float(std::atof(v.c_str()));
        else if (k == "--tmxfac") st.tmxfac = float(std::atof(v.c_str()));
        else if (k == "--omgss") st.omgss = float(std::atof(v.c_str()));
        else if (k == "--mott") st.mott = std::atoi(v.c_str());
        else if (k == "--layers") layers = std::atoi(v.c_str());
        else if (k == "--seed") seed = std::strtoull(v.c_str(), nullptr, 10);
        else {
            std::fprintf(stderr, "electron_study: unknown option %s\n", k.c_str());
            return 1;
        }
    }
    int32_t md = 0;
    for (int m = 0; m < 12; ++m)
        if (med == NAMES[m]) md = m + 1;
    std::string file = data, extra;
    if (md == 0) {
        // A medium of the material library: the data file followed by its section.
        if (med.size() > 24 || !kiro::library_medium(med)) {
            std::fprintf(stderr, "electron_study: unknown medium %s (neither built in nor in the material library)\n",
                         med.c_str());
            return 1;
        }
        try {
            file = kiro::data_with_media(data, {med});
        } catch (const std::exception& e) {
            std::fprintf(stderr, "electron_study: %s\n", e.what());
            return 1;
        }
        extra = med;
        md = 13;
    }
    load(file, extra);
    const auto t0 = std::chrono::steady_clock::now();
    const eslab::Result r = eslab::run(md, thick, layers, T, N, seed, st);
    // The path in which Moliere's theory has OMEGA0 = 20 (B = 4.5) at the incident energy: a
    // step much shorter than this holds too few single scatterings for the theory.
    const double E = T + double(USEFUL.RMASS), b2 = 1 - double(USEFUL.RMASS) * USEFUL.RMASS / (E * E);
    const double t20 = 20 * b2 / double(ELECIN.BLCC[md]);
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%-4s %6.3f %8.4f %-7s estep %6.4f smax %9.3e tmxfac %5.3f omgss %5.1f lay %2d N %9ld"
                "  back %.5f %.5f  trans %.5f %.5f  dep %.5f %.5f  steps %9.2f  s %8.2f  t20 %.3e  mott %d  hard %.2f  draws %.0f\n",
                med.c_str(), T, double(thick), st.alg == ESALG_HINGE ? "hinge" : st.alg == ESALG_MIXED ? "mixed" : "classic", double(st.estepe),
                double(st.smax), double(st.tmxfac), double(st.omgss), layers, N, r.back.mean(N), r.back.err(N),
                r.trans.mean(N), r.trans.err(N), r.dep.mean(N), r.dep.err(N), double(r.steps) / double(N), secs, t20, st.alg != ESALG_CLASSIC ? st.mott : 0, double(st.hard), double(r.draws) / double(N));
    // The depth-dose maximum: the bin of the largest deposit (MeV cm^2/g per electron), its
    // depth (bin middle, g/cm^2) and the largest deposit with its standard error; then every bin.
    if (st.ddn > 0) {
        size_t kmax = 0;
        for (size_t k = 0; k < r.dd.size(); ++k)
            if (r.dd[k].mean(N) > r.dd[kmax].mean(N)) kmax = k;
        const double rz = double(MEDIA.RHO[md]) * st.ddz;
        std::printf("%-4s %6.3f ddmax depth %.5f g/cm2 dose %.4f %.4f MeV cm2/g ddz %.5f cm", med.c_str(), T,
                    (kmax + 0.5) * rz, r.dd[kmax].mean(N) / rz, r.dd[kmax].err(N) / rz, double(st.ddz));
        for (size_t k = 0; k < r.dd.size(); ++k) std::printf(" %.4f", r.dd[k].mean(N) / rz);
        std::printf("\n");
    }
    return 0;
}
