"""Photon attenuation of every medium of the bundled data file against NIST XCOM by the mixture
rule, measured as the uncollided transmission of a thin slab through slabdet.

Set-up (slabdet): layer 1 is the slab (all 25 cells of the medium, 40 cm wide) of thickness
t = 0.1 / (mu rho), mu the XCOM attenuation coefficient with coherent scattering; layers 2 and 3
are vacuum, 500 cm each; in layer 4 one cell 0.02 cm x 0.02 cm x 1 cm on the beam line is the
detector (AIR; H2O when the slab is AIR), the other cells are vacuum. Rayleigh scattering is on in
the slab. A photon scattered in the slab, even by 1E-5 rad, misses the detector cell, so the
photons that enter it with the full energy (the crossing spectrum's top bin, which holds E in its
middle) are the uncollided ones: their number per incident photon is T = exp(-mu' rho t) with the
program's mu'. The ratio mu'/mu = -ln(T)/0.1. Electron transport plays no part (classic step, for
speed).
"""
import math
import os

import vlib

ENERGIES = [0.01, 0.02, 0.03, 0.05, 0.1, 0.2, 0.5, 1.0, 2.0, 5.0, 10.0, 20.0]
MUT = 0.1  # mu rho t of each slab
SYS = 0.005  # accuracy of the data file's photon tables against XCOM (README: 0.5 % away from edges)


def histories(scale, E):
    """Histories of one point: low energies cost little, so they get more."""
    base = 120000 if E <= 0.5 else (60000 if E <= 2.0 else 30000)
    return max(1000, int(base * scale))


def parse_report(path):
    """Media of `kiro --report`: name -> (density, [(Z, mass fraction)])."""
    media, name = {}, None
    for line in open(path):
        if line.startswith("MEDIUM "):
            name = line.split()[1]
        elif name and line.strip().startswith("density") and "g/cm3" in line:
            media[name] = [float(line.split()[1]), []]
        elif name and "composition (Z, atoms, mass fraction):" in line:
            t = line.split(":", 1)[1].split()
            media[name][1] = [(int(t[i]), float(t[i + 2])) for i in range(0, len(t), 3)]
    return media


class Xcom:
    """An XCOM element file (data/xcom/MDATX3.zzz; layout in data/xcom/README.md), cm2/g, log-log
    interpolation within an edge-free segment."""
    NA = 6.02214076e23

    def __init__(self, Z):
        with open(os.path.join(vlib.ROOT, "data", "xcom", f"MDATX3.{Z:03d}")) as f:
            tok = f.read().split()
        self.Z, self.A = int(tok[0]), float(tok[1])
        nedge, n = int(tok[2]), int(tok[3])
        i = 4
        self.edges = [int(x) for x in tok[i:i + nedge]]
        i += 3 * nedge
        self.e = [float(x) / 1e6 for x in tok[i:i + n]]
        i += n
        arr = []
        for _ in range(5):
            arr.append([float(x) * 1e-24 * self.NA / self.A for x in tok[i:i + n]])
            i += n
        self.coh, self.incoh, self.photo, self.pn, self.pe = arr

    def total(self, E, coherent=True):
        """Total attenuation coefficient at E (MeV), cm2/g, with or without coherent scattering."""
        e = self.e
        # the interval [e[k], e[k+1]] holding E (an edge is listed twice, 0.1 eV apart, so no
        # interval of positive width holding a grid energy crosses one)
        k = max(j for j in range(len(e) - 1) if e[j] <= E)
        parts = (self.coh, self.incoh, self.photo, self.pn, self.pe) if coherent else \
            (self.incoh, self.photo, self.pn, self.pe)
        if e[k] == E:
            return sum(a[k] for a in parts)
        s = 0.0
        for a in parts:
            if a[k] > 0 and a[k + 1] > 0:
                f = math.log(E / e[k]) / math.log(e[k + 1] / e[k])
                s += math.exp(math.log(a[k]) + f * math.log(a[k + 1] / a[k]))
            elif a[k + 1] > 0:
                s += a[k + 1] * (E - e[k]) / (e[k + 1] - e[k])
        return s


def mixture_mu(comp, E, coherent=True, cache={}):
    """The mixture rule: mu/rho = sum of w_i (mu/rho)_i."""
    s = 0.0
    for Z, w in comp:
        if Z not in cache:
            cache[Z] = Xcom(Z)
        s += w * cache[Z].total(E, coherent)
    return s


class Attenuation:
    key = "attenuation"
    title = "Photon attenuation of every bundled medium"

    def __init__(self, ctx):
        self.ctx = ctx
        self.media = parse_report(ctx.kiro_report)
        self.points = []

    def plan(self):
        runs = []
        seed = 1000
        for name, (rho, comp) in self.media.items():
            det = "H2O" if name == "AIR" else "AIR"
            for E in ENERGIES:
                mu = mixture_mu(comp, E)
                t = MUT / (mu * rho)
                cells = [0] * 100
                for r in range(2, 27):
                    cells[r - 2] = 1
                cells[89 - 2] = 2
                N = histories(self.ctx.scale, E)
                p = vlib.slab_params(E, N, 2, cells, [20, 20, 0.02, 20, 20], [20, 20, 0.02, 20, 20],
                                     [t, 500, 500, 1], deltae=E / 100.5)
                seed += 1
                opts = ["--media", f"{name},{det}", f"--rayleigh={name}", "--electron-step", "classic",
                        "--generator", "philox", "--seed", str(seed)]
                r = vlib.Run(f"atten_{name}_{E:g}", "slabdet", p, opts)
                self.points.append((name, E, mu, r))
                runs.append(r)
        return runs

    def evaluate(self):
        s = vlib.Section(self.key, self.title,
                         "mass attenuation coefficient with coherent scattering, mu/rho = sum of w_i (mu/rho)_i over "
                         "the elements (the mixture rule), at the XCOM grid energies 10 keV to 20 MeV",
                         "NIST XCOM element files (data/xcom, M. J. Berger and J. H. Hubbell, NBSIR 87-3597, XCOM "
                         "v3.1), mass fractions as `kiro --report` lists them for data/media.txt",
                         f"|mu'/mu - 1| within 4 standard errors + {100 * SYS:g} % (the data file's fit accuracy "
                         "against XCOM away from absorption edges)")
        s.body.append(
            "Each point is a slabdet run: a slab of the medium, mu rho t = 0.1 thick, with Rayleigh scattering on, "
            "and 1000 cm behind it a detector cell 0.02 cm wide on the beam line; the photons that enter the "
            "detector cell at the full energy crossed the slab without interacting, T = exp(-mu' rho t). "
            "mu'/mu = -ln(T)/0.1; its error is that of T over T, divided by 0.1 (T's error from the 50 batches).\n")
        rows, dat = [], {}
        worst = (0, None)
        for name, E, mu, r in self.points:
            if r.status != 0 or not r.results:
                s.check(f"{name} {E:g} MeV", f"run failed (status {r.status})", "", "", False)
                continue
            cs = r.results["crossing_spectra"]
            ed = cs["edges_mev"]
            w = ed[-1] - ed[-2]
            T, eT = cs["photons"]["values"][-1] * w, cs["photons"]["errors"][-1] * w
            ratio = -math.log(T) / MUT if T > 0 else float("inf")
            err = eT / T / MUT if T > 0 else float("inf")
            dev = abs(ratio - 1)
            ok = dev <= 4 * err + SYS
            n = dev / err if err > 0 else float("inf")
            if n > worst[0]:
                worst = (n, f"{name} {E:g} MeV")
            s.check(f"{name} {E:g} MeV", f"{ratio:.4f} ± {err:.4f}", "1", f"4σ + {100 * SYS:g} %", ok,
                    f"mu/rho = {mu:.5g} cm2/g")
            dat.setdefault(name, []).append((E, ratio, err))
        for name, pts in dat.items():
            with open(os.path.join(self.ctx.plots, f"atten_{name}.dat"), "w") as f:
                for E, ratio, err in pts:
                    f.write(f"{E:g} {ratio:.6f} {err:.6f}\n")
        self.plot(s, dat)
        if worst[1]:
            s.body.append(f"Largest deviation in standard errors: {worst[0]:.2f} ({worst[1]}).\n")
        return s

    def plot(self, s, dat):
        names = list(dat)
        for part, chunk in (("a", names[:8]), ("b", names[8:])):
            if not chunk:
                continue
            png = f"attenuation_{part}.png"
            g = vlib.png_head(png, f"Uncollided transmission: mu'/mu(XCOM), media {', '.join(chunk)}",
                              "photon energy (MeV)", "mu' / mu", logx=True)
            g += "set yrange [0.9:1.1]\nset xrange [0.007:30]\n"
            plots = []
            for i, n in enumerate(chunk):
                off = 1 + 0.03 * (i - len(chunk) / 2)  # spread the points of the media apart in energy
                plots.append(f"'atten_{n}.dat' using ($1*{off:.3f}):2:3 with yerrorbars pt 7 ps 0.6 title '{n}'")
            g += "plot 1 with lines lc rgb 'black' notitle, " + ", ".join(plots) + "\n"
            if vlib.gnuplot(g, self.ctx.plots):
                s.plots.append((png, f"mu'/mu against energy, media {', '.join(chunk)} (points shifted apart by a "
                                     "few per cent in energy to be told apart)"))
