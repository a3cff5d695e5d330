// The command line of both programs, parsed with CLI11.
#include "driver/run/options.h"
#include "io/fio.h"

#include "driver/score/detectors.h"

#include "driver/run/runsetup.h"
#include "driver/source/source.h"
#include "state/capacity.h"
#include "state/blocks.h"
#include "data/compin.h"
#include "state/random.h"
#include "io/fio.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>
#include <unistd.h>

#include <sched.h>


namespace {

// The footer of --help: the files a run reads and writes, and its exit statuses.
std::string footer(const Proginfo& INFO) {
    // The four arguments after the text fill its placeholders in order: file name, parameter
    // count, then the file name twice more. A literal percent sign has to be doubled. snprintf
    // cuts the text at 8191 characters without a word, so a footer grown past that would lose the
    // end of its exit-status list.
    char buf[8192];
    std::snprintf(buf, sizeof buf,
                  "Files (in the working folder, or the one of --workdir; outputs in --output-dir):\n"
                  "  reads   %s (the run parameters, %d numbers in free format), or the run\n"
                  "          description of --config, translated into %s beside the outputs\n"
                  "          vaskjob.xse (the cross-section data file; --data names another)\n"
                  "  writes  vaskjob.out (the listing), vordata.out (the pulse-height distribution),\n"
                  "          vaskjob.dummy (the echo of the data file), results.json (every input\n"
                  "          and result, machine-readable, schema version 2: tools/results.py reads\n"
                  "          it), spectrum.csv (the pulse-height spectrum in counts of the histories\n"
                  "          run, and the spectra of the particles leaving through the entrance and\n"
                  "          the back face)\n"
                  "  shows   on standard error the progress: histories done, rate, time left (on a\n"
                  "          terminal in place; in a log a line every 5 %% and a minute at least)\n"
                  "\n"
                  "Media:\n"
                  "  without --media the medium indices of %s are those of the built-in list\n"
                  "  1 NAI, 2 SI, 3 GE, 4 POLYPROPYLENE, 5 AIR, 6 H2O, 7 AL, 8 PB, 9 CU, 10 FE,\n"
                  "  11 CZT, 12 CDTE, and K X-rays are followed in detector media 1 to 4 (I, Si, Ge,\n"
                  "  C). With --media A,B,... medium index k is the k-th name (up to 20), read\n"
                  "  from vaskjob.xse, and K X-rays are followed in any detector medium (the K\n"
                  "  shell of its heaviest element). The bundled data file also holds BGO, LABR3,\n"
                  "  CSI and LYSO. A name vaskjob.xse lacks is taken from the material library\n"
                  "  (data/materials.txt: PBWO4, GAGG, MGO, PTFE, W, ...): its data are made once\n"
                  "  and kept in the material cache ($SHOWER_MATERIAL_CACHE, else\n"
                  "  $XDG_CACHE_HOME/showersim/media or ~/.cache/showersim/media).\n"
                  "  --fluorescence shells: K and L X-rays of every element of every medium.\n"
                  "\n"
                  "Generators:\n"
                  "  mcg     the congruential generator; its period is 2^30 numbers, which a run of\n"
                  "          about 14,000 histories of 0.662 MeV photons in 5 cm of copper exhausts\n"
                  "          (80,000 with the classic electron step; the run then warns)\n"
                  "  philox  Philox4x32-10, counter-based: no run can exhaust it, and each history's\n"
                  "          numbers depend on (seed, batch, history) only. Use it for long runs,\n"
                  "          independent reruns (--seed) and parallel runs.\n"
                  "\n"
                  "Electron steps:\n"
                  "  hinge    (default) random hinge: straight to a uniformly drawn point of the step,\n"
                  "           the multiple-scattering deflection of the whole step there, straight on;\n"
                  "           steps with fewer than about 20 single scatterings take them one by one.\n"
                  "           Backscatter, transmission and deposits do not depend on the step size.\n"
                  "  classic  straight chord with a path-length correction and the deflection at the\n"
                  "           end of the step: the results depend on the step size (see the README).\n"
                  "\n"
                  "Compton models:\n"
                  "  bound    Klein-Nishina angles kept with probability S(x,Z)/Z of the medium, the\n"
                  "           binding that the incoherent cross sections of the data file hold\n"
                  "  free     Klein-Nishina on free electrons at rest, the angles and energies as\n"
                  "           they were before bound electrons were modelled\n"
                  "  doppler  bound angles, and the scattered photon's energy broadened by the\n"
                  "           motion of the struck electron (shell Compton profiles, impulse\n"
                  "           approximation): a Compton edge as a detector sees it\n"
                  "\n"
                  "Exit status:\n"
                  "  0  normal end (a warning may have been written)\n"
                  "  1  stopped by a check: a bad option or run parameter, a source energy beyond\n"
                  "     the data, a fault found in the data file or during the run\n"
                  "  2  an input/output error (a missing input file, a malformed or short list of\n"
                  "     run parameters, an output that cannot be written: the outputs then keep\n"
                  "     their .partial names), an input that is also an output, an output folder\n"
                  "     in use by another run\n"
                  "  129, 130, 131, 143  a run ended by SIGHUP, SIGINT, SIGQUIT or SIGTERM (every\n"
                  "     worker ended): the outputs keep their .partial names\n",
                  INFO.PARFIL, INFO.NPARAM, INFO.PARFIL, INFO.PARFIL);
    // The array is copied into the returned string before it goes out of scope.
    return buf;
}

// Ends the process with status 1 and does not return, so the callers in RUNARG go straight on
// after it without a return or an else branch.
[[noreturn]] void bad_option(const Proginfo& INFO, const std::string& what) {
    std::fprintf(stderr, "%s: %s\nRun '%s --help' for the options.\n", INFO.NAME, what.c_str(), INFO.NAME);
    fio::leave(1);
}

// A seed as the user wrote it: decimal digits only (no sign, exponent or fraction), within
// 64 bits; false otherwise (CLI11 would wrap -1 to 2^64 - 1 and clamp 2^64).
bool seed_value(const std::string& T, uint64_t& v) {
    // The largest 64-bit value, 18446744073709551615, has 20 digits, so a longer text is refused
    // unread, even if its extra digits are leading zeros.
    if (T.empty() || T.size() > 20) return false;
    for (char c : T)
        if (c < '0' || c > '9') return false;
    // strtoull sets errno on overflow but does not clear it on success, so a stale ERANGE would
    // refuse a good seed.
    errno = 0;
    char* end = nullptr;
    // A 20-digit text can still be too large: 18446744073709551616 passes the length and digit
    // tests and is caught here by ERANGE. The output v is written on success only.
    const unsigned long long x = std::strtoull(T.c_str(), &end, 10);
    if (errno == ERANGE || *end != '\0') return false;
    v = x;
    return true;
}

// A text is printed to standard output in full, or the process ends with status 2 (a full
// disk, a closed pipe: what was asked for was not delivered).
void print_or_fail(const char* PROG, const std::string& text) {
    // The text may sit in the stream's buffer after fputs, so a full disk can show up as late as
    // the flush. ferror also catches a failure of an earlier write whose flush then had nothing
    // left to do.
    std::fputs(text.c_str(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        // errno is kept first because the message's own output could change it.
        const int err = errno;
        std::fprintf(stderr, "%s: cannot write to standard output: %s\n", PROG, std::strerror(err));
        fio::leave(2);
    }
}

} // namespace

// A number within [LO, HI]: CLI11's range lets NaN through (no comparison with it fails).
CLI::Validator finite_range(double LO, double HI) {
    // Builds a CLI11 validator that both tests the text and describes the range in --help. The
    // lambda holds LO and HI by value because it runs during parsing, long after this call has
    // returned.
    char desc[80];
    std::snprintf(desc, sizeof desc, "NUMBER in [%g - %g]", LO, HI);
    return CLI::Validator(
        [LO, HI](std::string& in) -> std::string {
            // strtod stops at the first character it cannot use, so 0.1x leaves end at the x and
            // is refused.
            char* end = nullptr;
            const double v = std::strtod(in.c_str(), &end);
            // The range test is written as a negated "inside" because every comparison with NaN is
            // false: nan makes the inner test false and the whole condition true. An empty text
            // needs its own test, since strtod reads it as 0 with end at the terminator.
            if (in.empty() || *end != '\0' || !(v >= LO && v <= HI)) {
                // A very long value is cut to fit the message buffer.
                char b[120];
                std::snprintf(b, sizeof b, "Value %s not in range [%g - %g]", in.c_str(), LO, HI);
                return b;
            }
            return "";
        },
        desc);
}

// Works in three stages: options are declared on local variables, parsed, then checked one by one
// and stored in RUNOPT and DETCFG. The combined checks of RUNCHK come before the change of folder,
// so a contradictory command line stops before any folder is made. With --config they are left
// until the description has been read. Any fault ends the process, so a return means the stored
// options passed the checks made here.
void RUNARG(int argc, char** argv, const Proginfo& INFO) {
    CLI::App app{std::string(INFO.NAME) + ": " + INFO.SUMMARY, INFO.NAME};
    app.footer(footer(INFO));
    app.set_version_flag("--version", std::string(INFO.NAME) + " " + VERSION());

    // CLI11 writes through references to these locals, so they have to live until parse has run.
    // Their initial values are the defaults that hold when an option is absent.
    std::string generator = "mcg";
    uint64_t seed = 0;
    std::string seed_text;
    int64_t jobs = 1;
    app.add_option("--generator", generator, "random-number generator: mcg (default) or philox")
        ->check(CLI::IsMember({"mcg", "philox"}));
    // Taken as text so that seed_value sees exactly what was typed. The pointer is kept to ask
    // later whether the option was given at all.
    CLI::Option* seed_opt = app.add_option(
        "--seed", seed_text,
        "seed: for mcg the odd start of the generator (default 17847465), for philox any 64-bit key (default "
        "17847465)");
    std::string compton = "bound";
    app.add_option("--compton", compton, "Compton scattering model: bound (default), free or doppler")
        ->check(CLI::IsMember({"bound", "free", "doppler"}));
    std::string fluor = "classic";
    app.add_option("--fluorescence", fluor,
                   "fluorescence after photoabsorption: classic (default: K X-rays of the detector medium's one "
                   "element) or shells (K and L X-rays of every element of every medium, shells drawn by their "
                   "partial cross sections)")
        ->check(CLI::IsMember({"classic", "shells"}));
    app.add_option("--jobs", jobs, "worker processes; 0: every core the process may use (default 1)")
        ->check(CLI::Range(int64_t(0), int64_t(4096)));
    std::vector<std::string> media, rayleigh;
    app.add_option("--media", media,
                   "the media of the run, by their names in vaskjob.xse or the material library, separated by commas (at most 20); medium "
                   "index k of the run parameters is the k-th name (default: the built-in twelve)")
        ->delimiter(',');
    // The pointer tells an absent option from one given without names, as both leave the list
    // empty. Zero values are allowed for that reason.
    CLI::Option* rayl_opt =
        app.add_option("--rayleigh", rayleigh,
                       "Rayleigh (coherent) scattering: in every region of matter (--rayleigh alone) or in the regions "
                       "of the media named (--rayleigh=NAI,GE); the data file must hold their Rayleigh data")
            ->delimiter(',')
            ->expected(0, MXMED);
    std::string estep_alg = "mixed";
    // Zero stands for "not given". The validators below run on typed values alone, so this default
    // passes although a typed 0 is refused.
    double estep = 0.0, smax = 0.0;
    app.add_option("--electron-step", estep_alg, "electron-step algorithm: mixed (default), hinge or classic")
        ->check(CLI::IsMember({"mixed", "hinge", "classic"}));
    app.add_option("--estep", estep,
                   "largest fractional loss of kinetic energy in one electron step, above 0 and at most 1 "
                   "(default: the data file's step limit only)")
        ->check(finite_range(1.0E-4, 1.0));
    app.add_option("--smax", smax, "largest electron step in every region, cm, above 0 (default: none)")
        ->check(finite_range(1.0E-7, 1.0E9));
    std::string config, workdir, data, outdir, fwhm;
    int64_t histories = 0;
    bool describe = false;
    app.add_option("--config", config,
                   std::string("run description (TOML) to run instead of ") + INFO.PARFIL +
                       "; it is translated into the positional file, written beside the outputs");
    app.add_option("-C,--workdir", workdir, "folder to run in: every other path is taken from it (default: the "
                                            "current folder)");
    app.add_option("--data", data, "cross-section data file (default vaskjob.xse)");
    app.add_option("--output-dir", outdir, "folder for the outputs, created if missing (default: the working folder)");
    // No range is checked here. The pointer lets a typed --histories 0 be told from the default 0.
    CLI::Option* hist_opt =
        app.add_option("--histories", histories, "histories to run, in place of NCASE of the run parameters");
    app.add_flag("--describe", describe, "print the detector and the source in words and stop (nothing is run)");
    bool overlaps = false;
    // Where the program does not offer the test, the option is not registered, so typing it is a
    // parse error and overlaps stays false.
    if (INFO.OVERLAPS)
        app.add_flag("--check-overlaps", overlaps,
                     "test the volumes of the geometry: points on the surface of each daughter volume tested "
                     "against its siblings and its mother; lists the overlaps and stops (status 0: none, 1: some)");
    app.add_option("--fwhm", fwhm,
                   "resolution model FWHM(E) = sqrt(a + b E + c E^2), E and FWHM in MeV, given as a,b,c; replaces "
                   "the one-parameter width RESOL");
    std::string listmode;
    app.add_option("--list-mode", listmode,
                   "write every history with a deposit (its number, weight, each detector's deposit before and "
                   "after broadening) to the HDF5 file FILE.h5 (the layout is in the README)")
        ->type_name("FILE.h5");
    std::vector<std::string> lines;
    // These values contain commas of their own, so their options have no delimiter and the text
    // reaches SRCPAR in one piece.
    std::string point, beam;
    bool cascade = false, angcor = false;
    app.add_option("--source-lines", lines,
                   "lines of the source, ENERGY:INTENSITY separated by commas (energies in MeV as EI, which they "
                   "replace; relative intensities): one line a history, chosen by intensity")
        ->delimiter(',');
    app.add_flag("--cascade", cascade,
                 "every line of --source-lines in every history (a cascade: the deposits are summed before the "
                 "broadening); an intensity is then the line's probability per history, at most 1 (default 1)");
    app.add_flag("--angular-correlation", angcor,
                 "with --cascade of two lines: the second photon's direction correlated with the first's as in a "
                 "4-2-0 cascade, W = 1 + cos^2/8 + cos^4/24 (default: uncorrelated)");
    app.add_option("--point-source", point,
                   "an isotropic point source at X,Y,Z (cm) outside the detector; directions are drawn only into the "
                   "cone that encloses the detector, each history weighted by its solid-angle fraction (results per "
                   "history emitted into 4 pi); write --point-source=X,Y,Z when X is negative");
    app.add_option("--beam", beam,
                   "a broad parallel beam along +z over a disc of radius R (disc:R) or a rectangle WX by WY "
                   "(rect:WX,WY) in cm, centred on the start point's x and y, on the front face");

    // In CLI11 the help and version requests are themselves kinds of ParseError. Their handlers
    // have to come before the general one, or --help would end as a bad option with status 1.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        print_or_fail(INFO.NAME, app.help());
        fio::leave(0);
    } catch (const CLI::CallForVersion&) {
        print_or_fail(INFO.NAME, std::string(INFO.NAME) + " " + VERSION() + "\n");
        fio::leave(0);
    } catch (const CLI::ParseError& e) {
        bad_option(INFO, e.what());
    }

    // Notes which options were typed, even with their default value, for OPTCLI to answer later.
    // get_option throws for an unregistered name, outside the try block above, so an option
    // registered under a condition, like --check-overlaps, cannot simply join this list.
    for (const char* o : {"--generator", "--seed", "--jobs", "--media", "--rayleigh", "--electron-step", "--estep",
                          "--smax", "--source-lines", "--cascade", "--angular-correlation", "--point-source", "--beam",
                          "--fwhm", "--histories", "--compton", "--fluorescence"})
        if (app.get_option(o)->count() > 0) RUNOPT.ONCLI.insert(o);

    // An empty name between commas (NAI,,SI) is a fault, not a name to drop: CLI11 splits
    // the option's value and leaves the empty piece out, so the value is looked at whole.
    for (int i = 1; i < argc; ++i) {
        // Both spellings are covered: --media=NAI,SI, where the 8 characters of the prefix are cut
        // off, and --media NAI,SI, where the value is the next argument. rfind from position 0 is
        // a test for the prefix.
        std::string v = argv[i];
        if (v.rfind("--media=", 0) == 0) v = v.substr(8);
        else if (v == "--media" && i + 1 < argc) v = argv[i + 1];
        else continue;
        // A comma at either end or two in a row marks an empty name: NAI,,SI would otherwise
        // arrive as the two names NAI and SI, and SI would silently become medium 2.
        if (v.empty() || v.front() == ',' || v.back() == ',' || v.find(",,") != std::string::npos)
            bad_option(INFO, "--media: an empty medium name in '" + v + "' (names are separated by single commas)");
    }
    // The list is judged before it is stored. An empty list passes, which leaves the built-in
    // media in force.
    const std::string mfault = MEDFLT(media);
    if (!mfault.empty()) bad_option(INFO, "--media: " + mfault);
    RUNOPT.MEDIA = media;
    // --rayleigh without names (CLI11 gives an empty value when another option follows it)
    rayleigh.erase(std::remove(rayleigh.begin(), rayleigh.end(), std::string()), rayleigh.end());
    // Three states: option absent, given without names, given with names. The erasure just above
    // has to come first, since a leftover empty string would turn a bare --rayleigh into the named
    // case.
    RUNOPT.IRAYOP = rayl_opt->count() == 0 ? RAYL_OFF : rayleigh.empty() ? RAYL_ALL : RAYL_NAMED;
    // This looks at the form of each name. Whether it is a medium of the run is left to RUNCHK,
    // because with --config the combined settings are not complete yet.
    for (const std::string& n : rayleigh) {
        const std::string f = NAMFLT(n);
        if (!f.empty()) bad_option(INFO, "--rayleigh: " + f);
    }
    RUNOPT.RAYMED = rayleigh;

    // The source.
    Srcopt src;
    // SRCPAR reports a fault as text. How the source options fit together, such as a cascade
    // without lines, is tested in RUNCHK.
    const std::string fault = SRCPAR(src, lines, point, beam);
    if (!fault.empty()) bad_option(INFO, fault);
    src.CASCAD = cascade;
    src.ANGCOR = angcor;
    RUNOPT.SRC = src;

    // The IsMember check has already limited the text to the two names, so whatever is not philox
    // is mcg. The Compton and fluorescence choices below lean on their checks in the same way.
    RUNOPT.GENERATOR = generator == "philox" ? RNG_PHILOX : RNG_MCG;
    // True even for a typed --generator mcg, which counts as a choice although it equals the
    // default.
    RUNOPT.GENSET = app.get_option("--generator")->count() > 0;
    RUNOPT.FLUOR = fluor == "shells" ? 1 : 0;
    RUNOPT.COMPTON = compton == "free" ? ICOMPT_FREE : (compton == "doppler" ? ICOMPT_DOPPLER : ICOMPT_BOUND);
    RUNOPT.SEEDSET = seed_opt->count() > 0;
    // Without --seed, RUNOPT.SEED keeps the value it already has.
    if (RUNOPT.SEEDSET) {
        if (!seed_value(seed_text, seed))
            bad_option(INFO, "--seed takes an integer from 0 to 18446744073709551615 (digits only): '" + seed_text + "'");
        // SEEDCK reads the generator and the seed from RUNOPT, so both have to be stored before it
        // is called. For example, --seed 42 alone stops the run because mcg needs an odd start,
        // while --seed 42 --generator philox goes on.
        RUNOPT.SEED = seed;
        // With a run description the generator may come from run.generator: checked then.
        if (config.empty() || RUNOPT.GENSET) SEEDCK(INFO.NAME, "--seed");
    }
    // The resolved count is stored, not the 0 that asks for every core. With mcg, --jobs 0
    // therefore passes RUNCHK where one core is available and is stopped where there are eight.
    RUNOPT.JOBS = JOBSOF(jobs);
    RUNOPT.ESALG = ESALGOF(estep_alg);
    RUNOPT.ESTEPE = static_cast<float>(estep);
    RUNOPT.SMAX = static_cast<float>(smax);

    DETCFG.LSTFIL = listmode;
    RUNOPT.CONFIG = config;
    RUNOPT.DATA = data;
    // Marks exactly the case in which the seed check above was put off: a typed seed, a run
    // description and no typed generator. It uses CONFIG, so it has to follow that assignment.
    RUNOPT.SEEDCLI = RUNOPT.SEEDSET && !RUNOPT.CONFIG.empty() && !RUNOPT.GENSET;
    RUNOPT.OUTDIR = outdir;
    RUNOPT.DESCRIBE = describe;
    RUNOPT.OVERLAPS = overlaps;
    // Checked with NCASE, whose message then names the option.
    RUNOPT.HISTSET = hist_opt->count() > 0;
    RUNOPT.HISTORIES = histories;
    if (!fwhm.empty()) {
        // The numbers go straight into RUNOPT.FWHM and may be half written on a fault, but then
        // the run ends here. FWHMSET is raised after all three have been read.
        if (!FWHMPARSE(fwhm, RUNOPT.FWHM))
            bad_option(INFO, "--fwhm takes three numbers a,b,c, each from 0 to 1000000 (FWHM(E) = sqrt(a + b E + c "
                             "E^2), MeV): '" + fwhm + "'");
        RUNOPT.FWHMSET = true;
    }
    // With a run description the settings taken together are checked once it is read.
    if (RUNOPT.CONFIG.empty()) RUNCHK(INFO.NAME);
    // The working folder first: every path given afterwards is taken from it.
    if (!workdir.empty() && chdir(workdir.c_str()) != 0)
        bad_option(INFO, "--workdir " + workdir + ": " + std::strerror(errno));
    // --describe writes nothing: no folder is made for it.
    if (!outdir.empty() && !describe) {
        // The error code keeps create_directories from throwing. Its return value is no test, as
        // it is false for a folder that already exists. The separate is_directory test makes sure
        // that the path really ends as a folder, and the system's reason is added when there is
        // one.
        std::error_code ec;
        std::filesystem::create_directories(outdir, ec);
        if (ec || !std::filesystem::is_directory(outdir))
            bad_option(INFO, "--output-dir " + outdir + ": cannot create the folder" +
                                 (ec ? ": " + ec.message() : std::string()));
    }
}

// Answers from the names RUNARG recorded. An option missing from its list there, such as --data,
// is not recorded even when typed.
bool OPTCLI(const std::string& OPT) { return RUNOPT.ONCLI.count(OPT) > 0; }

// Needs GENERATOR and SEED to be set already. FROM is the name the message gives to the place the
// seed came from. With mcg, 17847465 passes, while 0 (even) and 4294967297 (odd, but beyond 32
// bits) stop the run; with philox nothing is tested.
void SEEDCK(const char* PROG, const std::string& FROM) {
    // The congruential generator reaches its full period only from an odd start.
    if (RUNOPT.GENERATOR == RNG_MCG && (RUNOPT.SEED > 0xFFFFFFFFu || RUNOPT.SEED % 2 == 0)) {
        std::fprintf(stderr,
                     "%s: %s for the mcg generator must be an odd integer from 1 to 4294967295 (an even start "
                     "shortens its period); for any 64-bit seed choose --generator philox\nRun '%s --help' for the "
                     "options.\n",
                     PROG, FROM.c_str(), PROG);
        fio::leave(1);
    }
}

// Gives code outside this file's unnamed namespace the same all-or-status-2 printing that --help
// uses.
void PRNTXT(const char* PROG, const std::string& TEXT) { print_or_fail(PROG, TEXT); }

// Gives the name under which a message should mention a setting: the entry in BYKEY if there is
// one, else the option itself. RUNCHK builds its messages with it, so they can point to where the
// user set the value.
std::string OPTNAM(const std::string& OPT) {
    const auto k = RUNOPT.BYKEY.find(OPT);
    return k == RUNOPT.BYKEY.end() ? OPT : k->second;
}

// Returns the fault as text, or an empty text for a good name. The length is counted in bytes.
std::string NAMFLT(const std::string& NAME) {
    if (NAME.empty() || NAME.size() > 24) return "a medium name has 1 to 24 characters: '" + NAME + "'";
    // Bytes above 127 fail on every platform: where char is signed they are negative and so below
    // 33, where it is unsigned they exceed 126. Accented letters in UTF-8 are refused this way.
    for (char c : NAME)
        if (c < 33 || c > 126) return "a medium name holds no blank or non-printing character: '" + NAME + "'";
    return "";
}

// Medium names: as the data file spells them (case matters), 1 to 24 printing characters
// without blanks, each once, at most the kernel's 20 media.
std::string MEDFLT(const std::vector<std::string>& MEDIA) {
    // Tested first, which also keeps the pairwise comparison below short.
    if (MEDIA.size() > size_t(MXMED))
        return "at most " + std::to_string(MXMED) + " media, not " + std::to_string(MEDIA.size());
    for (size_t i = 0; i < MEDIA.size(); ++i) {
        const std::string f = NAMFLT(MEDIA[i]);
        if (!f.empty()) return f;
        // Each name is compared with those before it, so the second of two equal names is the one
        // reported. The comparison is exact: NAI and NaI count as different media.
        for (size_t j = 0; j < i; ++j)
            if (MEDIA[j] == MEDIA[i]) return "medium " + MEDIA[i] + " named twice";
    }
    return "";
}

// Any name other than the two tested gives the mixed algorithm, a misspelt one included, so the
// caller has to check the name first, as the option's IsMember does.
int32_t ESALGOF(const std::string& NAME) {
    if (NAME == "classic") return ESALG_CLASSIC;
    if (NAME == "hinge") return ESALG_HINGE;
    return ESALG_MIXED;
}

// A number other than 0 comes back unchanged. The command line limits it to 4096, so narrowing it
// to 32 bits loses nothing.
int32_t JOBSOF(int64_t N) {
    if (N == 0) {
        // Every core this process may run on (its affinity mask, as a batch system sets it).
        cpu_set_t set;
        CPU_ZERO(&set);
        // The first argument 0 means the caller itself. The call fails if the system's mask is
        // larger than the fixed-size set, and N then becomes 0 to bring in the fallback.
        N = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
        // hardware_concurrency may return 0 when the count is unknown, so at least one worker is
        // kept. The 1u matches its unsigned type, which std::max requires.
        if (N <= 0) N = std::max(1u, std::thread::hardware_concurrency());
    }
    return static_cast<int32_t>(N);
}

// Checks the settings against each other, reading RUNOPT alone, so it serves the command line and
// a run description alike. It must run after everything is stored there. The first fault ends the
// process with status 1, so one message appears per run.
void RUNCHK(const char* PROG) {
    auto bad = [&](const std::string& what) {
        std::fprintf(stderr, "%s: %s\nRun '%s --help' for the options.\n", PROG, what.c_str(), PROG);
        fio::leave(1);
    };
    for (const std::string& n : RUNOPT.RAYMED) {
        bool known = false;
        // An empty list means the built-in media, so the names are then looked up in that table.
        // Without this branch --rayleigh=GE would be refused whenever --media is absent.
        if (RUNOPT.MEDIA.empty()) {
            for (int32_t k = 0; k < NBUILT; ++k) known = known || n == MEDARR[k];
        } else {
            for (const std::string& m : RUNOPT.MEDIA) known = known || n == m;
        }
        if (!known) bad(OPTNAM("--rayleigh") + ": " + n + " is not a medium of the run");
    }
    const Srcopt& src = RUNOPT.SRC;
    if (src.CASCAD && src.LINEE.empty()) bad(OPTNAM("--cascade") + " needs " + OPTNAM("--source-lines"));
    // Without a cascade the intensities are relative and may be of any size. Lines given as
    // 1.17:100,1.33:100 are accepted alone but stopped with --cascade, where 100 would be a
    // probability. The message counts lines from 1.
    if (src.CASCAD)
        for (size_t i = 0; i < src.LINEI.size(); ++i)
            if (src.LINEI[i] > 1.0)
                bad(OPTNAM("--cascade") + ": the intensity of line " + std::to_string(i + 1) + " of " +
                    OPTNAM("--source-lines") + " is its probability per history and must be at most 1");
    // The correlation ties the second photon to the first, so both have to be emitted in the same
    // history. One line, three lines, or two lines without --cascade all stop here.
    if (src.ANGCOR && !(src.CASCAD && src.LINEE.size() == 2))
        bad(OPTNAM("--angular-correlation") + " needs " + OPTNAM("--cascade") + " with two lines (the 4-2-0 cascade)");
    if (src.PTSRC && src.IBEAM != BEAM_NONE)
        bad(OPTNAM("--point-source") + " and " + OPTNAM("--beam") + " exclude each other");
    // A beam fixes the direction of its photons, which leaves no direction to correlate.
    if (src.ANGCOR && src.IBEAM != BEAM_NONE)
        bad(OPTNAM("--angular-correlation") + " needs an isotropic source, not " + OPTNAM("--beam"));
    // The congruential generator is one sequence, each batch starting where the last ended:
    // it cannot be cut between workers, and is never replaced behind the user's back.
    if (RUNOPT.JOBS > 1 && RUNOPT.GENERATOR == RNG_MCG)
        bad(OPTNAM("--jobs") + " " + std::to_string(RUNOPT.JOBS) +
            " needs the counter-based generator: add --generator philox or run.generator = \"philox\" (the mcg generator is one "
            "sequence that cannot be split between workers)");
}

// Fills ABC as it reads, so after a false return the array may hold some of the new values and
// should not be used.
bool FWHMPARSE(const std::string& TEXT, double ABC[3]) {
    std::stringstream in(TEXT);
    std::string item;
    int k = 0;
    while (std::getline(in, item, ',')) {
        // Tested before the store, so a fourth number is refused instead of being written past the
        // end of ABC.
        if (k == 3) return false;
        char* end = nullptr;
        const double v = std::strtod(item.c_str(), &end);
        // An item without a number, as the middle one of 1,,3, leaves end at its start. Trailing
        // text such as 2x leaves end short of the terminator. The negated range refuses NaN as
        // well as negative values.
        if (end == item.c_str() || *end != '\0' || !(v >= 0.0 && v <= 1.0E6)) return false;
        ABC[k++] = v;
    }
    // Fewer than three numbers is also a fault: 1,2 leaves k at 2.
    return k == 3;
}
