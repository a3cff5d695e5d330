// results.json and spectrum.csv: the inputs, the generator, the histories, the times, the
// efficiencies with their batch errors, the energy balance by region, the pulse-height
// spectrum and the crossing spectra, as the listing gives them (same batch statistics).
#include "driver/run/resjson.h"
#include "driver/score/resnumber.h"

#include "driver/score/detectors.h"
#include "driver/score/detjson.h"
#include "driver/history.h"
#include "driver/blocks/runopt.h"
#include "driver/score/batchstat.h"
#include "driver/blocks/progblocks.h"
#include "driver/score/resolution.h"
#include "driver/source/source.h"
#include "io/fio.h"
#include "kernel.h"
#include "state/random.h"
#include "tallies/tally.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>

// Keys in the order they are written (the schema's order), not sorted.
using json = nlohmann::ordered_json;

namespace {

// The start of the process, for the wall time.
const auto g_start = std::chrono::steady_clock::now();

} // namespace

namespace {

// Turns the tallies and settings of a finished run into a JSON document and a CSV table, and
// stages both under temporary names. RESJSN fixes the order of the document and calls a builder
// for each larger block; the builders read the shared run blocks and reduce batch values to a mean
// and an error. The tally summary must have run before, because the energy balance reads the row
// it forms. The bin counts come from RESNBN and face_bins, which keep filled bins above the
// nominal end of a spectrum.
double fl(float v) { return results_float(v); }
double r12(double v) { return results_round12(v); }

std::string medium_name(int32_t m) {
    if (m == 0) return "VACUUM";
    // The name starts at index 1 and is taken as a fixed 24 characters, so the blanks that pad it
    // are cut off afterwards.
    std::string s(&MEDIAC.MEDNAM[m][1], 24);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string particle_name(int32_t IQI) {
    switch (IQI) {
    case 0: return "photon";
    case -1: return "electron";
    case 1: return "positron";
    case 2: return "pi0";
    }
    return "unknown";
}

// The mean and standard error of 50 batch values, as the listing computes them.
json stat(const float* X) {
    float m, e;
    BSTAT(X, m, e);
    return {{"fraction", fl(m)}, {"error", fl(e)}};
}

double cpu_seconds() {
    double t = 0.0;
    // RUSAGE_CHILDREN covers children that have ended and been waited for, so worker processes
    // must be reaped before this is called. User and system time are added, and a failed query
    // adds nothing.
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage u{};
        if (getrusage(who, &u) == 0)
            t += u.ru_utime.tv_sec + u.ru_stime.tv_sec + 1e-6 * (u.ru_utime.tv_usec + u.ru_stime.tv_usec);
    }
    return t;
}

// Writes TEXT to NAME in the output folder as NAME.partial, given its name with the other
// outputs at the normal end of the run (never before: a later failure leaves it unnamed).
bool write_whole(const char* PROG, const char* NAME, const std::string& TEXT) {
    std::string why;
    if (fio::stage(OUTPTH(NAME), TEXT, why)) return true;
    // The process does not end here: false travels back through RESJSN, and its caller has to act
    // on it.
    std::fprintf(stderr, "%s: %s; the run is stopped.\n", PROG, why.c_str());
    return false;
}

json efficiencies() {
    json eff;
    eff["peak"] = stat(BATCH.PKPB);
    eff["peak"]["definition"] = "histories whose broadened deposit is at least 0.999 EI (the listing's Peak efficiency)";
    eff["total"] = stat(BATCH.TOTPB);
    eff["total"]["definition"] = "histories with any energy in the detector";
    eff["full_energy"] = stat(BATCH.FEPB);
    eff["full_energy"]["definition"] = "histories whose deposit, before broadening, is at least 0.999 E0 (E0: EI for photons, EI - m for electrons, EI + m for positrons)";
    // With no broadening the window would have zero width, so the "window" key is left out
    // altogether and a reader of the file must allow for that.
    const double SIGEI = sigma_of(double(RUNDAT.EI));
    if (SIGEI > 0.0) {
        eff["window"] = stat(BATCH.WNPB);
        eff["window"]["definition"] = "histories whose broadened deposit lies within E0 +- 3 sigma(E0)";
        eff["window"]["sigma_mev"] = SIGEI;
    }
    return eff;
}

json energy_balance() {
    // The tally summary has divided the table by TOTKE and formed row 4 (all particles).
    static TallySums<double> S;
    TALSUM(ETALY1.EDEPTB, RUNDAT.NREG, S);
    json regions = json::array();
    for (int32_t IR = 1; IR <= RUNDAT.NREG; ++IR) {
        json codes = json::array();
        // IARG runs from 1 while the event codes start at 0: the first entry is code 0 (step) and
        // the fifth is code 4 (photo-electric binding), in the order of "event_codes" below.
        for (int32_t IARG = 1; IARG <= 5; ++IARG) codes.push_back(ETALY1.EDEPTB[4][IR][IARG]);
        regions.push_back({{"region", IR},
                           {"medium", medium_name(MISC.MEDREG[IR])},
                           {"by_event_code", codes},
                           {"electrons", S.ROWSUM[1][IR]},
                           {"photons", S.ROWSUM[2][IR]},
                           {"positrons", S.ROWSUM[3][IR]},
                           {"sum", S.ROWSUM[4][IR]}});
    }
    return {{"unit", RUNDAT.TOTKE != 0.0 ? "fraction of the energy brought in" : "MeV (no energy brought in)"},
            {"event_codes", {"0 step", "1 cut-off below ECUT", "2 cut-off below AE", "3 discarded", "4 photo-electric binding"}},
            {"regions", regions},
            {"total_fraction", S.GSUM}};
}

// The source as it ran: the particle, its lines, how they are emitted, where from and in which
// directions, and the weight a point source gives each history.
json source_block() {
    const Srcopt& O = RUNOPT.SRC;
    const Source& Q = SOURCE;
    json src = {{"particle", particle_name(RUNDAT.IQI)},
                {"energy_mev", fl(RUNDAT.EI)},
                {"available_kinetic_energy_mev", RUNDAT.AVKE}};
    // Used for the pencil source alone; the point and beam branches state their own direction.
    const bool iso = RUNDAT.ISOURC == 2.0;
    // The order of the tests decides: a point source is reported as such even if a beam shape is
    // set as well.
    if (O.PTSRC) {
        src["kind"] = "point";
        src["position_cm"] = {O.PTX, O.PTY, O.PTZ};
        src["direction"] = "isotropic";
    } else if (O.IBEAM != BEAM_NONE) {
        src["kind"] = "beam";
        src["position_cm"] = {fl(RUNDAT.XI), fl(RUNDAT.YI), Q.ZLO};
        src["direction"] = "+z";
    } else {
        src["kind"] = "pencil";
        src["position_cm"] = {fl(RUNDAT.XI), fl(RUNDAT.YI), fl(RUNDAT.ZI)};
        src["region"] = RUNDAT.IRI;
        src["direction"] = iso ? "isotropic" : "+z";
    }
    json lines = json::array();
    // Without a list of lines the source is one line at EI, written in the same form so that
    // "lines" is never empty for it.
    if (O.LINEE.empty()) {
        lines.push_back({{"energy_mev", fl(RUNDAT.EI)}, {"intensity", 1.0}, {"probability_per_history", 1.0}});
    } else {
        for (int32_t i = 1; i <= Q.NLINE; ++i) {
            // CUM is cumulative, so the chance of a line is the step from the line before: 0.25
            // and 1.0 give 0.25 and 0.75. In a cascade the lines are not alternatives, and PEM
            // gives the probability directly.
            const double p = O.CASCAD ? Q.PEM[i] : Q.CUM[i] - (i > 1 ? Q.CUM[i - 1] : 0.0);
            lines.push_back({{"energy_mev", fl(static_cast<float>(Q.E[i]))},
                             {"intensity", O.LINEI[i - 1]},
                             {"probability_per_history", p}});
        }
    }
    src["lines"] = lines;
    src["emission"] = O.CASCAD ? "cascade: every line in every history, with its intensity as its probability"
                               : "one line a history, drawn by intensity";
    src["cascade"] = O.CASCAD;
    // Both arms are wrapped in json because a conditional expression needs one type for text and
    // false.
    src["angular_correlation"] = O.ANGCOR ? json("4-2-0: W = 1 + cos^2/8 + cos^4/24") : json(false);
    if (O.PTSRC) {
        // COSA is the cosine of the half angle, so 0.5 is written as 60 degrees. As an example of
        // the cascade weight, two lines with one in the cone and f = 0.1 give 2 x 0.1 / 1 = 0.2.
        src["point_source"] = {
            {"position_cm", {O.PTX, O.PTY, O.PTZ}},
            {"cone_axis", {Q.AX[0], Q.AX[1], Q.AX[2]}},
            {"cone_half_angle_deg", std::acos(Q.COSA) * 180.0 / 3.14159265358979323846},
            {"cone_solid_angle_fraction", Q.FRAC},
            {"history_weight", O.CASCAD && Q.NLINE > 1 ? "n f / m: n lines, m of them in the cone, f the cone's fraction"
                                                       : "f, the cone's fraction"},
            {"results_per", "history emitted into 4 pi"}};
    }
    // The centre is copied from position_cm, which the beam branch above must have filled already.
    if (O.IBEAM == BEAM_DISC)
        src["beam"] = {{"shape", "disc"}, {"radius_cm", O.BEAMR}, {"centre_cm", src["position_cm"]}};
    if (O.IBEAM == BEAM_RECT)
        src["beam"] = {{"shape", "rectangle"}, {"size_cm", {O.BEAMWX, O.BEAMWY}}, {"centre_cm", src["position_cm"]}};
    return src;
}

// The full-energy peak of each line and the sum peaks of a cascade, per history.
json peaks_block() {
    const Source& Q = SOURCE;
    json lines = json::array(), sums = json::array();
    // LNPB holds the lines first, then the sum of all lines, then the partial sums. With three
    // lines, slots 1 to 3 are the lines, slot 4 is the full sum and slot 5 the first partial sum.
    for (int32_t i = 1; i <= Q.NLINE; ++i) {
        json p = stat(SRCCNT.LNPB[i]);
        lines.push_back({{"line", i}, {"energy_mev", fl(static_cast<float>(Q.E[i]))}, {"fraction", p["fraction"]},
                         {"error", p["error"]}});
    }
    // Without a cascade "sums" stays an empty array rather than a missing key.
    if (RUNOPT.SRC.CASCAD) {
        double e = 0.0;
        json all = json::array();
        for (int32_t i = 1; i <= Q.NLINE; ++i) {
            e += Q.E[i];
            all.push_back(i);
        }
        json p = stat(SRCCNT.LNPB[Q.NLINE + 1]);
        sums.push_back({{"lines", all}, {"energy_mev", r12(e)}, {"fraction", p["fraction"]}, {"error", p["error"]}});
        for (int32_t k = 1; k <= Q.NPSUM; ++k) {
            json which = json::array();
            for (int32_t i = 1; i <= Q.NLINE; ++i)
                if (Q.PSMASK[k] & (1u << (i - 1))) which.push_back(i);
            json pk = stat(SRCCNT.LNPB[Q.NLINE + 1 + k]);
            sums.push_back(
                {{"lines", which}, {"energy_mev", r12(Q.PSE[k])}, {"fraction", pk["fraction"]}, {"error", pk["error"]}});
        }
    }
    return {{"definition", "histories whose deposit, before broadening, lies within 0.1 % of the line's (or the sum's) "
                           "energy, per history"},
            {"lines", lines},
            {"sums", sums}};
}

// The bins of the face spectra: up to the available energy, and further to the last bin any
// face spectrum has.
int32_t face_bins() {
    // Counts the bins whose lower edge is not above the available energy, at most NBINS. With a
    // width of 0.25 and an energy of 1.0 the edges 0 to 1.0 pass, which gives 5 bins with the top
    // edge at 1.25.
    int32_t nb = 0;
    while (nb < NBINS && nb * double(TOTALS.DELTAE) <= static_cast<float>(RUNDAT.AVKE)) ++nb;
    // Searches from the top down, so the first filled bin found is the last one to list; nothing
    // above nb means nb stands.
    for (int32_t n = NBINS; n > nb; --n)
        for (int f = 0; f < 2; ++f)
            for (int k = 0; k < 3; ++k)
                if (FACES.SPS1[f][k][n] != 0.0L) return n;
    return nb;
}

// A face spectrum's mean and error in bin n, per MeV per incident particle.
void face_value(int f, int k, int32_t n, double DES, double& v, double& e) {
    float m, er;
    BSTATS(FACES.SPS1[f][k][n], FACES.SPS2[f][k][n], m, er);
    // Dividing by the bin width makes the value a density: a mean of 0.02 in a bin of 0.01 MeV
    // becomes 2 per MeV.
    v = r12(fl(m) / DES);
    e = r12(fl(er) / DES);
}

// The order of both name lists must match the first two indexes of FACES.SPS1. They also name the
// CSV columns, so a change here alters both files.
const char* const FACE_NAMES[2] = {"entrance", "back"};
const char* const KIND_NAMES[3] = {"photons", "electrons", "positrons"};

// The particles leaving through the entrance and the back face: per incident particle, the
// number and the energy (as a fraction of T0) by group, and the spectra by kind.
json faces_block(double DES) {
    const double T0 = FACET0();
    json fj = {{"definition", "particles leaving the detector through its entrance face (backscatter) and its back "
                              "face (transmission), per incident particle; energies kinetic for electrons and "
                              "positrons; primaries are the incident particles themselves (charged sources only)"},
               {"t0_mev", T0}};
    // Indexed by the group number, so the names must stay in the order of the group constants.
    const char* groups[NFGRP] = {"primaries", "photons", "electrons", "positrons", "all"};
    for (int f = 0; f < 2; ++f) {
        json face = {{"region", FACES.IRFACE[f]}};
        for (int g = 0; g < NFGRP; ++g) {
            // The primaries key is absent, not zero, when PRIM is not set.
            if (g == FGPRIM && !FACES.PRIM) continue;
            float m, e, me, ee;
            BSTAT(FACES.CNTPB[f][g], m, e);
            BSTAT(FACES.ENGPB[f][g], me, ee);
            face[groups[g]] = {{"number", fl(m)},
                               {"number_error", fl(e)},
                               {"energy_fraction", r12(me / T0)},
                               {"energy_fraction_error", r12(ee / T0)}};
        }
        fj[FACE_NAMES[f]] = face;
    }
    const int32_t nb = face_bins();
    // There is one edge more than there are values, starting at 0. Edges are computed as n times
    // the width, so rounding does not build up along the axis.
    json edges = json::array({0.0});
    for (int32_t n = 1; n <= nb; ++n) edges.push_back(r12(n * DES));
    json spectra = {{"unit", "particles leaving per MeV per incident particle"}, {"edges_mev", edges}};
    for (int f = 0; f < 2; ++f) {
        json face;
        for (int k = 0; k < 3; ++k) {
            json vals = json::array(), errs = json::array();
            for (int32_t n = 1; n <= nb; ++n) {
                double v, e;
                face_value(f, k, n, DES, v, e);
                vals.push_back(v);
                errs.push_back(e);
            }
            face[KIND_NAMES[k]] = {{"values", vals}, {"errors", errs}};
        }
        spectra[FACE_NAMES[f]] = face;
    }
    fj["spectra"] = spectra;
    return fj;
}

} // namespace

void RESCLR() {
    // Clears results of an earlier run, so that they cannot pass for those of a run that fails.
    // The result of remove is ignored, as the files need not exist.
    for (const char* name : {"results.json", "spectrum.csv"}) std::remove(OUTPTH(name).c_str());
}

int32_t RESNBN() {
    // Counts bins by their lower edge against EMAXPH, in the same way as face_bins does against
    // the available energy.
    int32_t nlist = 0;
    while (nlist < NBINS && nlist * double(TOTALS.DELTAE) <= RUNDAT.EMAXPH) ++nlist;
    int32_t nlast = 0;
    // The break leaves the batch loop, and the test of nlast then ends the outer one. If 5 bins
    // are nominal but bin 7 has a count in some batch, the result is 7.
    for (int32_t n = NBINS; n >= 1 && nlast == 0; --n)
        for (int32_t IB = 1; IB <= NBATCH; ++IB)
            if (BATCH.PHPB[n][IB] != 0.0f) {
                nlast = n;
                break;
            }
    return nlist > nlast ? nlist : nlast;
}

bool RESJSN(const Resinf& INFO) {
    const double DE = TOTALS.DELTAE;    // as the listing computes with it
    const double DES = fl(TOTALS.DELTAE); // as the file shows it
    const double NCASE = RUNDAT.NCASE;
    json j;
    j["schema_version"] = RESULTS_SCHEMA_VERSION;
    j["program"] = INFO.PROG;
    j["version"] = VERSION();

    json in;
    if (!RUNOPT.CONFIG.empty()) in["run_description"] = RUNOPT.CONFIG;
    in["parameter_file"] = INFO.PARFIL;
    in["parameters"] = json::array();
    // PARAM is counted from 1, whereas the JSON array starts at 0, so parameter k is found at
    // index k - 1.
    for (int32_t k = 1; k <= INFO.NPARAM; ++k) in["parameters"].push_back(INFO.PARAM[k]);
    in["source"] = source_block();
    in["bin_width_mev"] = DES;
    if (RUNOPT.FWHMSET)
        in["resolution"] = {{"model", "fwhm = sqrt(a + b E + c E^2), MeV"},
                            {"a", RUNOPT.FWHM[0]},
                            {"b", RUNOPT.FWHM[1]},
                            {"c", RUNOPT.FWHM[2]},
                            {"sigma_at_source_energy_mev", sigma_of(RUNDAT.EI)}};
    else
        in["resolution"] = {{"model", "RESOL: % FWHM at 0.662 MeV, absolute width growing as sqrt(E)"},
                            {"resol_percent", RUNDAT.RESOL},
                            {"sigma_at_source_energy_mev", sigma_of(RUNDAT.EI)}};
    const int32_t DETMED = static_cast<int32_t>(TOTALS.DETMED);
    // A program whose detectors are volumes (DETMED 0) names them under inputs.geometry.
    if (DETMED > 0) in["detector_medium"] = {{"index", DETMED}, {"name", medium_name(DETMED)}};
    // GEOMETRY returns JSON text, which is parsed so that it is nested as an object and not as a
    // quoted string. Malformed text would throw here.
    if (INFO.GEOMETRY != nullptr) in["geometry"] = json::parse(INFO.GEOMETRY());
    json media = json::array();
    for (int32_t m = 1; m <= MEDIA.NMED; ++m) {
        bool used = false;
        // A medium counts as used if at least one region holds it; media that were loaded but not
        // placed are listed with false.
        for (int32_t r = 1; r <= RUNDAT.NREG; ++r) used = used || MISC.MEDREG[r] == m;
        media.push_back({{"index", m}, {"name", medium_name(m)}, {"density_g_cm3", fl(MEDIA.RHO[m])}, {"in_use", used}});
    }
    in["media"] = media;
    in["data_file"] = RUNOPT.DATA.empty() ? "vaskjob.xse" : RUNOPT.DATA;
    if (RUNOPT.FLUOR == 1) in["fluorescence"] = "shells"; // absent: the classic model
    in["compton"] = COMPIN.ICOMPT == ICOMPT_FREE ? "free" : (COMPIN.ICOMPT == ICOMPT_DOPPLER ? "doppler" : "bound");
    j["inputs"] = in;

    json gen = {{"name", RUNOPT.GENERATOR == RNG_PHILOX ? "philox4x32-10" : "mcg"},
                {"seed", RUNOPT.SEED},
                {"draws", RNGSEL.NDRAW}};
    // The start and end states are written for the congruential generator alone.
    if (RUNOPT.GENERATOR == RNG_MCG) {
        gen["ixxst"] = RUNDAT.IXXST;
        gen["ixxend"] = RUNDAT.IXXEND;
    }
    j["generator"] = gen;
    j["histories"] = {{"requested", RUNDAT.NCASE},
                      {"completed", LINES.NCOUNT},
                      {"batches", NBATCH},
                      {"per_batch", RUNDAT.NPERB}};
    j["time_s"] = {{"cpu", cpu_seconds()},
                   {"wall", std::chrono::duration<double>(std::chrono::steady_clock::now() - g_start).count()}};
    j["efficiencies"] = efficiencies();
    // Peaks by line need a list of lines from the user; a source with the single energy EI has no
    // such key.
    if (!RUNOPT.SRC.LINEE.empty()) j["peaks"] = peaks_block();
    j["energy_balance"] = energy_balance();

    // Pulse-height spectrum: counts expected in NCASE histories, as the listing gives them,
    // and the counts of the histories run (integers unless the histories are weighted).
    const int32_t nb = std::max(RESNBN(), detectors::last_bin());
    const bool weighted = WEIGHTED();
    // The histories actually run in full batches, which may differ from the number requested: 50
    // batches of 20 make 1000.
    const double NRUN = double(NBATCH) * RUNDAT.NPERB;
    json edges = json::array(), counts = json::array(), errors = json::array(), runc = json::array();
    edges.push_back(0.0);
    for (int32_t n = 1; n <= nb; ++n) {
        float m, e;
        BSTAT(BATCH.PHPB[n], m, e);
        edges.push_back(r12(n * DES));
        // The batch mean is per history, so it is scaled by the requested number: 0.002 with 1000
        // requested gives 2 counts.
        counts.push_back(r12(fl(m) * NCASE));
        errors.push_back(r12(fl(e) * NCASE));
        // The integer type makes the JSON show 5 instead of 5.0 when the histories carry no
        // weights.
        if (weighted)
            runc.push_back(r12(PHRUN(n)));
        else
            runc.push_back(static_cast<int64_t>(PHRUN(n)));
    }
    j["pulse_height"] = {{"unit", "counts expected in the requested histories, per bin"},
                         {"edges_mev", edges},
                         {"counts", counts},
                         {"errors", errors},
                         {"weighted", weighted},
                         {"run_counts", runc},
                         {"run_histories", static_cast<int64_t>(NRUN)}};

    // Crossing spectra over the bins the listing gives (up to the available energy).
    const float AVKES = static_cast<float>(RUNDAT.AVKE);
    json sedges = json::array({0.0});
    json sp[3];
    const char* names[3] = {"photons", "electrons", "positrons"};
    float* tabs[3] = {nullptr, nullptr, nullptr};
    for (int k = 0; k < 3; ++k) sp[k] = {{"values", json::array()}, {"errors", json::array()}};
    for (int32_t n = 1; n <= NBINS; ++n) {
        // A bin is kept while its lower edge does not exceed the available energy. The test uses
        // DE, the width the listing works with, while the written edges use DES.
        if ((n - 1) * DE > AVKES) break;
        sedges.push_back(r12(n * DES));
        // The three rows are picked anew for the current bin, in the order of names.
        tabs[0] = BATCH.SPGPB[n];
        tabs[1] = BATCH.SPEPB[n];
        tabs[2] = BATCH.SPPPB[n];
        for (int k = 0; k < 3; ++k) {
            float m, e;
            BSTAT(tabs[k], m, e);
            sp[k]["values"].push_back(r12(fl(m) / DES));
            sp[k]["errors"].push_back(r12(fl(e) / DES));
        }
    }
    json cross = {{"unit", "particles entering detector cells, per MeV per incident particle"}, {"edges_mev", sedges}};
    for (int k = 0; k < 3; ++k) cross[names[k]] = sp[k];
    j["crossing_spectra"] = cross;
    j["faces"] = faces_block(DES);
    // Comes after the other blocks because it adds to the document already built.
    detectors::add_results(j, nb);

    // spectrum.csv: a comment line that states the units, the column names, then one row a
    // bin: the pulse height in counts of the histories run (integers when unweighted, else
    // weighted sums to 7 significant digits) with the batch error in the same unit, and the
    // face spectra per MeV per incident particle.
    const int32_t nf = face_bins(), nrow = nb > nf ? nb : nf;
    std::string csv;
    {
        char head[600];
        std::snprintf(head, sizeof head,
                      "# %s: bins of %.7g MeV; counts: %s of the %lld histories run in the bin of deposited energy, "
                      "counts_error: their standard error from the %d batches (same unit); entrance_* and back_*: "
                      "particles leaving through the entrance or the back face per MeV (of kinetic energy for "
                      "electrons and positrons) per incident particle, with their errors\n",
                      INFO.PROG, DES,
                      weighted ? "weighted counts (sums of the history weights, 7 significant digits)" : "counts",
                      static_cast<long long>(NRUN), NBATCH);
        csv += head;
        csv += "e_low_mev,e_high_mev,counts,counts_error";
        // The nesting here, face, kind, then value and error, must match the order in which the
        // rows are filled below, or the columns would carry wrong names.
        for (int f = 0; f < 2; ++f)
            for (int k = 0; k < 3; ++k)
                for (const char* t : {"_per_mev", "_per_mev_error"})
                    csv += std::string(",") + FACE_NAMES[f] + "_" + KIND_NAMES[k] + t;
        csv += detectors::csv_header() + "\n";
    }
    for (int32_t n = 1; n <= nrow; ++n) {
        char line[600];
        // len marks where the next piece is written, so the row grows in place. Twelve digits
        // agree with the rounding of the edges.
        int len = std::snprintf(line, sizeof line, "%.12g,%.12g,", r12((n - 1) * DES), r12(n * DES));
        float m, e;
        BSTAT(BATCH.PHPB[n], m, e);
        // The batch error is per history and is multiplied by the histories run, to match PHRUN:
        // 0.0001 over 1000 histories gives 0.1. The JSON errors are scaled by the requested number
        // instead.
        if (weighted)
            len += std::snprintf(line + len, sizeof line - len, "%.7g,%.7g", PHRUN(n), double(fl(e)) * NRUN);
        else
            len += std::snprintf(line + len, sizeof line - len, "%lld,%.7g", static_cast<long long>(PHRUN(n)),
                                 double(fl(e)) * NRUN);
        for (int f = 0; f < 2; ++f)
            for (int k = 0; k < 3; ++k) {
                double v, ve;
                face_value(f, k, n, DES, v, ve);
                len += std::snprintf(line + len, sizeof line - len, ",%.7g,%.7g", v, ve);
            }
        csv += line;
        csv += detectors::csv_row(n, weighted, NRUN) + "\n";
    }

    // The table is staged only if the document was. The replace handler puts a substitute
    // character for bytes that are not valid UTF-8, which a path or name can contain; the default
    // would throw and lose the results.
    const bool ok = write_whole(INFO.PROG, "results.json", j.dump(1, ' ', false, json::error_handler_t::replace) + "\n") &&
                    write_whole(INFO.PROG, "spectrum.csv", csv);
    return ok;
}
