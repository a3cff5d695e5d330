"""Shared pieces of the validation report (validation/validate.py): verdicts and sections, the
runs of slabdet and cyldet in scratch folders, what a run's outputs say, statistics, plots.

Everything that goes into report.md is a function of the inputs, the seeds and the programs'
outputs only (no time, no host name), so that a rerun with the same scale writes the same bytes.
"""
import concurrent.futures as cf
import hashlib
import json
import math
import os
import re
import shutil
import subprocess
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, "data", "vaskjob.xse")

PASS, FAIL, SKIPPED, INFO = "PASS", "FAIL", "SKIPPED", "INFO"
ORDER = {FAIL: 0, SKIPPED: 1, INFO: 2, PASS: 3}


class Verdict:
    """One checked quantity: what, the measured value, the reference value, the bound, the verdict."""

    def __init__(self, what, measured, reference, bound, verdict, note=""):
        self.what, self.measured, self.reference, self.bound = what, measured, reference, bound
        self.verdict, self.note = verdict, note


class Section:
    """A section of the report. `reference`, `source` and `bound` are stated at its head; `body` is
    Markdown written after them; `verdicts` go into the section's own table and, summed up, into
    the table at the top. A section with no verdict of its own is given one SKIPPED verdict with
    `skipped` as its reason."""

    def __init__(self, key, title, reference, source, bound):
        self.key, self.title = key, title
        self.reference, self.source, self.bound = reference, source, bound
        self.verdicts, self.body, self.plots = [], [], []
        self.skipped = ""

    def add(self, *a, **k):
        v = Verdict(*a, **k)
        self.verdicts.append(v)
        return v

    def check(self, what, measured, reference, bound, ok, note=""):
        """A verdict PASS when ok, FAIL otherwise."""
        return self.add(what, measured, reference, bound, PASS if ok else FAIL, note)

    def verdict(self):
        """The section's verdict: FAIL if any check failed, SKIPPED if nothing was checked, PASS
        if every check passed (INFO rows do not count either way)."""
        if not self.verdicts:
            return SKIPPED
        if any(v.verdict == FAIL for v in self.verdicts):
            return FAIL
        if all(v.verdict in (SKIPPED, INFO) for v in self.verdicts):
            return SKIPPED if any(v.verdict == SKIPPED for v in self.verdicts) else INFO
        return PASS

    def counts(self):
        c = {PASS: 0, FAIL: 0, SKIPPED: 0, INFO: 0}
        for v in self.verdicts:
            c[v.verdict] += 1
        return c


def md_escape(s):
    return str(s).replace("|", "\\|")


def table(head, rows):
    """A Markdown table."""
    out = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    out += ["| " + " | ".join(md_escape(c) for c in r) + " |" for r in rows]
    return "\n".join(out) + "\n"


def pm(m, e, d=4):
    """m ± e with d decimals, or in exponent form for small values."""
    if m != 0 and abs(m) < 10 ** -(d - 1):
        return f"{m:.3e} ± {e:.1e}"
    return f"{m:.{d}f} ± {e:.{d}f}"


# ---------------------------------------------------------------------------------------------
# Statistics
# ---------------------------------------------------------------------------------------------
def chi2_quantile(k, z):
    """Wilson-Hilferty approximation of the chi-square quantile at the normal deviate z (z =
    3.719 is the 1E-4 upper quantile, -3.719 the lower one), as the tests use."""
    c = 1.0 - 2.0 / (9.0 * k) + z * math.sqrt(2.0 / (9.0 * k))
    return k * c * c * c


def spread(values, errors):
    """The spread of independent estimates against their quoted errors: the weighted mean, the
    chi-square of the values about it and its degrees of freedom, and the ratio of the standard
    deviation of the values to the rms quoted error."""
    n = len(values)
    w = [1 / e ** 2 for e in errors]
    mean = sum(wi * v for wi, v in zip(w, values)) / sum(w)
    chi2 = sum(((v - mean) / e) ** 2 for v, e in zip(values, errors))
    m = sum(values) / n
    sd = math.sqrt(sum((v - m) ** 2 for v in values) / (n - 1))
    rms = math.sqrt(sum(e * e for e in errors) / n)
    return mean, chi2, n - 1, sd / rms


# ---------------------------------------------------------------------------------------------
# Runs of the programs
# ---------------------------------------------------------------------------------------------
def slab_params(E, N, detmed, cell_media, dims_rows, dims_cols, layers, start=(0.0, 0.0, 0.0), iri=14, iqi=0,
                isourc=1, deltae=0.001, emaxph=-1, resol=0.0):
    """The 126 numbers of vaskslab.dat. cell_media: 100 media of regions 2 to 101; dims_rows and
    dims_cols: the five widths of rows 5..1 and columns 5..1; layers: the four thicknesses."""
    p = [0.0] * 127
    p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8] = E, N, deltae, emaxph, isourc, detmed, resol, iqi
    for k in range(5):
        p[9 + k], p[14 + k] = dims_rows[k], dims_cols[k]
    p[19], p[20], p[21], p[66] = layers
    for r in range(2, 102):
        p[r + 20 if r <= 41 else r + 25] = cell_media[r - 2]
    p[62], p[63], p[64], p[65] = start[0], start[1], start[2], iri
    return p[1:]


def cyl_params(E, N, detmed, medium, r1, rings, slabs, start=(0.0, 0.0, 0.0), iri=2, iqi=0, isourc=1, deltae=0.001,
               emaxph=-1, resol=0.0):
    """The 65 numbers of vaskcylind.dat: ring 1 of radius r1, rings 2 to 5 of radial thickness
    rings, eight slabs of the given thicknesses, every cell of `medium`."""
    p = [E, N, deltae, emaxph, isourc, detmed, resol, iqi, r1] + [rings] * 4 + list(slabs) + [medium] * 40
    p += [start[0], start[1], start[2], iri]
    return p


def fmt_params(p):
    return "\n".join(repr(float(x)) if isinstance(x, float) else str(x) for x in p) + "\n"


class Run:
    """One run of slabdet or cyldet: the program, its positional parameters and its options. The
    run goes in its own folder under the work folder; `key` names it (and the folder)."""

    def __init__(self, key, program, params, options, files=None):
        # FILES: further input files of the run folder by name (a run description, a GDML file);
        # PARAMS None: no positional file (the run description holds the run).
        self.key, self.program, self.params, self.options = key, program, params, list(options)
        self.files = dict(files or {})
        self.status = None
        self.seconds = 0.0
        self.results = None
        self.listing = ""
        self.dir = None

    def command(self):
        return f"{self.program} " + " ".join(self.options)


def program_path(build, program):
    return os.path.join(build, {"slabdet": "slab", "cyldet": "cylinder", "gdmldet": "gdml"}[program], program)


def execute(build, work, run):
    d = os.path.join(work, run.key)
    shutil.rmtree(d, ignore_errors=True)
    os.makedirs(d)
    if run.params is not None:
        pname = "vaskslab.dat" if run.program == "slabdet" else "vaskcylind.dat"
        with open(os.path.join(d, pname), "w") as f:
            f.write(run.params if isinstance(run.params, str) else fmt_params(run.params))
    for name, text in run.files.items():
        with open(os.path.join(d, name), "w") as f:
            f.write(text)
    shutil.copy(DATA, os.path.join(d, "vaskjob.xse"))
    t0 = time.time()
    with open(os.path.join(d, "stderr.txt"), "w") as err:
        run.status = subprocess.run([program_path(build, run.program)] + run.options, cwd=d, stdin=subprocess.DEVNULL,
                                    stdout=err, stderr=err).returncode
    run.seconds = time.time() - t0
    run.dir = d
    try:
        run.results = json.load(open(os.path.join(d, "results.json")))
    except (OSError, ValueError):
        run.results = None
    try:
        run.listing = open(os.path.join(d, "vaskjob.out"), errors="replace").read()
    except OSError:
        run.listing = ""
    os.remove(os.path.join(d, "vaskjob.xse"))
    return run


def run_all(build, work, runs, procs):
    """Runs every run, `procs` at a time, longest first (the order of the list otherwise)."""
    with cf.ThreadPoolExecutor(procs) as ex:
        list(ex.map(lambda r: execute(build, work, r), runs))
    return runs


def efficiency(run, name):
    """(fraction, error) of an efficiency of results.json (peak, total, full_energy, window)."""
    e = run.results["efficiencies"][name]
    return e["fraction"], e["error"]


def listing_efficiency(run, label):
    """(fraction, error) of a listing record "label = m +- e %"."""
    m = re.search(re.escape(label) + r"[^=\n]*=\s*(\S+)\s*\+-\s*(\S+)", run.listing)
    if not m:
        raise ValueError(f"{run.key}: no record '{label}' in the listing")
    return float(m[1]) / 100, float(m[2]) / 100


def total_fraction(run):
    return run.results["energy_balance"]["total_fraction"]


def density(run, name):
    m = re.search(r"\n " + re.escape(name) + r" +\n +RHO=\s*(\S+)\s+G/CM", run.listing)
    return float(m[1]) if m else None


def md5(path):
    h = hashlib.md5()
    with open(path, "rb") as f:
        h.update(f.read())
    return h.hexdigest()


def sha256(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for b in iter(lambda: f.read(1 << 20), b""):
            h.update(b)
    return h.hexdigest()


# ---------------------------------------------------------------------------------------------
# Plots (gnuplot, PNG)
# ---------------------------------------------------------------------------------------------
def gnuplot(script, cwd):
    """Runs a gnuplot script in cwd; returns True when gnuplot ran."""
    gp = shutil.which("gnuplot")
    if not gp:
        return False
    r = subprocess.run([gp], input=script, text=True, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    return r.returncode == 0


def png_head(out, title, xlabel, ylabel, logx=False, logy=False, size="900,560"):
    s = [f"set terminal pngcairo size {size} font ',10'" if cairo() else f"set terminal png size {size}",
         f"set output '{out}'", f"set title \"{title}\" noenhanced", f"set xlabel \"{xlabel}\" noenhanced",
         f"set ylabel \"{ylabel}\" noenhanced", "set grid", "set key outside right top noenhanced"]
    if logx:
        s.append("set logscale x")
    if logy:
        s.append("set logscale y")
    return "\n".join(s) + "\n"


_cairo = None


def cairo():
    global _cairo
    if _cairo is None:
        gp = shutil.which("gnuplot")
        out = subprocess.run([gp, "-e", "set terminal"], capture_output=True, text=True).stderr if gp else ""
        _cairo = "pngcairo" in out
    return _cairo


def md5_text(text):
    return hashlib.md5(text.encode()).hexdigest()
