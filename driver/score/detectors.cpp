// Several detectors in one run: the per-history logic, the spectra and their batch sums,
// the pieces' folding, the listing records and the list-mode file.
#include "driver/score/detectors.h"
#include "driver/score/detjson.h"

#include "driver/parallel/mpirun.h"
#include "driver/blocks/runopt.h"
#include "driver/score/batchstat.h"
#include "driver/score/resnumber.h"
#include "driver/score/resolution.h"
#include "driver/source/source.h"
#include "driver/stop.h"
#include "io/fio.h"
#include "kernel.h"

#include <hdf5.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

// The configuration the rest of this code reads. It has to be filled before set_up, which checks
// the regions against the geometry and writes back a default name for an add-back that has none.
Detcfg DETCFG{};
// Link between region and detector: OF[r] is the detector's number from 1, or 0 for a region of no
// detector, and E[d + 1] gathers the deposit of 0-based detector d over one history. The shift by
// one recurs wherever E is read.
Detsum DETSUM{};

namespace {

// Counters of a spectrum: histories counted (total), with the full energy before broadening,
// in the window about it, two of the logic's own, then one per source line (and the
// cascade's sum).
enum { C_TOT = 0, C_FE = 1, C_WN = 2, C_X1 = 3, C_X2 = 4, C_LN = 5 };

// One pulse-height spectrum with its counters. PH and C hold the live sums that score adds to,
// PHPB and CPB their values batch by batch. Index 0 of bins and batches is unused, which is why
// the arrays are one longer than the counts.
struct Spectrum {
    std::string NAME;        // as the listing names it
    std::string KEY;         // column name in spectrum.csv
    int32_t DSIG = 0;        // the detector (0-based) whose resolution sets the window
    std::vector<double> PH;  // live bins 1..NBINS
    std::vector<double> RUN; // the run's counts of the histories run, bins 1..NBINS
    std::vector<float> PHPB; // [n * (NBATCH + 1) + IB], the layout of the batch tables
    std::vector<double> C;   // live counters
    std::vector<float> CPB;  // [c * (NBATCH + 1) + IB]
    float pb(int32_t n, int32_t IB) const { return PHPB[size_t(n) * (NBATCH + 1) + size_t(IB)]; }
    const float* cpb(int32_t c) const { return &CPB[size_t(c) * (NBATCH + 1)]; }
};

// The working state of one run, made afresh by set_up. Spectra are stored in one list so that
// each_sum, last_bin and the CSV columns can treat detectors and logic alike.
struct State {
    bool ON = false;
    // Smallest deposit in MeV that is broadened; STRICT says whether the bound itself is left out.
    // A smaller deposit keeps its own value as pulse height.
    double EBMIN = 0.0;
    bool STRICT = false;
    int32_t NLC = 0;           // line counters
    int32_t NC = 0;            // counters of a spectrum
    std::vector<Spectrum> S;   // detectors first (index = detector), then the logic's
    // A coincidence owns two neighbouring spectra, a veto or an add-back one, so the index of a
    // logic entry can't be computed from its position and is kept here.
    std::vector<int32_t> LOGS; // first spectrum of each logic entry
    // List mode.
    bool LST = false;
    std::vector<double> REC; // records of the history loop not yet handed on (piece or batch)
    int32_t RECLEN = 0;      // doubles a record
};
State g;

// The list-mode file (rank 0): rows gathered and written in blocks of CHUNK rows, so that the
// file is made by the same calls however the pieces came.
constexpr hsize_t CHUNK = 4096;
// The open file and its rows in waiting. F stays negative in a process that has no file, and
// lstadd and close_list_mode take that as the sign to do nothing.
struct Lstfile {
    hid_t F = -1;
    // Dataset handles, indexed by the LD_ constants. The last two stay at -1 in a run without
    // detectors.
    hid_t D[7] = {-1, -1, -1, -1, -1, -1, -1};
    std::vector<double> ROWS; // pending records
    hsize_t NROW = 0;         // rows written
    // Rows go to TMP, which is renamed to PATH after a successful close, so an unfinished run does
    // not leave a partial file under the final name.
    std::string PATH, TMP;
};
Lstfile g_lst;
// LD_EIN, LD_MDEP and LD_MPH must stay consecutive and in the order of record fields 2 to 4:
// lstwrite reaches them as LD_EIN + k.
enum { LD_HIST = 0, LD_WT = 1, LD_EIN = 2, LD_MDEP = 3, LD_MPH = 4, LD_DEP = 5, LD_PH = 6 };

// Ends the run on a fault of the list-mode file: it closes what is open, removes the temporary
// file and stops. Callers rely on its not returning and do no clean-up after it.
[[noreturn]] void lstfault(const char* what) {
    char msg[600];
    std::snprintf(msg, sizeof msg,
                  "STOPPED IN %s: THE LIST-MODE FILE %s COULD NOT BE %s; THE RESULTS WERE NOT WRITTEN",
                  PRGNAM, g_lst.PATH.c_str(), what);
    if (g_lst.F >= 0) {
        H5Fclose(g_lst.F);
        g_lst.F = -1;
    }
    std::remove(g_lst.TMP.c_str());
    stop_on_output_fault(msg);
}

double sigma_det(int32_t d, double E) {
    const Detector& D = DETCFG.DET[size_t(d)];
    if (D.MODEL == DRES_RESOL) return D.RESOL * double(0.00346227f) * std::sqrt(E);
    // The polynomial is the square of the FWHM, so the root is taken first and the result then
    // converted to a standard deviation.
    if (D.MODEL == DRES_FWHM)
        return std::sqrt(D.FWHM[0] + D.FWHM[1] * E + D.FWHM[2] * E * E) / FWHM_PER_SIGMA;
    return sigma_of(E);
}

// Truncates a 1-based bin coordinate, giving 0 for anything outside bins 1 to NBINS, NaN included.
// The range is tested before the cast because converting a double that does not fit an int32_t is
// undefined.
inline int32_t bin_of(double q) {
    return (q >= 1.0 && q < NBINS + 1.0) ? static_cast<int32_t>(q) : 0;
}

// A history counted in spectrum S: pulse height P, deposit E (before broadening), E0 the
// energy the history brought in.
void score(Spectrum& S, double P, double E, double E0, double WT) {
    // The 1.0 makes the first bin number 1. With a bin width of 0.01 a pulse of 0.055 gives 6.5
    // and so bin 6, which covers 0.05 to 0.06. A pulse outside the bins is left out of PH but
    // still enters the counters below.
    const int32_t n = bin_of(P / TOTALS.DELTAE + 1.0);
    if (n != 0) S.PH[size_t(n)] += WT;
    S.C[C_TOT] += WT;
    // Full energy is judged on the deposit before broadening, so the resolution does not move
    // counts in or out of this counter.
    const bool full = E >= double(0.999f) * E0;
    if (full) S.C[C_FE] += WT;
    const double sig = sigma_det(S.DSIG, E0);
    // The window is three standard deviations to either side of E0, with the resolution taken at
    // E0 and not at P. With no broadening its width would be zero, so the full-energy test stands
    // in for it.
    if (sig > 0.0 ? std::fabs(P - E0) <= 3.0 * sig : full) S.C[C_WN] += WT;
    if (g.NLC > 0) {
        double ESUM = 0.0;
        for (int32_t i = 1; i <= SOURCE.NLINE; ++i) {
            ESUM += SOURCE.E[i];
            // Each line is tested by itself, without leaving the loop, so lines closer together
            // than the tolerance can both count the same deposit.
            if (E >= 0.999 * SOURCE.E[i] && E <= 1.001 * SOURCE.E[i]) S.C[size_t(C_LN + i - 1)] += WT;
        }
        // NLC exceeds NLINE when the cascade's sum has a counter of its own. ESUM is by now the
        // total of all lines: for lines of 1.0 and 0.5 MeV, deposits from 1.4985 to 1.5015 count
        // here.
        if (g.NLC > SOURCE.NLINE && E >= 0.999 * ESUM && E <= 1.001 * ESUM)
            S.C[size_t(C_LN + SOURCE.NLINE)] += WT;
    }
}

// The line (1..NLINE) whose full energy the deposit E is (within 0.1 %), or 0.
int32_t line_of(double E) {
    if (!SOURCE.ON || RUNOPT.SRC.LINEE.empty())
        return E >= 0.999 * RUNDAT.EI && E <= 1.001 * RUNDAT.EI ? 1 : 0;
    // The first line that fits wins, unlike in score, where every fitting line is counted.
    for (int32_t i = 1; i <= SOURCE.NLINE; ++i)
        if (E >= 0.999 * SOURCE.E[i] && E <= 1.001 * SOURCE.E[i]) return i;
    return 0;
}

// Builds an empty spectrum. The counter arrays take their size from g.NC, so set_up must have
// fixed that number before it calls this.
Spectrum make(const std::string& name, const std::string& key, int32_t dsig) {
    Spectrum s;
    s.NAME = name;
    s.KEY = key;
    s.DSIG = dsig;
    s.PH.assign(NBINS + 1, 0.0);
    s.RUN.assign(NBINS + 1, 0.0);
    s.PHPB.assign(size_t(NBINS + 1) * (NBATCH + 1), 0.0f);
    s.C.assign(size_t(g.NC), 0.0);
    s.CPB.assign(size_t(g.NC) * (NBATCH + 1), 0.0f);
    return s;
}

// Detector names in the order of the indices given, with sep between them and none at either end.
std::string joined(const std::vector<int32_t>& dets, const char* sep) {
    std::string s;
    for (size_t i = 0; i < dets.size(); ++i)
        s += (i ? sep : "") + DETCFG.DET[size_t(dets[i])].NAME;
    return s;
}

// The regions of a detector as ranges ("2-11, 17").
std::string ranges(const std::vector<int32_t>& regs) {
    std::vector<int32_t> r = regs;
    std::sort(r.begin(), r.end());
    std::string s;
    for (size_t i = 0; i < r.size();) {
        size_t j = i;
        while (j + 1 < r.size() && r[j + 1] == r[j] + 1)
            ++j;
        s += (s.empty() ? "" : ", ") + std::to_string(r[i]) + (j > i ? "-" + std::to_string(r[j]) : "");
        i = j + 1;
    }
    return s;
}

// ---- The list-mode file ---------------------------------------------------------------------

void attr_text(hid_t at, const char* name, const std::string& v) {
    const hid_t t = H5Tcopy(H5T_C_S1);
    // HDF5 refuses a string type of size 0, so an empty text takes one byte.
    H5Tset_size(t, v.empty() ? 1 : v.size());
    const hid_t sp = H5Screate(H5S_SCALAR);
    const hid_t a = H5Acreate2(at, name, t, sp, H5P_DEFAULT, H5P_DEFAULT);
    // A failed creation skips the write but still passes through the closing calls; the fault is
    // raised once the handles are released.
    const herr_t w = a < 0 ? -1 : H5Awrite(a, t, v.empty() ? "" : v.data());
    H5Aclose(a);
    H5Sclose(sp);
    H5Tclose(t);
    if (w < 0) lstfault("WRITTEN");
}

// Stores a list of texts as one array of fixed-length strings, as wide as the longest. "A" and
// "BGO" give a width of 3 and a buffer of six bytes, with two zero bytes after the A.
void attr_texts(hid_t at, const char* name, const std::vector<std::string>& v) {
    size_t len = 1;
    for (const std::string& s : v)
        len = std::max(len, s.size());
    std::string buf(len * v.size(), '\0');
    for (size_t i = 0; i < v.size(); ++i)
        std::memcpy(&buf[i * len], v[i].data(), v[i].size());
    const hid_t t = H5Tcopy(H5T_C_S1);
    H5Tset_size(t, len);
    // Zero padding lets the longest text fill its whole field without a terminator.
    H5Tset_strpad(t, H5T_STR_NULLPAD);
    const hsize_t n = v.size();
    const hid_t sp = H5Screate_simple(1, &n, nullptr);
    const hid_t a = H5Acreate2(at, name, t, sp, H5P_DEFAULT, H5P_DEFAULT);
    const herr_t w = a < 0 ? -1 : H5Awrite(a, t, buf.data());
    H5Aclose(a);
    H5Sclose(sp);
    H5Tclose(t);
    if (w < 0) lstfault("WRITTEN");
}

// Writes one value as a scalar and several as a one-dimensional array, so the thresholds of a run
// with a single detector are a scalar. The same type describes the file and the memory, so T must
// match it in width and byte order.
template <class T> void attr_nums(hid_t at, const char* name, hid_t type, const std::vector<T>& v) {
    const hsize_t n = v.size();
    const hid_t sp = n == 1 ? H5Screate(H5S_SCALAR) : H5Screate_simple(1, &n, nullptr);
    const hid_t a = H5Acreate2(at, name, type, sp, H5P_DEFAULT, H5P_DEFAULT);
    const herr_t w = a < 0 ? -1 : H5Awrite(a, type, v.data());
    H5Aclose(a);
    H5Sclose(sp);
    if (w < 0) lstfault("WRITTEN");
}

// Creates an empty dataset that grows by rows: one-dimensional when cols is 0, otherwise a table
// of cols columns. HDF5 needs a chunked layout both for the unlimited dimension and for
// compression, and a chunk is as many rows as lstadd writes at a time.
hid_t dataset(const char* name, hid_t type, hsize_t cols) {
    const int rank = cols == 0 ? 1 : 2;
    const hsize_t dims[2] = {0, cols}, maxd[2] = {H5S_UNLIMITED, cols}, chunk[2] = {CHUNK, cols};
    const hid_t sp = H5Screate_simple(rank, dims, maxd);
    const hid_t pl = H5Pcreate(H5P_DATASET_CREATE);
    H5Pset_chunk(pl, rank, chunk);
    H5Pset_deflate(pl, 4);
    H5Pset_obj_track_times(pl, false); // no creation times: the same bytes for the same run
    const hid_t d = H5Dcreate2(g_lst.F, name, type, sp, H5P_DEFAULT, pl, H5P_DEFAULT);
    H5Pclose(pl);
    H5Sclose(sp);
    if (d < 0) lstfault("WRITTEN");
    return d;
}

// Creates the file, its datasets and the attributes that describe the run. Any failure ends in
// lstfault, so a return means that rows can be added. PARAM is counted from 1.
void lstopen(const char* PROG, const double* PARAM, int32_t NPARAM) {
    // Turns off HDF5's own error printing on the default stack for the rest of the process. From
    // here on a failed call shows itself by its return value alone.
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr); // the faults are reported by the program
    g_lst.PATH = DETCFG.LSTFIL;
    g_lst.TMP = g_lst.PATH + ".partial";
    const hid_t cp = H5Pcreate(H5P_FILE_CREATE);
    H5Pset_obj_track_times(cp, false);
    g_lst.F = H5Fcreate(g_lst.TMP.c_str(), H5F_ACC_TRUNC, cp, H5P_DEFAULT);
    H5Pclose(cp);
    if (g_lst.F < 0) lstfault("CREATED");
    const hsize_t N = DETCFG.DET.size();
    g_lst.D[LD_HIST] = dataset("history", H5T_STD_I64LE, 0);
    g_lst.D[LD_WT] = dataset("weight", H5T_IEEE_F32LE, 0);
    g_lst.D[LD_EIN] = dataset("energy_in", H5T_IEEE_F64LE, 0);
    g_lst.D[LD_MDEP] = dataset("medium_deposit", H5T_IEEE_F64LE, 0);
    g_lst.D[LD_MPH] = dataset("medium_pulse_height", H5T_IEEE_F64LE, 0);
    // A column count of 0 means one-dimensional to dataset, so the two tables must not be made
    // without detectors.
    if (N > 0) {
        g_lst.D[LD_DEP] = dataset("deposit", H5T_IEEE_F64LE, N);
        g_lst.D[LD_PH] = dataset("pulse_height", H5T_IEEE_F64LE, N);
    }
    const hid_t F = g_lst.F;
    attr_nums<int32_t>(F, "layout_version", H5T_STD_I32LE, {1});
    attr_text(F, "program", PROG);
    attr_text(F, "version", VERSION());
    attr_text(F, "generator", RUNOPT.GENERATOR == RNG_PHILOX ? "philox4x32-10" : "mcg");
    attr_nums<uint64_t>(F, "seed", H5T_STD_U64LE, {RUNOPT.SEED});
    attr_nums<int64_t>(F, "histories", H5T_STD_I64LE, {int64_t(RUNDAT.NCASE)});
    attr_nums<int32_t>(F, "batches", H5T_STD_I32LE, {NBATCH});
    attr_nums<int32_t>(F, "per_batch", H5T_STD_I32LE, {RUNDAT.NPERB});
    attr_nums<double>(F, "bin_width_mev", H5T_IEEE_F64LE, {double(TOTALS.DELTAE)});
    attr_nums<double>(F, "list_up_to_mev", H5T_IEEE_F64LE, {RUNDAT.EMAXPH});
    // PARAM[0] is passed over: the values stored are PARAM[1] to PARAM[NPARAM].
    attr_nums<double>(F, "parameters", H5T_IEEE_F64LE, std::vector<double>(PARAM + 1, PARAM + NPARAM + 1));
    std::string desc;
    if (!RUNOPT.CONFIG.empty()) {
        // The description is read again from its file in binary mode, so the attribute holds its
        // bytes unchanged. If the file can't be opened, the text stays empty and the run goes on.
        std::ifstream in(RUNOPT.CONFIG, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        desc = ss.str();
    }
    attr_text(F, "run_description", desc);
    attr_text(F, "run_description_file", RUNOPT.CONFIG);
    if (N > 0) {
        std::vector<std::string> names, res;
        std::vector<double> th;
        for (const Detector& D : DETCFG.DET) {
            names.push_back(D.NAME);
            th.push_back(D.THRESH);
            char b[160];
            // Seventeen significant digits are enough to recover a double exactly from the text.
            if (D.MODEL == DRES_RESOL)
                std::snprintf(b, sizeof b, "resolution %.17g", D.RESOL);
            else if (D.MODEL == DRES_FWHM)
                std::snprintf(b, sizeof b, "fwhm %.17g %.17g %.17g", D.FWHM[0], D.FWHM[1], D.FWHM[2]);
            else
                std::snprintf(b, sizeof b, "run");
            res.push_back(b);
        }
        attr_texts(F, "detectors", names);
        attr_texts(F, "resolutions", res);
        attr_nums<double>(F, "thresholds_mev", H5T_IEEE_F64LE, th);
        // The logic, one entry each: its kind and its detectors, blank-separated (a veto's
        // first detector is the one counted, the others veto it).
        std::vector<std::string> logic;
        // Indexed by L.KIND, so the order of the names must follow the values of the LOGIC_
        // constants. The same holds for the table in add_results.
        const char* kinds[4] = {"", "veto", "coincidence", "addback"};
        for (const Logic& L : DETCFG.LOG)
            logic.push_back(std::string(kinds[L.KIND]) + " " + joined(L.DETS, " "));
        if (!logic.empty()) attr_texts(F, "logic", logic);
    }
}

// Writes the first NR pending rows.
void lstwrite(hsize_t NR) {
    if (NR == 0) return;
    const size_t L = size_t(g.RECLEN);
    const hsize_t N = DETCFG.DET.size();
    std::vector<int64_t> h(NR);
    std::vector<float> w(NR);
    std::vector<double> col[3], dep(NR * N), ph(NR * N);
    for (auto& c : col)
        c.resize(NR);
    for (hsize_t r = 0; r < NR; ++r) {
        const double* x = &g_lst.ROWS[r * L];
        // The history number lies in the record as the bits of an int64_t, not as a converted
        // value, because a double can't hold every integer above 2^53. It must be copied out the
        // same way.
        std::memcpy(&h[r], &x[0], sizeof(int64_t));
        w[r] = static_cast<float>(x[1]);
        for (int k = 0; k < 3; ++k)
            col[k][r] = x[2 + k];
        // The deposits of all detectors come first in a record, then all pulse heights. With two
        // detectors, fields 5 and 6 are deposits, 7 and 8 pulse heights.
        for (hsize_t d = 0; d < N; ++d) {
            dep[r * N + d] = x[5 + d];
            ph[r * N + d] = x[5 + N + d];
        }
    }
    // Extends a dataset by NR rows and writes into the new part. For a one-dimensional dataset
    // HDF5 reads just the first element of each array, so the column entries do no harm there.
    auto put = [&](hid_t ds, hid_t mem, const void* buf, hsize_t cols) {
        const int rank = cols == 0 ? 1 : 2;
        const hsize_t size[2] = {g_lst.NROW + NR, cols}, start[2] = {g_lst.NROW, 0}, count[2] = {NR, cols};
        if (H5Dset_extent(ds, size) < 0) lstfault("WRITTEN");
        const hid_t fs = H5Dget_space(ds);
        H5Sselect_hyperslab(fs, H5S_SELECT_SET, start, nullptr, count, nullptr);
        const hid_t ms = H5Screate_simple(rank, count, nullptr);
        const herr_t st = H5Dwrite(ds, mem, ms, fs, H5P_DEFAULT, buf);
        H5Sclose(ms);
        H5Sclose(fs);
        if (st < 0) lstfault("WRITTEN");
    };
    put(g_lst.D[LD_HIST], H5T_NATIVE_INT64, h.data(), 0);
    put(g_lst.D[LD_WT], H5T_NATIVE_FLOAT, w.data(), 0);
    for (int k = 0; k < 3; ++k)
        put(g_lst.D[LD_EIN + k], H5T_NATIVE_DOUBLE, col[k].data(), 0);
    if (N > 0) {
        put(g_lst.D[LD_DEP], H5T_NATIVE_DOUBLE, dep.data(), N);
        put(g_lst.D[LD_PH], H5T_NATIVE_DOUBLE, ph.data(), N);
    }
    // Advanced after the last dataset is written: each call of put takes its start row from it,
    // and all columns must get the same one.
    g_lst.NROW += NR;
    g_lst.ROWS.erase(g_lst.ROWS.begin(), g_lst.ROWS.begin() + std::ptrdiff_t(NR * L));
}

// Records in history order to the file: whole blocks as they fill.
void lstadd(const double* rec, size_t n) {
    if (g_lst.F < 0) return;
    g_lst.ROWS.insert(g_lst.ROWS.end(), rec, rec + n * size_t(g.RECLEN));
    const hsize_t have = g_lst.ROWS.size() / size_t(g.RECLEN);
    // With 10000 rows pending, 8192 are written and 1808 wait. Writes therefore begin on a chunk
    // boundary, and the last, shorter block is left to close_list_mode.
    if (have >= CHUNK) lstwrite(have - have % CHUNK);
}

} // namespace

bool detectors::active() {
    return g.ON;
}

// Prepares a run from DETCFG: it clears the state, ties regions to detectors, lays out the spectra
// and, in rank 0, opens the list-mode file. The order matters, since make needs the counter number
// and the logic refers to detectors already in place.
void detectors::set_up(Broaden RULE, const char* PROG, const double* PARAM, int32_t NPARAM) {
    const int32_t N = static_cast<int32_t>(DETCFG.DET.size());
    g = State{};
    DETSUM.N = N;
    for (int32_t& o : DETSUM.OF)
        o = 0;
    for (double& e : DETSUM.E)
        e = 0.0;
    // A list-mode file alone is enough to switch this code on. There are then no spectra, and a
    // record holds its first five fields.
    g.ON = N > 0 || !DETCFG.LSTFIL.empty();
    if (!g.ON) return;
    // The bounds are single-precision values widened to double, so a deposit is compared with the
    // rounded constant. Any rule other than FromTenthKeV uses the higher bound.
    g.EBMIN = RULE == Broaden::FromTenthKeV ? double(0.0001f) : double(0.001f);
    g.STRICT = RULE == Broaden::AboveOneKeV;
    for (int32_t d = 0; d < N; ++d)
        for (int32_t r : DETCFG.DET[size_t(d)].REGS) {
            // Tested before r is used as an index into OF. A region number outside the geometry
            // stops the run with the detector's name.
            if (r < 1 || r > RUNDAT.NREG) {
                char msg[300];
                std::snprintf(
                    msg, sizeof msg,
                    "STOPPED IN %s: DETECTOR %s: REGION %d IS NOT A REGION OF THE GEOMETRY (1 TO %d)", PRGNAM,
                    DETCFG.DET[size_t(d)].NAME.c_str(), r, RUNDAT.NREG);
                fio::fatal("(1X,A)", fio::text(msg, int(std::strlen(msg))));
            }
            // A region has room for one detector, so were two detectors to name it, the later
            // would take it.
            DETSUM.OF[r] = d + 1;
        }
    // Two lines with the cascade give three line counters, so NC is 8: counters 5 and 6 belong to
    // the lines and 7 to their sum.
    g.NLC = (SOURCE.ON && !RUNOPT.SRC.LINEE.empty()) ? SOURCE.NLINE + (RUNOPT.SRC.CASCAD ? 1 : 0) : 0;
    g.NC = C_LN + g.NLC;
    // Detector spectra go in first, so that spectrum d is detector d. The scoring, the listing and
    // detector_sum all index by that rule.
    for (int32_t d = 0; d < N; ++d)
        g.S.push_back(make(DETCFG.DET[size_t(d)].NAME, DETCFG.DET[size_t(d)].NAME, d));
    for (Logic& L : DETCFG.LOG) {
        // Noted before the push, when the size of the list is the index of the spectrum about to
        // be added.
        g.LOGS.push_back(static_cast<int32_t>(g.S.size()));
        const std::string A = DETCFG.DET[size_t(L.DETS[0])].NAME;
        if (L.KIND == LOGIC_VETO) {
            const std::vector<int32_t> by(L.DETS.begin() + 1, L.DETS.end());
            g.S.push_back(
                make(A + " VETOED BY " + joined(by, "+"), A + "_vetoed_by_" + joined(by, "+"), L.DETS[0]));
        } else if (L.KIND == LOGIC_COINC) {
            const std::string B = DETCFG.DET[size_t(L.DETS[1])].NAME;
            // The two spectra must be added one after the other: they are later reached as S[0]
            // and S[1] from the index just noted. Each takes its window from its own detector.
            g.S.push_back(make(A + " IN COINCIDENCE WITH " + B, A + "_coincident_with_" + B, L.DETS[0]));
            g.S.push_back(make(B + " IN COINCIDENCE WITH " + A, B + "_coincident_with_" + A, L.DETS[1]));
        } else {
            // The default name is stored in the configuration itself, hence the non-const loop
            // variable. add_results reads it from there.
            if (L.NAME.empty()) L.NAME = "ADDBACK OF " + joined(L.DETS, "+");
            // The window of the sum uses the resolution of the first detector listed.
            g.S.push_back(make(L.NAME, "addback_" + joined(L.DETS, "+"), L.DETS[0]));
        }
    }
    g.LST = !DETCFG.LSTFIL.empty();
    g.RECLEN = 5 + 2 * N;
    // The other processes keep their records in memory, and pack_records and fold_records carry
    // them to this file.
    if (g.LST && MPIRNK() == 0) lstopen(PROG, PARAM, NPARAM);
}

// Closes one history: it takes the deposits gathered in DETSUM, makes pulse heights of them,
// decides which detectors fired, keeps the list record and then scores the detectors and the
// logic. It must run for every history, even an empty one, since it also clears the deposits for
// the next.
void detectors::end_history(double EMAIN, double PMAIN, double EIN, float WT, int64_t IH) {
    const int32_t N = DETSUM.N;
    double e[MAX_DETECTORS + 1], p[MAX_DETECTORS + 1];
    bool f[MAX_DETECTORS + 1];
    bool any = EMAIN > 0.0;
    for (int32_t d = 0; d < N; ++d) {
        e[d] = DETSUM.E[d + 1];
        // Cleared as soon as it is read, ahead of the early return below, so nothing carries over
        // into the next history.
        DETSUM.E[d + 1] = 0.0;
        p[d] = e[d];
        if (e[d] > 0.0) {
            any = true;
            if (g.STRICT ? e[d] > g.EBMIN : e[d] >= g.EBMIN) p[d] = broaden(e[d], sigma_det(d, e[d]));
        }
        // A detector fires when it has a deposit and its broadened pulse lies strictly above the
        // threshold. Broadening can thus lift a deposit over the threshold or drop it below.
        f[d] = e[d] > 0.0 && p[d] > DETCFG.DET[size_t(d)].THRESH;
    }
    DETSUM.E[0] = 0.0;
    // A history that left nothing in the medium or the detectors adds no count and no record.
    if (!any) return;
    // The record is kept before the firing flags are used, so it also holds pulse heights below
    // the threshold.
    if (g.LST) {
        double r[5 + 2 * (MAX_DETECTORS + 1)];
        std::memcpy(&r[0], &IH, sizeof IH);
        r[1] = WT;
        r[2] = EIN;
        r[3] = EMAIN;
        r[4] = PMAIN;
        for (int32_t d = 0; d < N; ++d) {
            r[5 + d] = e[d];
            r[5 + N + d] = p[d];
        }
        // The array has room for the largest number of detectors; just the RECLEN values in use
        // are kept, nine of them for two detectors.
        g.REC.insert(g.REC.end(), r, r + g.RECLEN);
        // A serial run (one sequence, this process only) hands its records on as they fill.
        if (RNGSEL.KIND == RNG_MCG && g.REC.size() >= CHUNK * size_t(g.RECLEN)) end_batch();
    }
    // A detector's own spectrum takes every firing, whatever the logic decides later. The listing
    // relies on this for its figures before the veto.
    for (int32_t d = 0; d < N; ++d)
        if (f[d]) score(g.S[size_t(d)], p[d], e[d], EIN, WT);
    for (size_t l = 0; l < DETCFG.LOG.size(); ++l) {
        const Logic& L = DETCFG.LOG[l];
        Spectrum* S = &g.S[size_t(g.LOGS[l])];
        const int32_t A = L.DETS[0];
        if (L.KIND == LOGIC_VETO) {
            if (!f[A]) continue;
            bool vetoed = false;
            // One firing detector among those after the first is enough to veto. A deposit there
            // that stays below its threshold does not.
            for (size_t k = 1; k < L.DETS.size(); ++k)
                vetoed = vetoed || f[L.DETS[k]];
            if (!vetoed) score(*S, p[A], e[A], EIN, WT);
        } else if (L.KIND == LOGIC_COINC) {
            const int32_t B = L.DETS[1];
            if (!(f[A] && f[B])) continue;
            score(S[0], p[A], e[A], EIN, WT);
            score(S[1], p[B], e[B], EIN, WT);
            // Full-energy coincidence: each deposit the full energy of a different line.
            const int32_t la = line_of(e[A]), lb = line_of(e[B]);
            if (la != 0 && lb != 0 && la != lb) S[0].C[C_X1] += WT;
        } else {
            // Pulse heights and deposits are summed side by side, over the fired detectors alone:
            // the first sum picks the bin and the window, the second the full-energy and line
            // tests. Pulses of 0.60 and 0.03 with thresholds of 0.05 give a sum of 0.60 and m = 1.
            double ps = 0.0, es = 0.0;
            int32_t m = 0;
            for (int32_t d : L.DETS)
                if (f[d]) {
                    ps += p[d];
                    es += e[d];
                    ++m;
                }
            if (m == 0) continue;
            score(*S, ps, es, EIN, WT);
            // Counts the histories in which the sum truly joined several detectors.
            if (m > 1) S->C[C_X1] += WT;
        }
    }
}

// Hands each live array to the caller's functions together with its batch table, so that the batch
// arithmetic stays with the caller. The walk is the same at every call in a run: a spectrum's
// bins, then its counters in index order.
void detectors::each_sum(const std::function<void(double*, float*)>& SPECTRUM,
                         const std::function<void(double&, float*)>& COUNT) {
    for (Spectrum& S : g.S) {
        SPECTRUM(S.PH.data(), S.PHPB.data());
        for (int32_t c = 0; c < g.NC; ++c)
            COUNT(S.C[size_t(c)], &S.CPB[size_t(c) * (NBATCH + 1)]);
    }
}

void detectors::end_batch() {
    // The batch's counts into the run's, before they become fractions per history.
    for (Spectrum& S : g.S)
        for (int32_t n = 1; n <= NBINS; ++n) S.RUN[size_t(n)] += S.PH[size_t(n)];
    // A serial run: the batch's records to the file.
    if (!g.REC.empty()) {
        lstadd(g.REC.data(), g.REC.size() / size_t(g.RECLEN));
        g.REC.clear();
    }
}

// Appends this process's records to OUT and empties the list. The block is an int64_t count
// followed by the records as raw doubles: three records of nine values take 8 + 216 = 224 bytes.
// The count is written even when it is zero, since fold_records reads it first.
void detectors::pack_records(std::vector<unsigned char>& OUT) {
    if (!g.LST) return;
    const int64_t NR = static_cast<int64_t>(g.REC.size() / size_t(g.RECLEN));
    const size_t at = OUT.size();
    OUT.resize(at + sizeof NR + g.REC.size() * sizeof(double));
    // Copied byte by byte because the position in OUT need not be aligned for an int64_t.
    std::memcpy(OUT.data() + at, &NR, sizeof NR);
    if (!g.REC.empty()) std::memcpy(OUT.data() + at + sizeof NR, g.REC.data(), g.REC.size() * sizeof(double));
    g.REC.clear();
}

// The counterpart of pack_records: P must point at the count it wrote, and RECLEN must be the same
// on both sides. Blocks go to the file in the order of the calls, so pieces must be folded in
// history order.
void detectors::fold_records(const unsigned char* P) {
    if (!g.LST) return;
    int64_t NR;
    std::memcpy(&NR, P, sizeof NR);
    std::vector<double> rec(size_t(NR) * size_t(g.RECLEN));
    if (!rec.empty()) std::memcpy(rec.data(), P + sizeof NR, rec.size() * sizeof(double));
    lstadd(rec.data(), size_t(NR));
}

// Writes the rest of the rows, closes the file and gives it its final name. With no file open it
// returns at once, which also covers a second call.
void detectors::close_list_mode() {
    if (g_lst.F < 0) return;
    lstwrite(g_lst.ROWS.size() / size_t(g.RECLEN));
    attr_nums<int64_t>(g_lst.F, "rows", H5T_STD_I64LE, {int64_t(g_lst.NROW)});
    // The datasets are closed before the file: HDF5 keeps a file open while objects in it are, and
    // the rename below must find it complete.
    for (hid_t& d : g_lst.D)
        if (d >= 0) {
            H5Dclose(d);
            d = -1;
        }
    const herr_t st = H5Fclose(g_lst.F);
    // Reset before the result is tested, so that lstfault does not close the same handle again.
    g_lst.F = -1;
    if (st < 0) lstfault("WRITTEN");
    if (std::rename(g_lst.TMP.c_str(), g_lst.PATH.c_str()) != 0) lstfault("PUT IN ITS PLACE");
}

// ---- Results -------------------------------------------------------------------------------

namespace {

// The ratio of the batch means of X and Y and its standard error (the batch values of
// X - R Y), as fractions; R = 0 when Y is empty.
void ratio(const float* X, const float* Y, double& R, double& E) {
    long double sx = 0, sy = 0;
    for (int32_t i = 1; i <= NBATCH; ++i) {
        sx += X[i];
        sy += Y[i];
    }
    R = sy > 0 ? static_cast<double>(sx / sy) : 0.0;
    long double ss = 0;
    for (int32_t i = 1; i <= NBATCH; ++i) {
        // These differences sum to zero by the definition of R, so no mean is subtracted. Taking
        // them batch by batch lets counts common to X and Y cancel, which matters because the two
        // come from the same histories.
        const long double d = X[i] - R * Y[i];
        ss += d * d;
    }
    const long double ym = sy / NBATCH;
    E = ym > 0 ? static_cast<double>(std::sqrt(ss / (NBATCH * (NBATCH - 1.0L))) / ym) : 0.0;
}

// Lists the mean and error of a counter as percentages; fmt must have room for exactly these two
// numbers.
void eff(const char* fmt, const float* X) {
    float m, e;
    BSTAT(X, m, e);
    fio::write(6, fmt, m * 100.0, e * 100.0);
}

void list_efficiencies(const Spectrum& S) {
    eff("(' Full-energy efficiency =',G15.5,'+-',G15.5,' %  (deposit of at least 0.999 E0, not broadened)')",
        S.cpb(C_FE));
    // Without broadening the window counter repeats the full-energy test, so its line is left out
    // of the listing.
    const double SIGEI = sigma_det(S.DSIG, FULLE());
    if (SIGEI > 0.0) {
        float m, e;
        BSTAT(S.cpb(C_WN), m, e);
        fio::write(6,
                   "(' Window efficiency =',G15.5,'+-',G15.5,' %  (broadened pulse height within E0 +- 3 "
                   "SIGMA(E0), SIGMA(E0)"
                   "=',G12.5,' MEV)')",
                   m * 100.0, e * 100.0, SIGEI);
    }
    eff("(' Total efficiency =',G15.5,'+-',G15.5,' %  (pulse height above the threshold)')", S.cpb(C_TOT));
    // Counters past the last source line belong to the cascade's sum, whose energy is added up
    // here for the label.
    for (int32_t i = 1; i <= g.NLC; ++i) {
        float m, e;
        BSTAT(S.cpb(C_LN + i - 1), m, e);
        double E = 0.0;
        if (i <= SOURCE.NLINE) {
            E = SOURCE.E[i];
            fio::write(6, "(' LINE',I3,F12.6,' MEV =',G15.5,'+-',G15.5,' %')", i, E, m * 100.0, e * 100.0);
        } else {
            for (int32_t k = 1; k <= SOURCE.NLINE; ++k)
                E += SOURCE.E[k];
            fio::write(6, "(' SUM    ',F12.6,' MEV =',G15.5,'+-',G15.5,' %')", E, m * 100.0, e * 100.0);
        }
    }
}

// Lists counts for the whole run: the batch means are fractions per history, so they are
// multiplied by NCASE. The energy printed is the upper edge of the bin.
void list_spectrum(const Spectrum& S) {
    fio::write(6, "(/,' Pulse height distribution of ',A)", fio::text(S.NAME.c_str(), int(S.NAME.size())));
    fio::write(6, "(/,' E (MeV )  .intensity  .+- error  (counts) ',/)");
    for (int32_t n = 1; n <= NBINS; ++n) {
        // Stops at the first bin whose lower edge lies beyond the limit. With a width of 0.01 and
        // a limit of 0.025, bins 1 to 3 are listed.
        if ((n - 1) * double(TOTALS.DELTAE) > RUNDAT.EMAXPH) break;
        float m, e;
        BSTAT(&S.PHPB[size_t(n) * (NBATCH + 1)], m, e);
        fio::write(6, "(G10.4,G15.5,G15.5)", n * double(TOTALS.DELTAE), double(m) * RUNDAT.NCASE,
                   double(e) * RUNDAT.NCASE);
    }
}

void list_ratio(const char* fmt, const float* X, const float* Y) {
    double R, E;
    ratio(X, Y, R, E);
    fio::write(6, fmt, R, E);
}

// The batch values of counter C summed over the detectors of L (the add-back factor's
// denominator: the detectors' own counts).
std::vector<float> detector_sum(const Logic& L, int32_t c) {
    // Sized and indexed like the batch tables, with slot 0 unused, so that ratio can take it in
    // place of a counter.
    std::vector<float> sum(NBATCH + 1, 0.0f);
    for (int32_t i = 1; i <= NBATCH; ++i) {
        double s = 0.0;
        for (int32_t d : L.DETS) s += g.S[size_t(d)].cpb(c)[i];
        sum[size_t(i)] = static_cast<float>(s);
    }
    return sum;
}

// A detector's resolution model in words.
std::string resolution_text(int32_t d) {
    const Detector& D = DETCFG.DET[size_t(d)];
    char b[200];
    if (D.MODEL == DRES_RESOL)
        std::snprintf(b, sizeof b, "%g %% FWHM at 0.662 MeV", D.RESOL);
    else if (D.MODEL == DRES_FWHM)
        std::snprintf(b, sizeof b, "FWHM(E) = sqrt(%g + %g E + %g E^2) MeV", D.FWHM[0], D.FWHM[1], D.FWHM[2]);
    else
        std::snprintf(b, sizeof b, "that of the run");
    return b;
}

} // namespace

// Lists each detector and then each logic entry from the batch values, so the batches must be
// closed first. A run with a list-mode file but no detectors lists nothing here.
void detectors::write_listing() {
    if (DETCFG.DET.empty()) return;
    fio::write(6, "(/,' DETECTORS OF THE RUN',/)");
    for (size_t d = 0; d < DETCFG.DET.size(); ++d) {
        const Detector& D = DETCFG.DET[d];
        // The region text of the configuration is preferred; ranges are made from the numbers when
        // there is none.
        const std::string regs = D.REGTXT.empty() ? "REGIONS " + ranges(D.REGS) : D.REGTXT;
        const std::string res = resolution_text(int32_t(d));
        fio::write(6, "(/,' DETECTOR',I3,': ',A,'  (',A,')')", int32_t(d + 1),
                   fio::text(D.NAME.c_str(), int(D.NAME.size())), fio::text(regs.c_str(), int(regs.size())));
        fio::write(6, "(' THRESHOLD =',G12.5,' MEV, RESOLUTION: ',A)", D.THRESH,
                   fio::text(res.c_str(), int(res.size())));
        list_efficiencies(g.S[d]);
        list_spectrum(g.S[d]);
    }
    for (size_t l = 0; l < DETCFG.LOG.size(); ++l) {
        const Logic& L = DETCFG.LOG[l];
        const Spectrum* S = &g.S[size_t(g.LOGS[l])];
        // The first detector's own spectrum, counted without regard to the logic, serves as the
        // state before the veto.
        const Spectrum& A = g.S[size_t(L.DETS[0])];
        if (L.KIND == LOGIC_VETO) {
            fio::write(
                6, "(/,' VETO: ',A,' (COMPTON-SUPPRESSED: COUNTED ONLY WHERE NO VETOING DETECTOR FIRED)')",
                fio::text(S->NAME.c_str(), int(S->NAME.size())));
            list_efficiencies(*S);
            // 1000 counts before and 400 after the veto give a factor of 2.5. If the veto removes
            // everything, ratio returns 0.
            list_ratio(
                "(' SUPPRESSION FACTOR =',G15.5,'+-',G15.5,'  (TOTAL COUNTS BEFORE / AFTER THE VETO)')",
                A.cpb(C_TOT), S->cpb(C_TOT));
            list_ratio("(' PEAK-TO-TOTAL BEFORE THE VETO =',G15.5,'+-',G15.5)", A.cpb(C_FE), A.cpb(C_TOT));
            list_ratio("(' PEAK-TO-TOTAL AFTER THE VETO  =',G15.5,'+-',G15.5)", S->cpb(C_FE), S->cpb(C_TOT));
            list_spectrum(*S);
        } else if (L.KIND == LOGIC_COINC) {
            const std::string nm = A.NAME + " AND " + g.S[size_t(L.DETS[1])].NAME;
            fio::write(6, "(/,' COINCIDENCE: ',A,' (BOTH ABOVE THEIR THRESHOLDS)')",
                       fio::text(nm.c_str(), int(nm.size())));
            eff("(' COINCIDENCE RATE =',G15.5,'+-',G15.5,' %  (PER HISTORY)')", S[0].cpb(C_TOT));
            eff("(' FULL-ENERGY COINCIDENCE RATE =',G15.5,'+-',G15.5,' %  (EACH DEPOSIT THE FULL ENERGY OF A "
                "DIFFERENT LINE)')",
                S[0].cpb(C_X1));
            for (int k = 0; k < 2; ++k) {
                fio::write(6, "(/,' ',A)", fio::text(S[k].NAME.c_str(), int(S[k].NAME.size())));
                list_efficiencies(S[k]);
            }
            list_spectrum(S[0]);
            list_spectrum(S[1]);
        } else {
            fio::write(6, "(/,' ADDBACK: ',A,' (SUM OF THE PULSE HEIGHTS OF THE DETECTORS THAT FIRED)')",
                       fio::text(S->NAME.c_str(), int(S->NAME.size())));
            list_efficiencies(*S);
            eff("(' MORE THAN ONE DETECTOR FIRED =',G15.5,'+-',G15.5,' %  (PER HISTORY)')", S->cpb(C_X1));
            // The add-back factor: the full-energy count of the sum over the sum of the
            // detectors' own full-energy counts (batch by batch, as a ratio).
            auto addback = [&](int32_t c, const char* fmt) {
                // The temporary vector lives until the end of this statement, so the pointer stays
                // valid for the whole call of list_ratio.
                list_ratio(fmt, S->cpb(c), detector_sum(L, c).data());
            };
            addback(C_FE, "(' ADD-BACK FACTOR =',G15.5,'+-',G15.5,'  (FULL-ENERGY COUNTS OF THE SUM / THOSE "
                          "OF THE DETECTORS)')");
            // Ends at the last source line: the counter of the cascade's sum gets no factor.
            for (int32_t i = 1; i <= g.NLC && i <= SOURCE.NLINE; ++i) {
                char fmt[200];
                // The line number and energy become part of the format text itself, which leaves
                // the two numbers that list_ratio supplies.
                std::snprintf(fmt, sizeof fmt,
                              "(' ADD-BACK FACTOR OF LINE %3d %12.6f MEV =',G15.5,'+-',G15.5)", i,
                              SOURCE.E[i]);
                addback(C_LN + i - 1, fmt);
            }
            list_spectrum(*S);
        }
    }
}

// The highest bin with a non-zero batch value in any spectrum, or 0 when all are empty. The search
// runs from the top and stops at the best bin so far, so later spectra are examined only above it.
int32_t detectors::last_bin() {
    int32_t nlast = 0;
    for (const Spectrum& S : g.S)
        for (int32_t n = NBINS; n > nlast; --n) {
            bool any = false;
            for (int32_t IB = 1; IB <= NBATCH && !any; ++IB)
                any = S.pb(n, IB) != 0.0f;
            if (any) {
                nlast = n;
                break;
            }
        }
    return nlast;
}

// Both this and csv_row walk g.S in order and write two columns a spectrum. They must be changed
// together or the headings no longer fit the values.
std::string detectors::csv_header() {
    std::string h;
    for (const Spectrum& S : g.S) h += ",counts_" + S.KEY + ",counts_error_" + S.KEY;
    return h;
}

// The count is taken from RUN, while the error is the batch error per history scaled by NRUN. Each
// field begins with a comma because the text is appended to a row already begun.
std::string detectors::csv_row(int32_t n, bool WEIGHTED, double NRUN) {
    std::string t;
    for (const Spectrum& S : g.S) {
        float m, e;
        BSTAT(&S.PHPB[size_t(n) * (NBATCH + 1)], m, e);
        const double c = S.RUN[size_t(n)], ce = double(results_float(e)) * NRUN;
        char b[80];
        // Unweighted histories add whole numbers, so their counts are printed as integers with all
        // digits; weighted sums keep seven significant digits.
        if (WEIGHTED)
            std::snprintf(b, sizeof b, ",%.7g,%.7g", c, ce);
        else
            std::snprintf(b, sizeof b, ",%lld,%.7g", static_cast<long long>(c), ce);
        t += b;
    }
    return t;
}

namespace {

// Fractions per history here, where the listing gives percentages.
nlohmann::ordered_json jstat(const float* X) {
    float m, e;
    BSTAT(X, m, e);
    return {{"fraction", results_float(m)}, {"error", results_float(e)}};
}

nlohmann::ordered_json jratio(const float* X, const float* Y) {
    double R, E;
    ratio(X, Y, R, E);
    return {{"value", R}, {"error", E}};
}

// The results of one spectrum: efficiencies from the counters, then counts and errors of bins 1 to
// nb. nb must not exceed NBINS, the length of the batch table.
nlohmann::ordered_json spectrum_json(const Spectrum& S, int32_t nb) {
    using json = nlohmann::ordered_json;
    json eff;
    eff["full_energy"] = jstat(S.cpb(C_FE));
    const double SIGEI = sigma_det(S.DSIG, FULLE());
    // The window entry is absent without broadening, as in the listing, so a reader must not count
    // on finding it.
    if (SIGEI > 0.0) {
        eff["window"] = jstat(S.cpb(C_WN));
        eff["window"]["sigma_mev"] = SIGEI;
    }
    eff["total"] = jstat(S.cpb(C_TOT));
    if (g.NLC > 0) {
        json lines = json::array();
        for (int32_t i = 1; i <= g.NLC; ++i) {
            double E = 0.0;
            if (i <= SOURCE.NLINE)
                E = SOURCE.E[i];
            else
                for (int32_t k = 1; k <= SOURCE.NLINE; ++k)
                    E += SOURCE.E[k];
            json l = jstat(S.cpb(C_LN + i - 1));
            l["energy_mev"] = E;
            // Marks the last entry as the cascade's sum, whose energy is that of all lines
            // together.
            if (i > SOURCE.NLINE) l["sum_of_the_lines"] = true;
            lines.push_back(l);
        }
        eff["lines"] = lines;
    }
    json counts = json::array(), errors = json::array();
    for (int32_t n = 1; n <= nb; ++n) {
        float m, e;
        BSTAT(&S.PHPB[size_t(n) * (NBATCH + 1)], m, e);
        // Element 0 of the array is bin 1. The fraction per history is turned into counts of the
        // run by NCASE.
        counts.push_back(results_round12(results_float(m) * RUNDAT.NCASE));
        errors.push_back(results_round12(results_float(e) * RUNDAT.NCASE));
    }
    return {
        {"name", S.NAME}, {"efficiencies", eff}, {"pulse_height", {{"counts", counts}, {"errors", errors}}}};
}

} // namespace

// Adds the detectors and the logic to J. Without detectors J is left as it came, so neither key
// appears.
void detectors::add_results(nlohmann::ordered_json& J, int32_t nb) {
    using json = nlohmann::ordered_json;
    if (DETCFG.DET.empty()) return;
    json dets = json::array();
    for (size_t d = 0; d < DETCFG.DET.size(); ++d) {
        const Detector& D = DETCFG.DET[d];
        json o = spectrum_json(g.S[d], nb);
        o["regions"] = D.REGS;
        if (!D.REGTXT.empty()) o["regions_text"] = D.REGTXT;
        o["threshold_mev"] = D.THRESH;
        if (D.MODEL == DRES_RESOL)
            o["resolution"] = {{"model", "resol"}, {"resol_percent", D.RESOL}};
        else if (D.MODEL == DRES_FWHM)
            o["resolution"] = {{"model", "fwhm"}, {"a", D.FWHM[0]}, {"b", D.FWHM[1]}, {"c", D.FWHM[2]}};
        else
            o["resolution"] = {{"model", "run"}};
        dets.push_back(o);
    }
    J["detectors"] = dets;
    json logic = json::array();
    const char* kinds[4] = {"", "veto", "coincidence", "addback"};
    for (size_t l = 0; l < DETCFG.LOG.size(); ++l) {
        const Logic& L = DETCFG.LOG[l];
        const Spectrum* S = &g.S[size_t(g.LOGS[l])];
        const Spectrum& A = g.S[size_t(L.DETS[0])];
        json o = {{"kind", kinds[L.KIND]}};
        json names = json::array();
        for (int32_t d : L.DETS)
            names.push_back(DETCFG.DET[size_t(d)].NAME);
        o["detectors"] = names;
        if (L.KIND == LOGIC_VETO) {
            // A list even for a single spectrum, so that every kind of logic has the same shape
            // and a coincidence simply has two entries.
            o["spectra"] = json::array({spectrum_json(*S, nb)});
            o["suppression_factor"] = jratio(A.cpb(C_TOT), S->cpb(C_TOT));
            o["peak_to_total_before"] = jratio(A.cpb(C_FE), A.cpb(C_TOT));
            o["peak_to_total_after"] = jratio(S->cpb(C_FE), S->cpb(C_TOT));
        } else if (L.KIND == LOGIC_COINC) {
            o["spectra"] = json::array({spectrum_json(S[0], nb), spectrum_json(S[1], nb)});
            o["coincidence_rate"] = jstat(S[0].cpb(C_TOT));
            o["full_energy_coincidence_rate"] = jstat(S[0].cpb(C_X1));
        } else {
            o["name"] = L.NAME;
            o["spectra"] = json::array({spectrum_json(*S, nb)});
            o["more_than_one_fired"] = jstat(S->cpb(C_X1));
            // Builds the denominator anew for each counter, from the own counts of the detectors
            // that take part.
            auto factor = [&](int32_t c) { return jratio(S->cpb(c), detector_sum(L, c).data()); };
            o["addback_factor"] = factor(C_FE);
            if (g.NLC > 0) {
                json lf = json::array();
                for (int32_t i = 1; i <= SOURCE.NLINE; ++i) {
                    json x = factor(C_LN + i - 1);
                    x["energy_mev"] = SOURCE.E[i];
                    lf.push_back(x);
                }
                o["addback_factor_of_each_line"] = lf;
            }
        }
        logic.push_back(o);
    }
    J["detector_logic"] = logic;
}

// The same facts as sentences, one line for each detector and each logic entry, in the order of
// the configuration. The text is empty when there are no detectors or logic.
std::string detectors::in_words() {
    std::string s;
    for (size_t d = 0; d < DETCFG.DET.size(); ++d) {
        const Detector& D = DETCFG.DET[d];
        char b[160];
        std::snprintf(b, sizeof b, ", threshold %g MeV, resolution ", D.THRESH);
        const std::string res = resolution_text(int32_t(d));
        s += "detector " + D.NAME + ": " + (D.REGTXT.empty() ? "regions " + ranges(D.REGS) : D.REGTXT) + b +
             res + ".\n";
    }
    for (const Logic& L : DETCFG.LOG) {
        if (L.KIND == LOGIC_VETO)
            s += "veto: " + DETCFG.DET[size_t(L.DETS[0])].NAME + " counted only where " +
                 joined(std::vector<int32_t>(L.DETS.begin() + 1, L.DETS.end()), ", ") + " did not fire.\n";
        else if (L.KIND == LOGIC_COINC)
            s += "coincidence: " + joined(L.DETS, " and ") + " both above their thresholds.\n";
        else
            s += "addback: the sum of the pulse heights of " + joined(L.DETS, ", ") + " that fired.\n";
    }
    return s;
}
