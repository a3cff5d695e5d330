// Report mode: per medium, photon mass coefficients from XCOM by process, electron
// stopping powers and CSDA range from the electron physics, and the fits of the tables.
#include "report.h"
#include "electron_detail.h"
#include "medfile.h"

#include <xraylib/xraylib.h>

#include <cmath>
#include <vector>

namespace kiro {

namespace {
// Round energies 1, 1.5, 2, 3, 4, 5, 6, 8 per decade from lo to hi (MeV).
std::vector<double> round_energies(double lo, double hi) {
    // Ascending within a decade, with the last step below 10, so running k upward gives a sorted
    // list without duplicates.
    const double steps[8] = {1, 1.5, 2, 3, 4, 5, 6, 8};
    std::vector<double> e;
    // The decades span 1E-4 to 8E5 MeV; energies beyond that are never listed, whatever lo and hi
    // are.
    for (int k = -4; k <= 5; ++k)
        for (double s : steps) {
            const double v = s * std::pow(10.0, k);
            // The slack of 1E-9 keeps an end of the range that pow or the caller's subtraction has
            // shifted by a rounding: lo = 0.01, hi = 20 gives 0.01, 0.015, ... 10, 15, 20. With lo
            // well above hi the list is empty and the tables print only their headings.
            if (v >= lo * (1 - 1e-9) && v <= hi * (1 + 1e-9)) e.push_back(v);
        }
    return e;
}

// Incoherent mass coefficient (cm2/g) of the shape a Compton sampler draws from at E (MeV):
// Klein-Nishina (O. Klein, Y. Nishina, Z. Phys. 52 (1929) 853) over the electrons of the
// medium, times S(x)/Z of the X-ray library (x = sin(theta/2) E/hc, S growing as x^2 below
// its first point, 1E-3 1/Angstrom) when `bound`; Simpson's rule in ln(1 - cos theta).
double sampler_incoherent(const Medium& m, double E, bool bound) {
    constexpr double RE = 2.8179403262e-13, NA = 6.02214076e23; // cm, 1/mol (CODATA 2018)
    double zn = 0, an = 0;
    // Electrons and molar mass per formula unit. Only zn / an is used for the scale, so the atom
    // numbers may be relative: water as 2 H and 1 O gives 10 / 18.015 = 0.555 mol of electrons per
    // gram.
    for (const auto& e : m.el) zn += e.atoms * e.Z, an += e.atoms * e.A;
    const double kappa = E / RM, k2 = E * 1e3 / KEV2ANGST;
    auto f = [&](double u) {
        // t is 1 - cos theta, eps the ratio of scattered to incident photon energy.
        const double t = std::exp(u), c = 1 - t, eps = 1 / (1 + kappa * t);
        double s = 1;
        if (bound) {
            // sin(theta/2) equals sqrt(t/2), hence no angle is needed.
            const double x = std::sqrt(0.5 * t) * k2;
            s = 0;
            // Below the first point S is scaled by (x / 1E-3)^2, which is where the factor 1E6
            // comes from; both branches agree at x = 1E-3.
            for (const auto& e : m.el)
                s += e.atoms * (x >= 1e-3 ? SF_Compt(e.Z, x, nullptr) : SF_Compt(e.Z, 1e-3, nullptr) * 1e6 * x * x);
            s /= zn;
        }
        // The leading t is the Jacobian dt = t du of the logarithmic variable; 1 - c * c is sin^2
        // theta.
        return t * eps * eps * (eps + 1 / eps - (1 - c * c)) * s;
    };
    // Simpson's rule needs n even.
    const int n = 4000;
    // The logarithm excludes t = 0, so the integral starts at 1E-12, leaving out a negligible
    // forward part; ln 2 is backscattering, cos theta = -1.
    const double a = std::log(1e-12), b = std::log(2.0), h = (b - a) / n;
    double sum = f(a) + f(b);
    for (int i = 1; i < n; ++i) sum += (i % 2 ? 4 : 2) * f(a + i * h);
    // The azimuth's 2 pi and the formula's 1/2 combine to pi. Check for small E without binding:
    // the integral tends to 8/3, giving the Thomson cross section, 6.65E-25 cm2 per electron.
    return NA * zn / an * M_PI * RE * RE * sum * h / 3;
}
} // namespace

void print_fit_summary(std::FILE* out, const MediumData& d) {
    std::fprintf(out, "%-24s fits: largest relative error outside edge and threshold intervals\n", d.m.name.c_str());
    auto line = [&](const Table& t) {
        int over = 0, judged = 0;
        // An error of -1 marks the unused slot 0 and the intervals holding an edge or threshold,
        // so these count in neither number: -1, 0.001, 0.004 gives judged 2, over 1.
        for (double e : t.err) over += e > 3e-3, judged += e >= 0;
        // at_x is a logarithm of the energy, kinetic for the electron tables.
        std::fprintf(out, "  %-6s %8.4f%%  at E = %.5g MeV; %3d of %3d intervals above 0.3%%\n", t.name.c_str(),
                     100 * t.max_err, std::exp(t.at_x), over, judged);
    };
    for (auto& t : d.gtab) line(t);
    for (auto& t : d.etab) line(t);
}

void print_radiative_accuracy(std::FILE* out) {
    std::fprintf(out, "RADIATIVE STOPPING POWER OF AN ELEMENT WITHOUT AN ESTAR TABLE\n"
                      "  screened Bethe-Heitler (with the atomic electrons' share) times the ESTAR-to-formula\n"
                      "  ratio interpolated linearly in Z between the nearest tabulated elements (held beyond\n"
                      "  the last). Accuracy, each tabulated element left out in turn and computed from the\n"
                      "  others, against its table from %.4g to %.4g MeV:\n",
                 detail::estar_tmin(), detail::estar_tmax());
    std::fprintf(out, "  %4s %14s %12s %10s   %s\n", "Z", "largest error", "at T/MeV", "rms",
                 "largest error with the ratio of the element one Z away");
    for (const RadiativeCheck& c : radiative_leave_one_out()) {
        std::fprintf(out, "  %4d %13.2f%% %12.4g %9.2f%%", c.Z, 100 * c.max_err, c.at_T, 100 * c.rms);
        // A hold_from of 0 means there is no such neighbour, and the column stays blank.
        if (c.hold_from) std::fprintf(out, "   %.2f%% (Z = %d)", 100 * c.hold_err, c.hold_from);
        std::fprintf(out, "\n");
    }
    std::fprintf(out, "\n");
}

// Needs the finished result of build_medium, since the fit summary at the end reads the fitted
// tables.
void print_report(std::FILE* out, const MediumData& d) {
    const Medium& m = d.m;
    std::fprintf(out, "MEDIUM %s\n", m.name.c_str());
    std::fprintf(out, "  density %.4g g/cm3, radiation length %.5g cm (%.5g g/cm2)\n", m.rho, d.RLC, d.RLC * m.rho);
    std::fprintf(out, "  composition (Z, atoms, mass fraction):");
    for (auto& e : m.el) std::fprintf(out, "  %d %.6g %.6f", e.Z, e.atoms, e.w);
    // The temporary string lives until the end of this call; storing its c_str() in a variable
    // first would leave a dangling pointer.
    std::fprintf(out, "\n  mean excitation energy %s\n",
                 m.I_eV > 0 ? (std::to_string(m.I_eV) + " eV (given)").c_str() : "from the elements (ICRU 37 rule)");
    std::string theory;
    // Each Z brings its own leading blank, which is why the format below has none before %s.
    for (auto& e : m.el)
        if (!has_estar_table(e.Z)) theory += " " + std::to_string(e.Z);
    if (!theory.empty())
        std::fprintf(out, "  radiative stopping power from the scaled formula (no ESTAR table) for Z =%s\n",
                     theory.c_str());
    std::fprintf(out, "  EBINDA %.6g MeV (K edge of Z = %d)\n", d.EBINDA, d.ZK);
    std::fprintf(out, "  Rayleigh table: form factors F(x, Z) of the X-ray library are non-relativistic; the XCOM\n"
                      "  coherent totals behind COHE use relativistic ones (a few per cent apart at high Z).\n");
    std::fprintf(out, "\n  photons, cm2/g (NIST XCOM)\n");
    std::fprintf(out, "  %12s %12s %12s %12s %12s %12s %12s %12s\n", "E/MeV", "coherent", "incoherent", "photo",
                 "pair nuc", "pair el", "total", "no coherent");
    for (double E : round_energies(m.AP, m.UP)) {
        const XcomMixture& x = d.xcom;
        std::fprintf(out, "  %12.4e %12.4e %12.4e %12.4e %12.4e %12.4e %12.4e %12.4e\n", E,
                     x.sigma(Process::Coherent, E), x.sigma(Process::Incoherent, E), x.sigma(Process::Photo, E),
                     x.sigma(Process::PairNuclear, E), x.sigma(Process::PairElectron, E), x.total(E), x.nocoh(E));
    }
    std::fprintf(out, "\n  Compton samplers against the tables' incoherent coefficient (XCOM), cm2/g: the integral of\n"
                      "  the shape each model draws its angles from (slabdet/cyldet --compton free, bound; doppler\n"
                      "  draws its angles as bound does)\n");
    std::fprintf(out, "  %12s %12s %12s %12s %12s %12s\n", "E/MeV", "XCOM", "free", "free/XCOM", "bound",
                 "bound/XCOM");
    for (double E : round_energies(m.AP, m.UP)) {
        // Both integrals are recomputed for each row; their ratios to XCOM show how far a
        // sampler's shape departs from the tabulated coefficient.
        const double x = d.xcom.sigma(Process::Incoherent, E), f = sampler_incoherent(m, E, false),
                     b = sampler_incoherent(m, E, true);
        std::fprintf(out, "  %12.4e %12.4e %12.4e %12.4f %12.4e %12.4f\n", E, x, f, f / x, b, b / x);
    }
    std::fprintf(out, "\n  electrons, unrestricted: stopping powers MeV cm2/g, CSDA range g/cm2\n");
    std::fprintf(out, "  %12s %12s %12s %12s %12s\n", "T/MeV", "collision", "radiative", "total", "CSDA range");
    // UE is a total energy, so the rest energy comes off: 20.511 gives rows up to 20 MeV. The
    // start of 0.01 MeV does not depend on AE.
    for (double T : round_energies(0.01, m.UE - RM)) {
        // Computed directly per g/cm2, not read from the fitted EDEDX table, which is per
        // radiation length.
        const double c = collision_stopping_power(m, T), r = radiative_stopping_power(m, T);
        std::fprintf(out, "  %12.4e %12.4e %12.4e %12.4e %12.4e\n", T, c, r, c + r, csda_range(m, T));
    }
    std::fprintf(out, "\n");
    print_fit_summary(out, d);
    std::fprintf(out, "\n");
}

} // namespace kiro
