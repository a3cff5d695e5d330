// The medium section: label line, header line, element lines, then the value groups five to
// a line and the count records, each with the record format the reader uses.
#include "writer.h"

#include "io/fio.h"

#include <xraylib/xraylib.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace kiro {

namespace {
const char* VALUES = "(1X,1P,E14.5,4E14.5)";
const char* COUNTS = "(1X,14I5)";

void group(int unit, std::vector<double> v) {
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

void write_section(int unit, const MediumData& d) {
    const Medium& m = d.m;
    std::string name = m.name;
    name.resize(24, ' ');
    fio::write(unit, "(' MEDIUM=',24A1)", fio::chars(name.data(), 24));
    // The header in the echo layout (read by the fallback layout): NE and the three flags,
    // which the kernel stores only (all 0).
    fio::write(unit, "(5A1,',RHO=',1P,G11.4,',NE=',I2,',COMPOSITION IS :',', MFLAG1=',I1,', MFLAG2=',I1,', MFLAG3=',I1)",
               fio::chars("COMP ", 5), m.rho, int32_t(m.el.size()), int32_t(0), int32_t(0), int32_t(0));
    for (auto& e : m.el) {
        char sym[3] = "  ";
        char* s = AtomicNumberToSymbol(e.Z, nullptr);
        for (int k = 0; k < 2 && s && s[k]; ++k) sym[k] = char(std::toupper((unsigned char)s[k]));
        if (s) xrlFree(s);
        // RHOZ: the element's mass in the medium's formula unit, PZ * A (g/mol)
        fio::write(unit, "(6A1,2A1,',Z=',F3.0,',A=',F9.3,',PZ=',1P,E12.5,',RHOZ=',1P,E12.5)",
                   fio::chars(" ASYM=", 6), fio::chars(sym, 2), double(e.Z), e.A, e.atoms, e.atoms * e.A);
    }
    group(unit, {d.RLC, m.AE, m.AP, m.UE, m.UP});
    // MSGE, MSEKE, MLEKE, MCMFP, MRANGE are stored only: the interval counts again
    const int32_t mge = d.ge.n, meke = d.eke.n;
    fio::write(unit, COUNTS, mge, mge, meke, meke, meke, meke, meke, int32_t(m.rayleigh ? 1 : 0));
    std::vector<double> dl;
    for (int c = 1; c <= 6; ++c)
        for (int k = 1; k <= 6; ++k) dl.push_back(d.brems.DL[k][c]);
    group(unit, dl);
    group(unit, {d.brems.DELCM, d.brems.ALPHI[1], d.brems.BPAR[1], d.brems.DELPOS[1], d.brems.ALPHI[2],
                 d.brems.BPAR[2], d.brems.DELPOS[2]});
    // multiple scattering in radiation lengths: BLCC per X0, XCC per square root of X0
    group(unit, {d.XR0, d.TEFF0, d.msc.BLCC * d.RLC, d.msc.XCC * std::sqrt(d.RLC)});
    group(unit, {d.eke.A0, d.eke.A1});
    std::vector<double> e;
    for (int j = 1; j <= d.eke.n; ++j)
        for (auto& t : d.etab) e.push_back(t.line[j].Q0), e.push_back(t.line[j].Q1);
    group(unit, e);
    group(unit, {d.EBINDA, d.ge.A0, d.ge.A1});
    std::vector<double> g;
    for (int j = 1; j <= d.ge.n; ++j)
        for (int t = 0; t < 3; ++t) g.push_back(d.gtab[t].line[j].Q0), g.push_back(d.gtab[t].line[j].Q1);
    group(unit, g);
    if (m.rayleigh) {
        fio::write(unit, COUNTS, int32_t(d.rco.n));
        group(unit, {d.rco.A0, d.rco.A1});
        std::vector<double> r;
        for (int L = 1; L <= d.rco.n; ++L) r.push_back(d.rsct[L].Q0), r.push_back(d.rsct[L].Q1);
        group(unit, r);
        std::vector<double> c;
        for (int j = 1; j <= d.ge.n; ++j) c.push_back(d.gtab[3].line[j].Q0), c.push_back(d.gtab[3].line[j].Q1);
        group(unit, c);
    }
}

} // namespace kiro
