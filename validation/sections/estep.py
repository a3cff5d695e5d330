"""The electron step-size study (tools/electron_study.sh, bench/estudy/electron_study) at the
report's scale: backscatter, transmission and deposit of electron pencil beams on slabs against
the largest step, for the mixed step (the default), the random-hinge step and the classic step."""
import os
import shutil
import subprocess
import sys

import vlib

sys.path.insert(0, os.path.join(vlib.ROOT, "tools"))
import electron_study_tables as est  # noqa: E402

REL = 0.02  # the tests' bound: 2 % + 3.5 standard errors of the difference
NSIG = 3.5


class ElectronSteps:
    key = "estep"
    title = "Electron step-size study"

    def __init__(self, ctx):
        self.ctx = ctx
        self.out = os.path.join(ctx.work, "estudy")
        self.status = None

    def plan(self):
        return []

    def external(self):
        exe = os.path.join(self.ctx.build, "bench", "electron_study")
        if not os.path.exists(exe):
            self.status = "missing"
            return
        shutil.rmtree(self.out, ignore_errors=True)
        with open(os.path.join(self.ctx.work, "estudy.log"), "w") as log:
            self.status = subprocess.run(
                ["bash", os.path.join(vlib.ROOT, "tools", "electron_study.sh"), self.ctx.build, self.out,
                 str(self.ctx.procs), f"{self.ctx.scale * 0.05:g}"], stdout=log, stderr=log,
                stdin=subprocess.DEVNULL).returncode

    def evaluate(self):
        s = vlib.Section(self.key, self.title,
                         "the same quantity with a much shorter largest step (1 MeV on 0.2 cm of Si: 0.0003125 cm for "
                         "the hinge, 0.00125 cm for the mixed and the classic step; thick Al, Cu, Pb: r0/32 for the "
                         "hinge, r0 the silicon CSDA "
                         "range scaled by density): a converged step gives the same answer",
                         "tools/electron_study.sh (cases and history counts there, times "
                         f"{self.ctx.scale * 0.05:g}); Philox streams per history, the study's fixed seed",
                         f"mixed step (the default) and random hinge: within {100 * REL:g} % + {NSIG:g} standard "
                         "errors of the difference. The "
                         "classic step is known not to converge (README, \"Electron step size\"): its rows are INFO")
        if self.status == "missing":
            s.add("electron study", "bench/estudy/electron_study not built", "", "", vlib.SKIPPED,
                  "configure with -DSHOWER_BENCH=ON (make validate does)")
            return s
        res = os.path.join(self.out, "results.txt")
        if self.status != 0 or not os.path.exists(res):
            s.check("electron study", f"tools/electron_study.sh failed (status {self.status})", "", "", False)
            return s
        runs = est.parse(res)

        def cmp(what, a, b, field, classic):
            va, vb = a[field], b[field]
            d = abs(va[0] - vb[0])
            lim = REL * abs(vb[0]) + NSIG * (va[1] ** 2 + vb[1] ** 2) ** 0.5
            meas = f"{vlib.pm(va[0], va[1])} against {vlib.pm(vb[0], vb[1])}"
            if classic:
                s.add(what, meas, "shortest step", "INFO", vlib.INFO,
                      "within the bound" if d <= lim else "outside the bound: the classic step depends on the step")
            else:
                s.check(what, meas, "shortest step", f"{100 * REL:g} % + {NSIG:g}σ", d <= lim)

        for var, classic in (("hinge, Mott", False), ("mixed", False), ("classic", True)):
            rows = [r for r in runs if r["med"] == "SI" and r["thick"] == 0.2 and r["lay"] == 1 and r["var"] == var
                    and r["estep"] == 0]
            dflt = [r for r in rows if r["smax"] == 0]
            short = sorted((r for r in rows if r["smax"] > 0), key=lambda r: r["smax"])
            if not dflt or not short:
                s.check(f"Si 1 MeV 0.2 cm, {var}", "cases missing", "", "", classic)
                continue
            for field, label in (("back", "backscatter"), ("trans", "transmission"), ("dep", "deposit (MeV)")):
                cmp(f"Si 1 MeV 0.2 cm, {var}: {label}, default against {short[0]['smax']:g} cm", dflt[0], short[0],
                    field, classic)
        # (the runs with the depth-dose curve are other cases of the same targets: left out here)
        thick = [r for r in runs if r["thick"] == 1.0 and r["var"] == "hinge, Mott" and "dd" not in r]
        for m in ("AL", "CU", "PB"):
            for T in (0.1, 0.5, 1.0, 2.0):
                d = [r for r in thick if r["med"] == m and r["T"] == T and r["smax"] == 0]
                sh = [r for r in thick if r["med"] == m and r["T"] == T and r["smax"] > 0]
                if d and sh:
                    cmp(f"{m} {T:g} MeV thick, hinge: backscatter, default against r0/32", d[0], sh[0], "back", False)
        # the curve of the silicon slab against the step, both algorithms
        for var, tag in (("classic", "classic"), ("hinge, Mott", "hinge")):
            rows = sorted((r for r in runs if r["med"] == "SI" and r["thick"] == 0.2 and r["lay"] == 1
                           and r["var"] == var and r["estep"] == 0 and r["smax"] > 0), key=lambda r: r["smax"])
            with open(os.path.join(self.ctx.plots, f"estep_{tag}.dat"), "w") as f:
                for r in rows:
                    f.write(f"{r['smax']:g} {r['back'][0]:.6f} {r['back'][1]:.6f} {r['dep'][0]:.6f} "
                            f"{r['dep'][1]:.6f}\n")
        png = "estep.png"
        g = vlib.png_head(png, "1 MeV electrons on 0.2 cm Si: backscatter against the largest step",
                          "largest step (cm)", "backscattered electrons per incident electron", logx=True)
        g += ("plot 'estep_classic.dat' using 1:2:3 with yerrorlines pt 7 title 'classic', "
              "'estep_hinge.dat' using 1:2:3 with yerrorlines pt 5 title 'random hinge'\n")
        if vlib.gnuplot(g, self.ctx.plots):
            s.plots.append((png, "backscatter from the silicon slab against the largest step"))
        return s
