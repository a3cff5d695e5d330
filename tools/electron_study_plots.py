#!/usr/bin/env python3
"""Plots of the electron step-size study (tools/electron_study.sh) with gnuplot, from its
results file, as PNG files in OUT (default: plots/ beside the results file):

    electron_study_plots.py RESULTS [OUT]

- step_backscatter.png, step_transmission.png, step_deposit.png: 1 MeV electrons on 0.2 cm of
  silicon, the quantity against the largest step (cm, logarithmic; "none" is the data file's
  TMXS alone) for each variant (classic, hinge without and with the spin factor, mixed), each
  value with its standard error as an error bar, and the value at the variant's shortest step
  as a band of +-2 % in the variant's colour: a converged step stays inside its band.
- thick_<MEDIUM>.png: backscatter from 1 cm of the medium against the kinetic energy (MeV,
  logarithmic), one line for each step (at its default limits; for the hinge with the spin
  factor also at a largest step of r0/32). Where a case ran more than once (the runs with the
  depth-dose curve), the run of most histories is drawn.

A variant or medium without runs is left out. Needs gnuplot (the pngcairo terminal, else png).
"""
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from electron_study_tables import parse  # noqa: E402

COLOURS = {"classic": "#b02020", "hinge, Rutherford": "#888888", "hinge, Mott": "#1f5fa8",
           "hinge, Mott, r0/32": "#6fa8dc", "mixed": "#2a8a3a"}
VARS = ("classic", "hinge, Rutherford", "hinge, Mott", "mixed")
QUANTITIES = (("backscatter", "back", "backscattered electrons per incident electron"),
              ("transmission", "trans", "transmitted electrons per incident electron"),
              ("deposit", "dep", "mean energy deposited (MeV)"))
MEDIUM_NAMES = {"AL": "aluminium", "CU": "copper", "PB": "lead", "GRAPHITE": "graphite", "SI": "silicon"}


def terminal():
    out = subprocess.run(["gnuplot", "-e", "set terminal"], capture_output=True, text=True)
    text = out.stdout + out.stderr
    return "pngcairo size 900,650 font 'sans,11'" if "pngcairo" in text else "png size 900,650"


def q(s):
    """A gnuplot string in single quotes."""
    return "'" + s.replace("'", "''") + "'"


def draw(script, data, plots):
    """Runs gnuplot on the settings SCRIPT, the inline data blocks DATA ($d1, $d2, ...) and the
    plot clauses PLOTS."""
    script = script + [f"$d{i} << EOD\n{d}EOD" for i, d in enumerate(data, 1)]
    script.append("plot " + ", \\\n     ".join(plots))
    subprocess.run(["gnuplot"], input="\n".join(script) + "\n", text=True, check=True)


def step_plots(runs, out, term):
    slab = [r for r in runs if r["med"] == "SI" and r["thick"] == 0.2 and r["lay"] == 1 and r["estep"] == 0
            and r["var"] in VARS and "dd" not in r and r.get("hard", 2.0) == 2.0]
    if not slab:
        return []
    given = sorted({r["smax"] for r in slab if r["smax"] > 0})
    # "none" (no step limit of its own) is drawn a factor 2 beyond the largest limit given.
    xnone = 2 * given[-1] if given else 1.0
    made = []
    for name, key, label in QUANTITIES:
        plots, data, lines = [], [], []  # the bands first, then the points over every band
        logy = key == "trans"
        for var in VARS:
            rows = sorted((r for r in slab if r["var"] == var), key=lambda r: r["smax"] if r["smax"] > 0 else xnone)
            rows = [r for r in rows if not (logy and r[key][0] <= 0)]
            if not rows:
                continue
            ref = rows[0]  # the shortest step
            x0, x1 = min(given + [xnone]) / 1.5, xnone * 1.5
            lo, hi = ref[key][0] * 0.98, ref[key][0] * 1.02
            band = f"{x0} {lo} {hi}\n{x1} {lo} {hi}\n"
            pts = "".join(f"{r['smax'] if r['smax'] > 0 else xnone} {r[key][0]} {r[key][1]}\n" for r in rows)
            step = ref["smax"] if ref["smax"] > 0 else "none"
            data.append(band)
            plots.append(f"$d{len(data)} using 1:2:3 with filledcurves fc rgb {q(COLOURS[var])} fs transparent "
                         f"solid 0.12 noborder title {q(f'{var}: shortest step ({step} cm) ±2 %')}")
            data.append(pts)
            lines.append(f"$d{len(data)} using 1:2:3 with yerrorlines lc rgb {q(COLOURS[var])} pt 7 ps 0.8 "
                         f"lw 1.5 title {q(var)}")
        if not plots:
            continue
        plots += lines
        png = os.path.join(out, f"step_{name}.png")
        tics = ", ".join(f"'{x:g}' {x}" for x in given) + f", 'none' {xnone}"
        script = [f"set terminal {term}", f"set output {q(png)}",
                  f"set title {q(f'1 MeV electrons on 0.2 cm of silicon: {name} against the largest step')}",
                  "set xlabel 'largest step (cm)'", f"set ylabel {q(label)}", "set logscale x",
                  f"set xrange [{min(given + [xnone]) / 1.5}:{xnone * 1.5}]", f"set xtics ({tics}) rotate by -30",
                  "set grid", "set key below horizontal maxcols 2 Left reverse samplen 2 font ',9'",
                  "set bars small"]
        if logy:
            script += ["set logscale y", "set format y '%g'"]
        draw(script, data, plots)
        made.append(png)
    return made


def thick_plots(runs, out, term):
    thick = [r for r in runs if r["thick"] == 1.0 and r["lay"] == 1 and r["estep"] == 0 and r["med"] != "SI"
             and r.get("hard", 2.0) == 2.0]
    series = {}
    for r in thick:
        if r["var"] not in VARS:
            continue
        var = r["var"]
        if r["smax"] > 0:
            if var != "hinge, Mott":
                continue
            var = "hinge, Mott, r0/32"
        k = (r["med"], var, r["T"])
        if k not in series or r["N"] > series[k]["N"]:
            series[k] = r
    made = []
    for med in sorted({k[0] for k in series}):
        data, plots = [], []
        for var in ("classic", "hinge, Rutherford", "hinge, Mott", "hinge, Mott, r0/32", "mixed"):
            rows = sorted((r for k, r in series.items() if k[0] == med and k[1] == var), key=lambda r: r["T"])
            if not rows:
                continue
            data.append("".join(f"{r['T']} {r['back'][0]} {r['back'][1]}\n" for r in rows))
            plots.append(f"$d{len(data)} using 1:2:3 with yerrorlines lc rgb {q(COLOURS[var])} pt 7 ps 0.8 lw 1.5 "
                         f"title {q(var)}")
        png = os.path.join(out, f"thick_{med}.png")
        Ts = sorted({k[2] for k in series if k[0] == med})
        tics = ", ".join(f"'{t:g}' {t}" for t in Ts)
        title = f"backscatter from thick {MEDIUM_NAMES.get(med, med)} (1 cm), electrons at normal incidence"
        script = [f"set terminal {term}", f"set output {q(png)}", f"set title {q(title)}",
                  "set xlabel 'kinetic energy (MeV)'", "set ylabel 'backscattered electrons per incident electron'",
                  "set logscale x", f"set xrange [{Ts[0] / 1.3}:{Ts[-1] * 1.3}]", f"set xtics ({tics})",
                  "set grid", "set key top right samplen 2", "set bars small"]
        draw(script, data, plots)
        made.append(png)
    return made


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: electron_study_plots.py RESULTS [OUT]")
    if not shutil.which("gnuplot"):
        sys.exit("electron_study_plots.py: gnuplot is not installed (make deps installs it)")
    res = sys.argv[1]
    out = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(os.path.abspath(res)), "plots")
    os.makedirs(out, exist_ok=True)
    runs = parse(res)
    term = terminal()
    made = step_plots(runs, out, term) + thick_plots(runs, out, term)
    for m in made:
        print(m)
    if not made:
        sys.exit(f"electron_study_plots.py: no runs of the study in {res}")


if __name__ == "__main__":
    main()
