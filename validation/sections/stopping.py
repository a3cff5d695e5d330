"""Collision stopping powers and CSDA ranges of the data-preparation program (`kiro --report`,
the values behind the bundled data file) against ESTAR, for the media ESTAR's bundled tables hold
(liquid water, silicon, lead)."""
import csv
import os

import vlib

ESTAR = {"H2O": "estar_water_liquid.csv", "SI": "estar_Si.csv", "PB": "estar_Pb.csv"}
# Collision stopping power: the ICRU 37 formula with the fitted density effect, whose residue
# against ESTAR's delta (up to 0.10 in water) moves S by about 0.5 %. CSDA range: the same, and
# at the lowest energies the part of the integral below the formula's validity (1.1 % in lead at
# 12.5 keV, tests/physics/test_estar.cpp).
BOUND_S = 0.01
BOUND_R = 0.011


def kiro_electrons(path):
    """name -> {T: (collision, range)} from the electron tables of `kiro --report`."""
    out, name, inside = {}, None, False
    for line in open(path):
        if line.startswith("MEDIUM "):
            name, inside = line.split()[1], False
            out[name] = {}
        elif "T/MeV    collision" in line:
            inside = True
        elif inside:
            t = line.split()
            if len(t) != 5:
                inside = False
                continue
            out[name][float(t[0])] = (float(t[1]), float(t[4]))
    return out


def estar(name):
    rows = {}
    with open(os.path.join(vlib.ROOT, "data", "estar", ESTAR[name])) as f:
        for r in csv.reader(line for line in f if not line.startswith("#")):
            if r and r[0][0].isdigit():
                rows[float(r[0])] = (float(r[1]), float(r[4]))
    return rows


class Stopping:
    key = "stopping"
    title = "Collision stopping powers and CSDA ranges"

    def __init__(self, ctx):
        self.ctx = ctx

    def plan(self):
        return []

    def evaluate(self):
        s = vlib.Section(self.key, self.title,
                         "electron collision stopping power and CSDA range (unrestricted), at every energy both "
                         "tables hold (15 keV to 20 MeV)",
                         "NIST ESTAR (M. J. Berger, J. S. Coursey, M. A. Zucker, J. Chang, NIST SRD 124; ICRU Report "
                         "37), data/estar (provenance in data/estar/README.md); the program's values from `kiro "
                         "--report data/media.txt`",
                         f"collision within {100 * BOUND_S:g} % (the residue of the fitted density effect against "
                         f"ESTAR's is about 0.5 %); range within {100 * BOUND_R:g} % (the part of the integral at the "
                         "lowest energies, below the formula's validity)")
        s.body.append("ESTAR has tables here for liquid water, silicon and lead only; the other media have no "
                      "ESTAR reference in the project.\n")
        kiro = kiro_electrons(self.ctx.kiro_report)
        for name in ESTAR:
            ref = estar(name)
            common = sorted(T for T in kiro.get(name, {}) if any(abs(T - e) < 1e-9 * T for e in ref))
            if not common:
                s.check(f"{name}", "no common energies", "", "", False)
                continue
            worst_s = worst_r = (0.0, 0.0)
            dat = []
            for T in common:
                e = min(ref, key=lambda x: abs(x - T))
                ds = kiro[name][T][0] / ref[e][0] - 1
                dr = kiro[name][T][1] / ref[e][1] - 1
                dat.append((T, 1 + ds, 1 + dr))
                ok_s = abs(ds) <= BOUND_S
                ok_r = abs(dr) <= BOUND_R
                if abs(ds) > abs(worst_s[0]):
                    worst_s = (ds, T)
                if abs(dr) > abs(worst_r[0]):
                    worst_r = (dr, T)
                if not ok_s:
                    s.check(f"{name} collision, {T:g} MeV", f"{kiro[name][T][0]:.4g}", f"{ref[e][0]:.4g}",
                            f"{100 * BOUND_S:g} %", False)
                if not ok_r:
                    s.check(f"{name} CSDA range, {T:g} MeV", f"{kiro[name][T][1]:.4g}", f"{ref[e][1]:.4g}",
                            f"{100 * BOUND_R:g} %", False)
            s.check(f"{name} collision stopping power, {len(common)} energies", f"largest {100 * worst_s[0]:+.2f} % "
                    f"at {worst_s[1]:g} MeV", "ESTAR", f"{100 * BOUND_S:g} %",
                    all(abs(d[1] - 1) <= BOUND_S for d in dat))
            s.check(f"{name} CSDA range, {len(common)} energies", f"largest {100 * worst_r[0]:+.2f} % at "
                    f"{worst_r[1]:g} MeV", "ESTAR", f"{100 * BOUND_R:g} %",
                    all(abs(d[2] - 1) <= BOUND_R for d in dat))
            with open(os.path.join(self.ctx.plots, f"estar_{name}.dat"), "w") as f:
                for T, a, b in dat:
                    f.write(f"{T:g} {a:.6f} {b:.6f}\n")
        png = "stopping.png"
        g = vlib.png_head(png, "kiro against ESTAR", "kinetic energy (MeV)", "ratio", logx=True)
        g += "set yrange [0.985:1.015]\n"
        g += "plot 1 with lines lc rgb 'black' notitle, " + ", ".join(
            f"'estar_{n}.dat' using 1:2 with linespoints pt 7 ps 0.6 title '{n} collision', "
            f"'estar_{n}.dat' using 1:3 with linespoints pt 6 ps 0.6 dt 2 title '{n} CSDA range'" for n in ESTAR) + "\n"
        if vlib.gnuplot(g, self.ctx.plots):
            s.plots.append((png, "collision stopping power and CSDA range over ESTAR's"))
        return s
