"""Analytic checks of geometry and sources through whole runs: the interaction probability of a
pencil beam, the solid angle of an external point source, the coincidence product of a cascade;
the chord lengths of a volume source wait for a volume source."""
import math
import re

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
        # point sources on the axis in front of a lead box and a lead cylinder, 30 keV: a photon that
        # meets the front face deposits energy unless it leaves again, without interacting, through
        # a side face near the rim (for a source on the axis no ray reaches a side face first)
        for k, d in enumerate((2.0, 10.0)):
            N = self.n(20000)
            a = 2.5  # half-width of the box face: five rows and columns of 1 cm
            p = vlib.slab_params(0.03, N, PB, [PB] * 100, [1] * 5, [1] * 5, [0.5] * 4)
            r = vlib.Run(f"point_slabdet_{d:g}", "slabdet", p, ph + ["--seed", str(2101 + k), f"--point-source=0,0,{-d:g}"])
            self.solid.append(("slabdet", f"5 cm x 5 cm face, source {d:g} cm in front", ("box", a, 2.0, d), r))
            runs.append(r)
            R = 3.0
            p = vlib.cyl_params(0.03, N, PB, PB, R - 4 * 0.3, 0.3, [0.25] * 8)
            r = vlib.Run(f"point_cyldet_{d:g}", "cyldet", p, ph + ["--seed", str(2201 + k), f"--point-source=0,0,{-d:g}"])
            self.solid.append(("cyldet", f"disc of radius {R:g} cm, source {d:g} cm in front", ("disc", R, 2.0, d), r))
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
                         "the interaction probability 1 - exp(-mu rho t) of a pencil beam (mu without coherent "
                         "scattering, which the programs leave off); for a point source on the axis of a lead box or "
                         "cylinder at 30 keV (every photon that interacts deposits energy), the integral of "
                         "1 - exp(-mu s) over the solid angle of the front face, s the path of the ray through the "
                         "body, / 4 pi: the face's solid-angle fraction less the photons that cross a corner at the "
                         "rim without interacting; the sum peak of two independent lines, e1 e2",
                         "XCOM by the mixture rule (as in the attenuation section); geometry; the peaks of the lines "
                         "run alone",
                         "4 standard errors (combined where two runs enter; for the point sources the larger of the "
                         "quoted error and the binomial error of the reference), plus the change a 0.5 % larger mu "
                         "makes (the tables' accuracy) where mu enters")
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
        rho, comp = self.media["PB"]
        mu = mixture_mu(comp, 0.03, coherent=False) * rho
        for prog, what, body, r in self.solid:
            if not ok_run(s, r):
                continue
            m, e = vlib.efficiency(r, "total")
            omega = solid_fraction(body)
            ref = interaction_fraction(body, mu)
            sys_ = abs(interaction_fraction(body, 1.005 * mu) - ref)
            # the binomial error of the reference: each history carries the cone's weight f and
            # deposits with probability ref/f (the batch error is 0 when no history missed)
            f = float(re.search(r"SOLID-ANGLE FRACTION\s+(\S+)", r.listing)[1])
            p = min(1.0, ref / f)
            sig = max(e, f * math.sqrt(max(p * (1 - p), 1.0 / r.params[1]) / r.params[1]))
            s.check(f"point source, {prog}, Pb at 30 keV, {what}: total efficiency", vlib.pm(m, e, 5), f"{ref:.5f}",
                    "4σ + 0.5 % of μ", abs(m - ref) <= 4 * sig + sys_,
                    f"solid-angle fraction of the face {omega:.5f}, of the cone {f:.5f}; σ = {sig:.1e}")
        if all(ok_run(s, r) for r in self.casc.values()):
            e1 = vlib.listing_efficiency(self.casc["l1"], " LINE  1     .300000 MEV")
            e2 = vlib.listing_efficiency(self.casc["l2"], " LINE  1     .600000 MEV")
            sm = vlib.listing_efficiency(self.casc["c"], " SUM         .900000 MEV")
            ref = e1[0] * e2[0]
            sig = math.sqrt(sm[1] ** 2 + (e1[1] * e2[0]) ** 2 + (e1[0] * e2[1]) ** 2)
            s.check("cascade 0.3 + 0.6 MeV, 3\" x 3\" NaI, source on the face: sum peak", vlib.pm(*sm),
                    f"{vlib.pm(ref, math.sqrt(sig ** 2 - sm[1] ** 2))} (e1 e2)", "4σ combined", abs(sm[0] - ref) <= 4 * sig)
        s.add("volume source: chord lengths", "—", "—", "—", vlib.SKIPPED,
              "slabdet and cyldet have no volume source; gdmldet's is checked in the physics tests (a uniform "
              "source in a water sphere against its exact escape probability, whose small-attenuation limit is "
              "1 - mu 3R/4, the mean path from a point of the sphere to its surface) and is not yet a run of this report")
        return s


def ok_run(s, r):
    if r.status == 0 and r.results:
        return True
    s.check(r.key, f"run failed (status {r.status})", "", "", False)
    return False


def solid_fraction(body):
    """Solid-angle fraction of the front face seen from the point on its axis at distance d."""
    kind, a, L, d = body
    if kind == "box":
        return 4 * math.asin(a * a / (a * a + d * d)) / (4 * math.pi)
    return (1 - d / math.sqrt(d * d + a * a)) / 2


def interaction_fraction(body, mu, n=400):
    """The integral over the directions into the front face of 1 - exp(-mu s), s the path of the ray
    through the body (to a side face or the back face), over 4 pi: midpoint rule, over the polar
    angle for the disc and over the face (a quarter of it, by symmetry) for the square; with n = 400
    both are within 1E-5 of their converged values."""
    kind, a, L, d = body
    if kind == "disc":
        tmax = math.atan(a / d)
        h = tmax / (20 * n)
        tot = 0.0
        for i in range(20 * n):
            t = (i + 0.5) * h
            r = d * math.tan(t)
            path = min((a - r) / math.sin(t), L / math.cos(t))
            tot += (1 - math.exp(-mu * path)) * math.sin(t) * h
        return tot / 2
    # x = a (1 - w^3), w uniform: the points crowd towards the rim, where the path is short
    pts = []
    for i in range(n):
        w = (i + 0.5) / n
        pts.append((a * (1 - w ** 3), 3 * a * w * w / n))
    tot = 0.0
    for x, hx in pts:
        for y, hy in pts:
            rho = math.sqrt(x * x + y * y + d * d)
            path = min((a - x) * rho / x, (a - y) * rho / y, L * rho / d)
            tot += (1 - math.exp(-mu * path)) * d / rho ** 3 * hx * hy
    return 4 * tot / (4 * math.pi)
