// The built-in cells of a program's run description, read along the program's cell axes.
#include "driver/run/rdcells.h"

#include "driver/run/runsetup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

int32_t RDMEDI(const std::string& NAME) {
    const std::string u = rdk::upper(NAME);
    if (u == "VACUUM") return 0;
    // With --media the medium index is the position of the name there.
    if (!RUNOPT.MEDIA.empty()) {
        for (size_t m = 0; m < RUNOPT.MEDIA.size(); ++m)
            if (u == rdk::upper(RUNOPT.MEDIA[m])) return static_cast<int32_t>(m + 1);
        return -1;
    }
    for (int32_t m = 1; m <= NBUILT; ++m)
        if (u == MEDARR[m - 1]) return m;
    return -1;
}

namespace rdk {

int32_t medium_of(const Rdctx& T, const toml::node& n, const std::string& key) {
    const std::string name = string_of(T, n, key);
    const int32_t m = RDMEDI(name);
    if (m < 0) {
        std::string list;
        if (RUNOPT.MEDIA.empty()) {
            list = "VACUUM";
            for (const char* s : MEDARR) list += std::string(", ") + s;
        } else {
            for (const std::string& s : RUNOPT.MEDIA) list += (list.empty() ? "VACUUM, " : ", ") + s;
        }
        T.fail(&n, key, "unknown medium '" + name + "' (the media of the run: " + list + ")");
    }
    return m;
}

namespace {

// The cells below axis LEVEL of the program's axes (all of them from LEVEL 0).
size_t cells_below(const Rdctx& T, size_t level) {
    size_t n = 1;
    for (size_t k = level; k < T.G.CELLAX.size(); ++k) n *= static_cast<size_t>(T.G.CELLAX[k].second);
    return n;
}

// The media of the cells from BASE on below axis LEVEL, from node N (key KEY): one medium
// for all of them, or an array with an entry along the axis, each of the same form below
// it. A single cell takes a medium.
void fill_cells(const Rdctx& T, const toml::node& n, const std::string& key, size_t level, size_t base,
                std::vector<int32_t>& cells) {
    const auto& axes = T.G.CELLAX;
    const size_t span = cells_below(T, level);
    if (level == axes.size() || !n.is_array()) {
        const int32_t m = medium_of(T, n, key);
        std::fill(cells.begin() + base, cells.begin() + base + span, m);
        return;
    }
    const toml::array& a = *n.as_array();
    const std::string name = axes[level].first;
    const size_t count = static_cast<size_t>(axes[level].second);
    const std::string N = std::to_string(count);
    if (a.size() != count) {
        if (level == 0)
            T.fail(&n, key, "expected one entry for each of the " + N + " " + name + "s, found " + std::to_string(a.size()));
        T.fail(&n, key, "expected a medium or " + N + (level + 1 == axes.size() ? " media" : " " + name + "s") + " (" +
                            name + "s 1 to " + N + ")");
    }
    const size_t step = span / count;
    for (size_t i = 0; i < count; ++i)
        fill_cells(T, a[i], key + "[" + std::to_string(i + 1) + "]", level + 1, base + i * step, cells);
}

// Media of the cells, last axis fastest (region 2 + index): detector.cells is one name (every
// cell) or an array with one entry along the outermost axis, each a name or an array along the
// next axis, and so on.
std::vector<int32_t> cell_media(const Rdctx& T, const toml::table& det) {
    const std::string k = "detector.cells";
    const toml::node* n = find(det, "cells");
    if (n == nullptr) T.fail(nullptr, k, "missing key");
    std::vector<int32_t> cells(cells_below(T, 0), 0);
    fill_cells(T, *n, k, 0, 0, cells);
    return cells;
}

// [[detector.cell]] entries: one cell each, given by its index along every axis, with its medium.
void cell_overrides(const Rdctx& T, const toml::table& det, std::vector<int32_t>& cells) {
    const toml::node* n = find(det, "cell");
    if (n == nullptr) return;
    const auto& axes = T.G.CELLAX;
    const std::string k = "detector.cell";
    const toml::array* a = n->as_array();
    if (a == nullptr) T.fail(n, k, "expected an array of tables ([[detector.cell]])");
    std::vector<const char*> allowed;
    for (const auto& ax : axes) allowed.push_back(ax.first);
    allowed.push_back("medium");
    for (size_t i = 0; i < a->size(); ++i) {
        const std::string ki = k + "[" + std::to_string(i + 1) + "]";
        const toml::table* c = (*a)[i].as_table();
        if (c == nullptr) T.fail(&(*a)[i], ki, "expected a table");
        only_keys(T, *c, ki, allowed);
        auto index = [&](const char* key, int hi) {
            const double v = need_number(T, *c, ki, key);
            if (!(v >= 1 && v <= hi && v == std::floor(v)))
                T.fail(c->get(key), ki + "." + key, "expected an integer from 1 to " + std::to_string(hi));
            return static_cast<int>(v);
        };
        const toml::node* med = c->get("medium");
        if (med == nullptr) T.fail(&(*a)[i], ki + ".medium", "missing key");
        size_t cell = 0;
        for (const auto& ax : axes) cell = cell * static_cast<size_t>(ax.second) + static_cast<size_t>(index(ax.first, ax.second) - 1);
        cells[cell] = medium_of(T, *med, ki + ".medium");
    }
}

} // namespace

void cells_detector(Rdctx& T, const std::vector<const char*>& OWN, void (*DIMS)(Rdctx& T, const toml::table& det)) {
    const toml::table& det = section(T, *T.doc, "detector");
    std::vector<const char*> allowed = {"medium", "media"};
    allowed.insert(allowed.end(), OWN.begin(), OWN.end());
    allowed.insert(allowed.end(), {"cells", "cell"});
    only_keys(T, det, "detector", allowed);
    const toml::node* mn = det.get("medium");
    if (mn == nullptr) T.fail(nullptr, "detector.medium", "missing key");
    const int32_t DETMED = medium_of(T, *mn, "detector.medium");
    if (DETMED == 0) T.fail(mn, "detector.medium", "the detector medium must be a medium, not VACUUM");
    T.set(6, DETMED, "detector.medium");

    DIMS(T, det);

    auto cells = cell_media(T, det);
    cell_overrides(T, det, cells);
    for (size_t i = 0; i < cells.size(); ++i) {
        const int32_t r = 2 + static_cast<int32_t>(i);
        const int pos = r <= 41 ? r + 20 : r + 25;
        T.set(pos, cells[i], "detector.cells (region " + std::to_string(r) + ")");
    }
}

std::string words_medium(double v) {
    const int m = static_cast<int>(v);
    if (m > 0 && !RUNOPT.MEDIA.empty())
        return m <= static_cast<int>(RUNOPT.MEDIA.size()) ? upper(RUNOPT.MEDIA[m - 1]) : std::string("?");
    if (m == 0) return "VACUUM";
    return std::string(m >= 1 && m <= NBUILT ? MEDARR[m - 1] : "?");
}

std::string detector_medium_words(const double* P) {
    char b[400];
    std::snprintf(b, sizeof b, "  detector medium: %s (every cell of it counts as detector)\n",
                  words_medium(static_cast<int>(P[6])).c_str());
    return b;
}

} // namespace rdk
