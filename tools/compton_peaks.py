#!/usr/bin/env python3
"""Photopeak and total efficiencies of three cyldet detectors under the Compton models.

Runs cyldet on pencil beams along the axis of three cylinders (no resolution broadening):
Cu 5 x 5 cm at 0.662 MeV, Si 7.62 x 7.62 cm at 0.662 MeV, Cu 5 x 5 cm at 1.332 MeV (diameter x
length), each model with several Philox seeds in parallel processes, and combines the seeds
(equal histories: the mean, its error from the runs' batch errors).

Usage: tools/compton_peaks.py BUILD_DIR [--histories N] [--seeds S] [--procs P] [--jobs J]
                              [--models free,bound,doppler] [--cases cu662,si662,cu1332]
Prints one line per case and model, then the differences to the first model.
"""
import argparse
import concurrent.futures as cf
import math
import os
import re
import subprocess
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# name: (EI MeV, medium index, radius cm, length cm)
CASES = {
    "cu662": (0.662, 9, 2.5, 5.0),
    "si662": (0.662, 2, 3.81, 7.62),
    "cu1332": (1.332, 9, 2.5, 5.0),
}


def parameters(ei, med, radius, length, ncase):
    """The 65 numbers of vaskcylind.dat: five rings of equal width, eight equal slabs."""
    v = [ei, ncase, 0.002, 1.4, 1, med, 0.0, 0]
    v += [radius / 5] * 5
    v += [length / 8] * 8
    v += [med] * 40
    v += [0.0, 0.0, 0.0, 2]
    return "\n".join(str(x) for x in v) + "\n"


def run(build, case, model, seed, ncase, jobs):
    ei, med, radius, length = CASES[case]
    with tempfile.TemporaryDirectory() as d:
        with open(os.path.join(d, "vaskcylind.dat"), "w") as f:
            f.write(parameters(ei, med, radius, length, ncase))
        os.symlink(os.path.join(ROOT, "data", "vaskjob.xse"), os.path.join(d, "vaskjob.xse"))
        subprocess.run([os.path.join(build, "cylinder", "cyldet"), "--generator", "philox", "--seed", str(seed),
                        "--compton", model, "--jobs", str(jobs)], cwd=d, check=True, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        text = open(os.path.join(d, "vaskjob.out")).read()
    peak = re.search(r"Peak efficiency =\s*(\S+)\s*\+-\s*(\S+)", text)
    total = re.search(r"Total efficiency =\s*(\S+)\s*\+-\s*(\S+)", text)
    return case, model, float(peak[1]), float(peak[2]), float(total[1]), float(total[2])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--histories", type=int, default=500000, help="histories per run (default 500000)")
    ap.add_argument("--seeds", type=int, default=4, help="runs per case and model (default 4)")
    ap.add_argument("--procs", type=int, default=12, help="runs at the same time (default 12)")
    ap.add_argument("--jobs", type=int, default=1, help="worker processes of each run (default 1)")
    ap.add_argument("--models", default="free,bound")
    ap.add_argument("--cases", default="cu662,si662,cu1332")
    a = ap.parse_args()
    build = os.path.abspath(a.build)
    models, cases = a.models.split(","), a.cases.split(",")
    jobs = [(c, m, 1000 + s) for c in cases for m in models for s in range(a.seeds)]
    res = {}
    with cf.ThreadPoolExecutor(a.procs) as ex:
        for r in ex.map(lambda j: run(build, j[0], j[1], j[2], a.histories, a.jobs), jobs):
            res.setdefault((r[0], r[1]), []).append(r[2:])
    n = a.seeds
    comb = {}
    print(f"{n} runs x {a.histories} histories per line (Philox, seeds 1000..{999 + n})")
    print(f"{'case':8} {'model':8} {'peak %':>9} {'+-':>7} {'total %':>9} {'+-':>7}")
    for c in cases:
        for m in models:
            rows = res[(c, m)]
            p = sum(r[0] for r in rows) / n
            pe = math.sqrt(sum(r[1] ** 2 for r in rows)) / n
            t = sum(r[2] for r in rows) / n
            te = math.sqrt(sum(r[3] ** 2 for r in rows)) / n
            comb[(c, m)] = (p, pe, t, te)
            print(f"{c:8} {m:8} {p:9.4f} {pe:7.4f} {t:9.4f} {te:7.4f}")
    print("differences to", models[0], "(percentage points; sigma of the difference of independent runs)")
    for c in cases:
        p0, pe0, t0, te0 = comb[(c, models[0])]
        for m in models[1:]:
            p, pe, t, te = comb[(c, m)]
            dp, dpe = p - p0, math.hypot(pe, pe0)
            dt, dte = t - t0, math.hypot(te, te0)
            print(f"{c:8} {m:8} peak {dp:+.4f} +- {dpe:.4f} ({dp / dpe:+.1f} sigma)"
                  f"   total {dt:+.4f} +- {dte:.4f} ({dt / dte:+.1f} sigma)")


if __name__ == "__main__":
    main()
