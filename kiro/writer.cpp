// The medium section: label line, header line, element lines, then the value groups five to
// a line and the count records, each with the record format the reader uses.
#include "writer.h"

#include "io/fio.h"

#include <xraylib/xraylib.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include <unistd.h>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace kiro {

namespace {
const char* VALUES = "(1X,1P,E14.5,4E14.5)";
const char* COUNTS = "(1X,14I5)";

// The programs read every number of the file in single precision: a value that is not
// finite there (or would underflow to a denormal) is refused before anything is written.
void check_number(const std::string& medium, const std::string& what, double v) {
    const double a = std::fabs(v);
    if (std::isfinite(v) && a <= double(FLT_MAX) && (a == 0 || a >= double(FLT_MIN))) return;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    throw std::runtime_error("medium " + medium + ": " + what + " would be written as " + buf +
                             ", which the programs cannot read as a finite single-precision number; nothing is written");
}

// A value group. On a negative unit the values are checked instead of written. NAMES, when
// given, are the tables of the group's intervals, two coefficients each (intercept, slope).
void group(int unit, const std::string& medium, const std::string& title, std::vector<double> v,
           const std::vector<const char*>& names = {}) {
    if (unit < 0) {
        for (size_t k = 0; k < v.size(); ++k) {
            std::string what = title + ", value " + std::to_string(k + 1);
            if (!names.empty()) {
                const size_t per = 2 * names.size();
                what = std::string("table ") + names[(k % per) / 2] + ", interval " + std::to_string(k / per + 1) +
                       (k % 2 ? ", slope" : ", intercept");
            }
            check_number(medium, what, v[k]);
        }
        return;
    }
    if (v.empty()) {
        fio::write(unit, VALUES); // an empty group still occupies one line
        return;
    }
    fio::write(unit, VALUES, fio::array(v.data(), int(v.size())));
}
} // namespace

double file_density(double rho) {
    // G11.4 writes four significant digits, in fixed or exponent form
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.3e", rho);
    return std::strtod(buf, nullptr);
}

void check_section(const MediumData& d) { write_section(-1, d); }

void write_section(int unit, const MediumData& d) {
    const Medium& m = d.m;
    const std::string& med = m.name;
    if (unit < 0) {
        check_number(med, "the density", m.rho);
        for (auto& e : m.el) {
            const std::string el = "element Z = " + std::to_string(e.Z);
            check_number(med, el + ": the atomic weight", e.A);
            if (!(e.A < 99999.0)) check_number(med, el + ": the atomic weight (F9.3)", INFINITY);
            check_number(med, el + ": the relative number of atoms PZ", e.atoms);
            check_number(med, el + ": RHOZ", e.atoms * e.A);
        }
    }
    std::string name = m.name;
    name.resize(24, ' ');
    if (unit >= 0) fio::write(unit, "(' MEDIUM=',24A1)", fio::chars(name.data(), 24));
    // The header in the echo layout (read by the fallback layout): NE and the three flags,
    // which the kernel stores only (all 0).
    if (unit >= 0) fio::write(unit, "(5A1,',RHO=',1P,G11.4,',NE=',I2,',COMPOSITION IS :',', MFLAG1=',I1,', MFLAG2=',I1,', MFLAG3=',I1)",
               fio::chars("COMP ", 5), m.rho, int32_t(m.el.size()), int32_t(0), int32_t(0), int32_t(0));
    for (auto& e : m.el) {
        char sym[3] = "  ";
        char* s = AtomicNumberToSymbol(e.Z, nullptr);
        for (int k = 0; k < 2 && s && s[k]; ++k) sym[k] = char(std::toupper((unsigned char)s[k]));
        if (s) xrlFree(s);
        // RHOZ: the element's mass in the medium's formula unit, PZ * A (g/mol)
        if (unit >= 0) fio::write(unit, "(6A1,2A1,',Z=',F3.0,',A=',F9.3,',PZ=',1P,E12.5,',RHOZ=',1P,E12.5)",
                   fio::chars(" ASYM=", 6), fio::chars(sym, 2), double(e.Z), e.A, e.atoms, e.atoms * e.A);
    }
    group(unit, med, "RLC, AE, AP, UE, UP", {d.RLC, m.AE, m.AP, m.UE, m.UP});
    // MSGE, MSEKE, MLEKE, MCMFP, MRANGE are stored only: the interval counts again
    const int32_t mge = d.ge.n, meke = d.eke.n;
    if (unit >= 0) fio::write(unit, COUNTS, mge, mge, meke, meke, meke, meke, meke, int32_t(m.rayleigh ? 1 : 0));
    std::vector<double> dl;
    for (int c = 1; c <= 6; ++c)
        for (int k = 1; k <= 6; ++k) dl.push_back(d.brems.DL[k][c]);
    group(unit, med, "the screening coefficients DL", dl);
    group(unit, med, "DELCM, ALPHI, BPAR, DELPOS", {d.brems.DELCM, d.brems.ALPHI[1], d.brems.BPAR[1], d.brems.DELPOS[1], d.brems.ALPHI[2],
                 d.brems.BPAR[2], d.brems.DELPOS[2]});
    // multiple scattering in radiation lengths: BLCC per X0, XCC per square root of X0
    group(unit, med, "XR0, TEFF0, BLCC, XCC", {d.XR0, d.TEFF0, d.msc.BLCC * d.RLC, d.msc.XCC * std::sqrt(d.RLC)});
    group(unit, med, "the electron locator", {d.eke.A0, d.eke.A1});
    std::vector<double> e;
    for (int j = 1; j <= d.eke.n; ++j)
        for (auto& t : d.etab) e.push_back(t.line[j].Q0), e.push_back(t.line[j].Q1);
    group(unit, med, "", e, {"ESIG", "PSIG", "EDEDX", "PDEDX", "EBR1", "PBR1", "PBR2", "TMXS"});
    group(unit, med, "EBINDA and the photon locator", {d.EBINDA, d.ge.A0, d.ge.A1});
    std::vector<double> g;
    for (int j = 1; j <= d.ge.n; ++j)
        for (int t = 0; t < 3; ++t) g.push_back(d.gtab[t].line[j].Q0), g.push_back(d.gtab[t].line[j].Q1);
    group(unit, med, "", g, {"GMFP", "GBR1", "GBR2"});
    if (m.rayleigh) {
        if (unit >= 0) fio::write(unit, COUNTS, int32_t(d.rco.n));
        group(unit, med, "the Rayleigh locator", {d.rco.A0, d.rco.A1});
        std::vector<double> r;
        for (int L = 1; L <= d.rco.n; ++L) r.push_back(d.rsct[L].Q0), r.push_back(d.rsct[L].Q1);
        group(unit, med, "", r, {"RSCT"});
        std::vector<double> c;
        for (int j = 1; j <= d.ge.n; ++j) c.push_back(d.gtab[3].line[j].Q0), c.push_back(d.gtab[3].line[j].Q1);
        group(unit, med, "", c, {"COHE"});
    }
}

void write_data_file(const std::string& path, const std::string& head, const std::vector<MediumData>& data,
                     int unit) {
    const std::string tmp = path + ".kiro-" + std::to_string(::getpid());
    // written as TMP.partial and given the name TMP when closed and checked
    fio::open(unit, tmp.c_str(), fio::Status::Replace);
    fio::write(unit, "(A)", fio::text(head.data(), int(head.size())));
    for (const auto& d : data) write_section(unit, d);
    fio::close(unit);
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        const std::string why = std::strerror(errno);
        ::unlink(tmp.c_str());
        throw std::runtime_error("cannot give the data file its name " + path + ": " + why);
    }
}

} // namespace kiro
