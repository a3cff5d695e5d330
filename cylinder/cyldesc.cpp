// What cyldet hands the shared layer of its run description: its 65 run parameters and their
// lines, the keys of its [detector] section (the outer radii of the rings, the thicknesses of
// the slabs), its cells along slab and ring, the cell of a point and its detector in words.
#include "cylinder/cyldesc.h"

#include "driver/run/rdcells.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

namespace {

using namespace rdk;

// V rounded to 15 significant digits: the difference of two radii written in decimals is the
// decimal thickness a positional file would hold (1.397 - 1.016 is 0.381, not 0.38099999...).
double decimal(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.15g", v);
    return std::strtod(b, nullptr);
}

void cyl_dimensions(Rdctx& T, const toml::table& det) {
    // Position 9 is the radius of cylinder 1, 10-13 the radial thicknesses of rings 2-5.
    const auto radii = numbers(T, det, "detector", "radii", 5);
    if (!det.get("radii")->is_array()) T.fail(det.get("radii"), "detector.radii", "expected the 5 outer radii of the rings");
    T.set(9, radii[0], "detector.radii[1]");
    for (int k = 2; k <= 5; ++k)
        T.set(8 + k, decimal(radii[k - 1] - radii[k - 2]),
              "detector.radii[" + std::to_string(k) + "] (less radii[" + std::to_string(k - 1) + "])");
    const auto slabs = numbers(T, det, "detector", "slabs", 8);
    for (int s = 1; s <= 8; ++s) T.set(13 + s, slabs[s - 1], "detector.slabs[" + std::to_string(s) + "]");
}

void cyl_detector(Rdctx& T) { cells_detector(T, {"radii", "slabs"}, cyl_dimensions); }

int32_t cyl_cell(const double* P, double x, double y, double z) {
    double zlo = 0.0;
    int S = 0;
    for (int s = 1; s <= 8 && S == 0; ++s) {
        if (z >= zlo && z < zlo + P[13 + s]) S = s;
        zlo += P[13 + s];
    }
    const double r = std::sqrt(x * x + y * y);
    double rout = 0.0;
    int R = 0;
    for (int k = 1; k <= 5 && R == 0; ++k) {
        rout += P[8 + k];
        if (r < rout) R = k;
    }
    if (S == 0 || R == 0) return 0;
    return 2 + 5 * (S - 1) + (R - 1);
}

// The cells of cyldet and the detector medium in words.
std::string cyl_words(const double* P) {
    std::ostringstream s;
    char b[400];
    auto med = [&](double v) { return rdk::words_medium(v); };
    double zt = 0;
    for (int k = 14; k <= 21; ++k) zt += P[k];
    double r = 0, radii[6] = {0};
    for (int k = 1; k <= 5; ++k) radii[k] = (r += P[8 + k]);
    std::snprintf(b, sizeof b,
                  "cyldet detector: 8 slabs along z, each cut into 5 coaxial rings about the z axis; radius %g cm "
                  "(diameter %g cm), length %g cm (z from 0 to %g cm).\n",
                  radii[5], 2 * radii[5], zt, zt);
    s << b;
    s << "  rings 1-5, radii in cm:";
    for (int k = 1; k <= 5; ++k) {
        std::snprintf(b, sizeof b, " %g-%g", radii[k - 1], radii[k]);
        s << b << (k < 5 ? "," : "\n");
    }
    double z = 0;
    for (int S = 1; S <= 8; ++S) {
        std::snprintf(b, sizeof b, "  slab %d: z from %g to %g cm (%g cm), regions %d-%d:", S, z, z + P[13 + S],
                      P[13 + S], 2 + 5 * (S - 1), 6 + 5 * (S - 1));
        s << b;
        z += P[13 + S];
        std::set<int> ms;
        for (int R = 1; R <= 5; ++R) ms.insert(static_cast<int>(P[2 + 5 * (S - 1) + (R - 1) + 20]));
        if (ms.size() == 1) {
            s << " every ring " << med(*ms.begin()) << "\n";
        } else {
            for (int R = 1; R <= 5; ++R) s << " ring " << R << " " << med(P[2 + 5 * (S - 1) + (R - 1) + 20]) << (R < 5 ? "," : "\n");
        }
    }
    s << "  regions 1 (in front, z < 0), 42 (behind) and 43 (outside ring 5) are vacuum and discard particles.\n";
    s << rdk::detector_medium_words(P);
    return s.str();
}

} // namespace

const Rdprog CYLRD = {"CYLDET", 65, {8, 13, 21, 31, 41, 51, 61, 65}, 62, 65, false, {}, {},
                      cyl_detector, cyl_cell, cyl_words, nullptr, nullptr, nullptr, {{"slab", 8}, {"ring", 5}}};
