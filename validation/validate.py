#!/usr/bin/env python3
"""The validation report: runs the programs and the tests' samplers against their references and
writes OUT/report.md (with OUT/plots/*.png made by gnuplot, and OUT/report.html by pandoc).

    validation/validate.py [--build BUILD] [--out DIR] [--histories SCALE] [--procs P] [--only KEY,...]

SCALE multiplies every history count (1: the short report, about ten minutes on 15 cores; see the
README for the full one). Every run uses Philox with a fixed seed, so the same commit, data file
and SCALE give the same report.md, byte for byte, on any machine and any number of cores (times
go to OUT/timing.txt, not into the report). Exit status 1 when any verdict is FAIL (the report is
written all the same), 2 when the report cannot be made.

A section is a class with `key`, `title`, `plan()` (the program runs it needs, run here all
together on every core), optionally `external()` (work of its own, run after the program runs)
and `evaluate()` (returns a vlib.Section). Add a section by appending it to SECTIONS.
"""
import argparse
import hashlib
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "sections"))

import vlib  # noqa: E402
from attenuation import Attenuation  # noqa: E402
from estep import ElectronSteps  # noqa: E402
from geometry import Geometry  # noqa: E402
import pending  # noqa: E402
from gdml import GdmlVsCyl  # noqa: E402
from samplers import Samplers  # noqa: E402
from seeds import Statistics  # noqa: E402
from stopping import Stopping  # noqa: E402

# In the order of the report; gdml: the same detectors in cyldet and gdmldet.
SECTIONS = [Attenuation, Stopping, ElectronSteps, Geometry, Samplers, Statistics, GdmlVsCyl, pending.published]

BALANCE = 1e-4  # |TOTAL FRACTION - 1|, as the tests take it


class Context:
    def __init__(self, build, out, scale, procs):
        self.build, self.out, self.scale, self.procs = build, out, scale, procs
        self.work = os.path.join(out, "work")
        self.plots = os.path.join(out, "plots")
        self.kiro_report = os.path.join(self.work, "kiro_report.txt")


def cores():
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:
        return os.cpu_count() or 1


def output(cmd, cwd=None):
    try:
        return subprocess.run(cmd, capture_output=True, text=True, cwd=cwd).stdout.strip()
    except OSError:
        return ""


def provenance(ctx):
    """What names the report's inputs: versions, commit, data file, scale."""
    commit = output(["git", "rev-parse", "HEAD"], vlib.ROOT) or "unknown (not a git checkout)"
    dirty = output(["git", "status", "--porcelain", "--untracked-files=no"], vlib.ROOT)
    if dirty:
        commit += " with uncommitted changes (the report cannot be reproduced from the commit alone)"
    return [
        ("programs", ", ".join(output([vlib.program_path(ctx.build, p), "--version"]) or p for p in ("slabdet", "cyldet"))),
        ("commit", commit),
        ("data file", f"data/vaskjob.xse, sha256 {vlib.sha256(vlib.DATA)}"),
        ("medium description", f"data/media.txt, sha256 {vlib.sha256(os.path.join(vlib.ROOT, 'data', 'media.txt'))}"),
        ("scale", f"VALIDATE_HISTORIES = {ctx.scale:g} (every history count of the report times this)"),
        ("generator", "Philox4x32-10 in every run, with the seed listed for each run in the appendix"),
        ("rerun", f"`make validate VALIDATE_HISTORIES={ctx.scale:g}` at this commit (any number of cores)"),
    ]


def balance_section(runs):
    s = vlib.Section("balance", "Energy balance in every run",
                     "energy conservation: the listing's TOTAL FRACTION, the energy deposited, carried out and bound "
                     "over the energy brought in, is 1",
                     "every run of the slabdet and cyldet runs of this report (results.json, energy_balance)",
                     f"|TOTAL FRACTION - 1| ≤ {BALANCE:g}")
    groups = {}
    for r in runs:
        groups.setdefault(r.key.split("_")[0], []).append(r)
    for g, rs in groups.items():
        bad, worst = [], 0.0
        for r in rs:
            if r.status != 0 or not r.results:
                bad.append(f"{r.key}: no results")
                continue
            d = abs(vlib.total_fraction(r) - 1)
            worst = max(worst, d)
            if d > BALANCE:
                bad.append(f"{r.key}: {vlib.total_fraction(r):.8f}")
        s.check(f"runs '{g}_*' ({len(rs)})", f"largest |TOTAL FRACTION - 1| = {worst:.2e}", "1", f"{BALANCE:g}",
                not bad, "; ".join(bad))
    return s


def cost(r):
    """A rough cost, to start the longest runs first: energy times histories, five times that with
    the random-hinge step (the default mixed step costs about the classic step's)."""
    if not isinstance(r.params, list):
        return 1e9
    return r.params[0] * r.params[1] * (5 if "hinge" in r.options else 1)


def run_input(r):
    """The text that defines a run: its parameter file, or its run description and the files beside it."""
    if r.params is None:
        return "".join(r.files[k] for k in sorted(r.files))
    return r.params if isinstance(r.params, str) else vlib.fmt_params(r.params)


def render(sections, prov, runs):
    out = ["# Validation report", ""]
    out.append(vlib.table(["", ""], prov))
    out.append("## Verdicts\n")
    rows = []
    for i, s in enumerate(sections, 1):
        c = s.counts()
        rows.append([f"{i}. [{s.title}](#{s.key})", f"**{s.verdict()}**", c[vlib.PASS], c[vlib.FAIL], c[vlib.SKIPPED],
                     c[vlib.INFO]])
    out.append(vlib.table(["section", "verdict", "pass", "fail", "skipped", "info"], rows))
    fails = [(s, v) for s in sections for v in s.verdicts if v.verdict == vlib.FAIL]
    if fails:
        out.append("Failing checks:\n")
        out += [f"- {s.title}: {v.what}: {v.measured} (reference {v.reference}, bound {v.bound})" for s, v in fails]
        out.append("")
    out.append("PASS: within the bound; FAIL: outside it; SKIPPED: not checked, with the reason; INFO: shown, "
               "not judged (said why at the row). A section passes when none of its checks fails and at least one "
               "passes.\n")
    for i, s in enumerate(sections, 1):
        out.append(f'<a id="{s.key}"></a>\n\n## {i}. {s.title}\n')
        out.append(f"- **Reference:** {s.reference}")
        out.append(f"- **Source:** {s.source}")
        out.append(f"- **Pass bound:** {s.bound}")
        out.append(f"- **Verdict:** {s.verdict()}\n")
        out += s.body
        if s.verdicts:
            out.append(vlib.table(["check", "measured", "reference", "bound", "verdict", "note"],
                                  [[v.what, v.measured, v.reference, v.bound, v.verdict, v.note] for v in s.verdicts]))
        for png, cap in s.plots:
            out.append(f"![{cap}](plots/{png})\n")
    out.append('<a id="runs"></a>\n\n## Appendix: the runs\n')
    out.append("Each run in a folder of its own with data/vaskjob.xse; the parameter file (or the run description "
               "and the GDML file beside it) is the one whose md5 is given (written by the section's code from the "
               "scale); `--jobs` is 1 unless given.\n")
    out.append(vlib.table(["run", "command", "histories", "parameter file md5"],
                          [[r.key, r.command(), r.params[1] if isinstance(r.params, list) else "as the file",
                            hashlib.md5(run_input(r).encode()).hexdigest()] for r in runs]))
    return "\n".join(out) + "\n"


def exit_status(sections):
    """1 when any section fails, 0 otherwise."""
    return 1 if any(s.verdict() == vlib.FAIL for s in sections) else 0


def html(out):
    md, page = os.path.join(out, "report.md"), os.path.join(out, "report.html")
    pandoc = shutil.which("pandoc")
    if pandoc:
        r = subprocess.run([pandoc, "--standalone", "--from", "markdown", "--to", "html5", "--metadata",
                            "title=Validation report", "--toc", "-o", page, md], capture_output=True, text=True)
        if r.returncode == 0:
            return page
    return None


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--build", default=os.path.join(vlib.ROOT, "build"))
    ap.add_argument("--out", default=None, help="report folder (default BUILD/validation)")
    ap.add_argument("--histories", type=float, default=1.0, help="scale of every history count (default 1)")
    ap.add_argument("--procs", type=int, default=0, help="runs at the same time (default: every core)")
    ap.add_argument("--only", default="", help="the sections to run, by key (default: all)")
    a = ap.parse_args()
    if a.histories <= 0:
        ap.error("--histories must be above 0")
    build = os.path.abspath(a.build)
    out = os.path.abspath(a.out or os.path.join(build, "validation"))
    ctx = Context(build, out, a.histories, a.procs or cores())
    for d in (ctx.work, ctx.plots):
        shutil.rmtree(d, ignore_errors=True)
        os.makedirs(d)
    timing = []
    t0 = time.time()
    with open(ctx.kiro_report, "w") as f:
        rc = subprocess.run([os.path.join(build, "kiro", "kiro"), "--report", os.path.join(vlib.ROOT, "data", "media.txt")],
                            stdout=f, stderr=subprocess.STDOUT).returncode
    if rc != 0:
        print(f"validate: kiro --report failed (status {rc}); is {build} built?", file=sys.stderr)
        return 2
    only = set(a.only.split(",")) if a.only else None
    secs = [S(ctx) for S in SECTIONS]
    if only:
        secs = [s for s in secs if s.key in only]
    runs = []
    for s in secs:
        runs += s.plan()
    print(f"validate: {len(runs)} program runs on {ctx.procs} cores (scale {ctx.scale:g})", flush=True)
    vlib.run_all(build, ctx.work, sorted(runs, key=lambda r: -cost(r)), ctx.procs)
    timing.append(("program runs", time.time() - t0))
    for s in secs:
        if hasattr(s, "external"):
            t1 = time.time()
            print(f"validate: {s.title}", flush=True)
            s.external()
            timing.append((s.title, time.time() - t1))
    sections = [s.evaluate() for s in secs]
    if runs:
        sections.insert(len(sections) - sum(1 for s in secs if isinstance(s, pending.Pending)), balance_section(runs))
    text = render(sections, provenance(ctx), runs)
    with open(os.path.join(out, "report.md"), "w") as f:
        f.write(text)
    page = html(out)
    timing.append(("total", time.time() - t0))
    with open(os.path.join(out, "timing.txt"), "w") as f:
        f.write(f"scale {ctx.scale:g}, {ctx.procs} cores\n")
        for what, t in timing:
            f.write(f"{what}: {t:.0f} s\n")
        f.write("\nprogram runs, wall seconds (longest first):\n")
        for r in sorted(runs, key=lambda r: -r.seconds):
            f.write(f"{r.seconds:8.1f} {r.key}\n")
    nfail = sum(1 for s in sections if s.verdict() == vlib.FAIL)
    for s in sections:
        print(f"  {s.verdict():8} {s.title}")
    print(f"validate: {os.path.join(out, 'report.md')}" + (f", {page}" if page else " (no pandoc: no HTML)"))
    print(f"validate: {time.time() - t0:.0f} s; " + (f"{nfail} sections FAIL" if nfail else "no failing verdict"))
    return exit_status(sections)


if __name__ == "__main__":
    sys.exit(main())
