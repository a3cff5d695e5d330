// What slabdet hands the shared layer of its run description: its 126 run parameters and
// their lines, the keys of its [detector] section (the widths of the rows and columns, the
// thicknesses of the layers), its cells along layer, row and column, the cell of a point and
// its detector in words.
#include "slab/slabdesc.h"

#include "driver/run/rdcells.h"

#include <set>
#include <sstream>
#include <string>

namespace {

using namespace rdk;

void slab_dimensions(Rdctx& T, const toml::table& det) {
    // Positions 9-13 hold rows 5..1, 14-18 columns 5..1; the description lists them from 1.
    const auto rows = numbers(T, det, "detector", "rows", 5);
    const auto cols = numbers(T, det, "detector", "columns", 5);
    const auto lays = numbers(T, det, "detector", "layers", 4);
    for (int j = 1; j <= 5; ++j) T.set(14 - j, rows[j - 1], "detector.rows[" + std::to_string(j) + "]");
    for (int k = 1; k <= 5; ++k) T.set(19 - k, cols[k - 1], "detector.columns[" + std::to_string(k) + "]");
    for (int i = 1; i <= 3; ++i) T.set(18 + i, lays[i - 1], "detector.layers[" + std::to_string(i) + "]");
    T.set(66, lays[3], "detector.layers[4]");
}

void slab_detector(Rdctx& T) { cells_detector(T, {"rows", "columns", "layers"}, slab_dimensions); }

// The cell that holds a point, from the boundaries the dimensions make (a point on a
// boundary belongs to the cell on its positive side); 0 when outside every cell.
int32_t slab_cell(const double* P, double x, double y, double z) {
    auto locate = [](double v, double lo, const double* widths /*5, cell 1 first*/) {
        double b = lo;
        for (int c = 0; c < 5; ++c) {
            if (v >= b && v < b + widths[c]) return c + 1;
            b += widths[c];
        }
        return 0;
    };
    const double rows[5] = {P[13], P[12], P[11], P[10], P[9]};    // rows 1..5
    const double cols[5] = {P[18], P[17], P[16], P[15], P[14]};   // columns 1..5
    const double lays[5] = {P[19], P[20], P[21], P[66], 0.0};     // layers 1..4
    const int J = locate(y, -rows[0] - rows[1] - 0.5 * rows[2], rows);
    const int K = locate(x, -cols[0] - cols[1] - 0.5 * cols[2], cols);
    int I = locate(z, 0.0, lays);
    if (I == 5) I = 0;
    if (I == 0 || J == 0 || K == 0) return 0;
    return 2 + 25 * (I - 1) + 5 * (J - 1) + (K - 1);
}

// The cells of slabdet and the detector medium in words.
std::string slab_words(const double* P) {
    std::ostringstream s;
    char b[400];
    auto med = [&](double v) { return rdk::words_medium(v); };
    double zt = P[19] + P[20] + P[21] + P[66];
    double wy = 0, wx = 0;
    for (int k = 9; k <= 13; ++k) wy += P[k];
    for (int k = 14; k <= 18; ++k) wx += P[k];
    std::snprintf(b, sizeof b,
                  "slabdet detector: 4 layers along z, each 5 rows (y) x 5 columns (x) of cells; %g cm wide in x, "
                  "%g cm in y, %g cm thick (z from 0 to %g cm).\n",
                  wx, wy, zt, zt);
    s << b;
    s << "  rows 1-5 (y, row 3 centred on y = 0), cm:   ";
    for (int j = 1; j <= 5; ++j) s << P[14 - j] << (j < 5 ? ", " : "\n");
    s << "  columns 1-5 (x, column 3 centred on x = 0), cm:";
    for (int k = 1; k <= 5; ++k) s << " " << P[19 - k] << (k < 5 ? "," : "\n");
    const double lay[4] = {P[19], P[20], P[21], P[66]};
    double z = 0;
    for (int I = 1; I <= 4; ++I) {
        std::snprintf(b, sizeof b, "  layer %d: z from %g to %g cm (%g cm), regions %d-%d:", I, z, z + lay[I - 1],
                      lay[I - 1], 2 + 25 * (I - 1), 26 + 25 * (I - 1));
        s << b;
        z += lay[I - 1];
        std::set<int> ms;
        for (int c = 0; c < 25; ++c) {
            const int r = 2 + 25 * (I - 1) + c;
            ms.insert(static_cast<int>(P[r <= 41 ? r + 20 : r + 25]));
        }
        if (ms.size() == 1) {
            s << " every cell " << med(*ms.begin()) << "\n";
        } else {
            s << "\n";
            for (int J = 5; J >= 1; --J) {
                std::snprintf(b, sizeof b, "    row %d (columns 1-5):", J);
                s << b;
                for (int K = 1; K <= 5; ++K) {
                    const int r = 2 + 25 * (I - 1) + 5 * (J - 1) + (K - 1);
                    std::snprintf(b, sizeof b, " %-13s", med(P[r <= 41 ? r + 20 : r + 25]).c_str());
                    s << b;
                }
                s << "\n";
            }
        }
    }
    s << "  regions 1 (in front, z < 0) and 102-106 (behind and around) are vacuum and discard particles.\n";
    s << rdk::detector_medium_words(P);
    return s.str();
}

} // namespace

const Rdprog SLABRD = {"SLABDET", 126, {8, 13, 18, 21, 31, 41, 51, 61, 65, 66, 76, 86, 96, 106, 116, 126},
                       62, 65, false, {}, {}, slab_detector, slab_cell, slab_words, nullptr, nullptr, nullptr,
                       {{"layer", 4}, {"row", 5}, {"column", 5}}};
