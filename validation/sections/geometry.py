"""Analytic checks of geometry and sources through whole runs: the interaction probability of a
pencil beam, the solid angle of an external point source, the coincidence product of a cascade;
the chord lengths of a volume source wait for a volume source."""
import math

import vlib
from attenuation import mixture_mu, parse_report

NAI, GE, PB = 1, 3, 8  # built-in medium indices


class Geometry:
    key = "geometry"
    title = "Analytic geometry checks"

    def __init__(self, ctx):
        self.ctx = ctx
        self.media = parse_report(ctx.kiro_report)
        self.pencil, self.solid, self.casc = [], [], {}

    def n(self, base):
        return max(500, int(base * self.ctx.scale))

    def plan(self):
        runs = []
        ph = ["--generator", "philox"]
        # pencil beams along the axis of long detectors (10 cm wide cells or ring: the beam stays inside)
        for k, (prog, med, name, E, t) in enumerate((("slabdet", NAI, "NAI", 0.662, 5.0), ("slabdet", GE, "GE", 1.25, 4.0),
                                                     ("cyldet", NAI, "NAI", 0.662, 5.0), ("cyldet", GE, "GE", 1.25, 4.0))):
            N = self.n(20000)
            if prog == "slabdet":
                p = vlib.slab_params(E, N, med, [med] * 100, [10] * 5, [10] * 5, [t / 4] * 4)
            else:
                p = vlib.cyl_params(E, N, med, med, 10.0, 1.0, [t / 8] * 8)
            r = vlib.Run(f"pencil_{prog}_{name}", prog, p, ph + ["--seed", str(2001 + k)])
            self.pencil.append((prog, name, E, t, r))
            runs.append(r)
        # point sources on the axis in front of a lead box and a lead cylinder, 30 keV: every photon
        # that meets the front face is absorbed near it, so the total efficiency is the solid-angle
        # fraction of the face (for a source on the axis no ray reaches a side face)
        for k, d in enumerate((2.0, 10.0)):
            N = self.n(20000)
            a = 2.5  # half-width of the box face: five rows and columns of 1 cm
            p = vlib.slab_params(0.03, N, PB, [PB] * 100, [1] * 5, [1] * 5, [0.5] * 4)
            omega = 4 * math.asin(a * a / math.sqrt((a * a + d * d) * (a * a + d * d))) / (4 * math.pi)
            r = vlib.Run(f"point_slabdet_{d:g}", "slabdet", p, ph + ["--seed", str(2101 + k), f"--point-source=0,0,{-d:g}"])
            self.solid.append(("slabdet", f"5 cm x 5 cm face, source {d:g} cm in front", omega, r))
            runs.append(r)
            R = 3.0
            p = vlib.cyl_params(0.03, N, PB, PB, R - 4 * 0.3, 0.3, [0.25] * 8)
            omega = (1 - d / math.sqrt(d * d + R * R)) / 2
            r = vlib.Run(f"point_cyldet_{d:g}", "cyldet", p, ph + ["--seed", str(2201 + k), f"--point-source=0,0,{-d:g}"])
            self.solid.append(("cyldet", f"disc of radius {R:g} cm, source {d:g} cm in front", omega, r))
            runs.append(r)
        # cascade: 0.3 and 0.6 MeV from the centre of the face of a 3" x 3" NaI crystal
        N = self.n(20000)
        p = vlib.cyl_params(0.3, N, NAI, NAI, 3.81 - 4 * 0.381, 0.381, [7.62 / 8] * 8)
        src = ["--point-source=0,0,0"]
        for k, (tag, lines) in enumerate((("l1", ["--source-lines", "0.3"]), ("l2", ["--source-lines", "0.6"]),
                                          ("c", ["--source-lines", "0.3,0.6", "--cascade"]))):
            r = vlib.Run(f"cascade_{tag}", "cyldet", p, ph + ["--seed", str(2301 + k)] + lines + src)
            self.casc[tag] = r
            runs.append(r)
        return runs

    def evaluate(self):
        s = vlib.Section(self.key, self.title,
                         "closed forms: the interaction probability 1 - exp(-mu rho t) of a pencil beam (mu without "
                         "coherent scattering, which the programs leave off); the solid-angle fraction of a face seen "
                         "from a point on its axis, 4 arcsin(a^2/(a^2 + d^2))/(4 pi) for a square of half-width a and "
                         "(1 - d/sqrt(d^2 + R^2))/2 for a disc; the sum peak of two independent lines, e1 e2",
                         "XCOM by the mixture rule (as in the attenuation section); geometry; the peaks of the lines "
                         "run alone",
                         "4 standard errors (combined where two runs enter), plus 0.5 % of mu t in the pencil beams "
                         "(the tables' accuracy)")
        for prog, name, E, t, r in self.pencil:
            if not ok_run(s, r):
                continue
            m, e = vlib.efficiency(r, "total")
            rho, comp = self.media[name]
            mut = mixture_mu(comp, E, coherent=False) * rho * t
            ref = 1 - math.exp(-mut)
            sig = math.sqrt(ref * (1 - ref) / r.params[1])
            s.check(f"pencil beam, {prog}, {name} {t:g} cm, {E:g} MeV: total efficiency", vlib.pm(m, e),
                    f"{ref:.4f}", "4σ + 0.5 % of μt", abs(m - ref) <= 4 * sig + 0.005 * mut * (1 - ref))
        for prog, what, omega, r in self.solid:
            if not ok_run(s, r):
                continue
            m, e = vlib.efficiency(r, "total")
            # + 1E-6 relative: the weight is held in single precision
            s.check(f"point source, {prog}, Pb at 30 keV, {what}: total efficiency", vlib.pm(m, e, 5), f"{omega:.5f}",
                    "4σ + 1E-6 relative", abs(m - omega) <= 4 * e + 1e-6 * omega,
                    "every ray of the cone meets the disc: the cone's weight alone" if e == 0 else "")
        if all(ok_run(s, r) for r in self.casc.values()):
            e1 = vlib.listing_efficiency(self.casc["l1"], " LINE  1     .300000 MEV")
            e2 = vlib.listing_efficiency(self.casc["l2"], " LINE  1     .600000 MEV")
            sm = vlib.listing_efficiency(self.casc["c"], " SUM         .900000 MEV")
            ref = e1[0] * e2[0]
            sig = math.sqrt(sm[1] ** 2 + (e1[1] * e2[0]) ** 2 + (e1[0] * e2[1]) ** 2)
            s.check("cascade 0.3 + 0.6 MeV, 3\" x 3\" NaI, source on the face: sum peak", vlib.pm(*sm),
                    f"{vlib.pm(ref, math.sqrt(sig ** 2 - sm[1] ** 2))} (e1 e2)", "4σ combined", abs(sm[0] - ref) <= 4 * sig)
        s.add("volume source: chord lengths", "—", "—", "—", vlib.SKIPPED,
              "the programs have no volume source yet; this check is added with it")
        return s


def ok_run(s, r):
    if r.status == 0 and r.results:
        return True
    s.check(r.key, f"run failed (status {r.status})", "", "", False)
    return False
