"""Statistics: the spread of 30 independent seeds against the errors each run quotes, and the
byte-identity of the outputs for 1, 4 and every worker process."""
import json
import os

import vlib

SEEDS = 30
OUTPUTS = ("vaskjob.out", "vordata.out", "vaskjob.dummy")


class Statistics:
    key = "statistics"
    title = "Statistics and reproducibility"

    def __init__(self, ctx):
        self.ctx = ctx
        self.seeds, self.ident = [], {}

    def plan(self):
        runs = []
        N = max(500, int(8000 * self.ctx.scale))
        # the 3" x 3" NaI crystal of examples/nai-3x3-662, 0.662 MeV pencil beam, no broadening
        p = vlib.cyl_params(0.662, N, 1, 1, 0.762, 0.762, [0.9525] * 8)
        for k in range(SEEDS):
            r = vlib.Run(f"seeds_{k + 1:02d}", "cyldet", p, ["--generator", "philox", "--seed", str(3001 + k)])
            self.seeds.append(r)
            runs.append(r)
        cu = open(os.path.join(vlib.ROOT, "bench", "cu-662", "vaskslab.dat")).read()
        ge = open(os.path.join(vlib.ROOT, "examples", "cyl-ge-1332", "vaskcylind.dat")).read()
        Ncu, Nge = max(500, int(1000 * self.ctx.scale)), max(500, int(2000 * self.ctx.scale))
        for prog, tag, text, n in (("slabdet", "cu-662", cu, Ncu), ("cyldet", "cyl-ge-1332", ge, Nge)):
            for jobs in (1, 4, 0):
                r = vlib.Run(f"ident_{tag}_jobs{jobs}", prog, text,
                             ["--generator", "philox", "--seed", "4001", "--histories", str(n), "--jobs", str(jobs)])
                self.ident.setdefault((prog, tag, n), []).append((jobs, r))
                runs.append(r)
        return runs

    def evaluate(self):
        s = vlib.Section(self.key, self.title,
                         "(1) 30 runs that differ only in the seed are independent estimates of the same efficiency: "
                         "about their weighted mean their chi-square follows 29 degrees of freedom if the quoted "
                         "errors (from the 50 batches) are right; (2) the outputs of a run do not depend on the number "
                         "of worker processes",
                         "(1) cyldet, the 3\" x 3\" NaI crystal of examples/nai-3x3-662 on a 0.662 MeV pencil beam "
                         "without broadening, Philox seeds 3001 to 3030; (2) bench/cu-662 (slabdet) and "
                         "examples/cyl-ge-1332 (cyldet), Philox seed 4001, --jobs 1, 4 and 0 (every core)",
                         "(1) the chi-square between its 1E-4 lower and upper quantiles (Wilson-Hilferty); (2) "
                         "vaskjob.out, vordata.out, vaskjob.dummy and results.json (without its times) the same bytes")
        good = [r for r in self.seeds if r.status == 0 and r.results]
        if len(good) != len(self.seeds):
            s.check("30 seeds", f"{len(self.seeds) - len(good)} runs failed", "", "", False)
        else:
            lo, hi = vlib.chi2_quantile(SEEDS - 1, -3.719), vlib.chi2_quantile(SEEDS - 1, 3.719)
            for eff in ("full_energy", "total"):
                vals = [vlib.efficiency(r, eff) for r in good]
                mean, chi2, ndf, ratio = vlib.spread([v[0] for v in vals], [v[1] for v in vals])
                s.check(f"{eff.replace('_', '-')} efficiency over 30 seeds", f"chi2 = {chi2:.1f} for {ndf} (spread / "
                        f"quoted error = {ratio:.3f})", f"mean {mean:.5f}", f"{lo:.1f} to {hi:.1f}", lo <= chi2 <= hi)
                with open(os.path.join(self.ctx.plots, f"seeds_{eff}.dat"), "w") as f:
                    for k, v in enumerate(vals):
                        f.write(f"{k + 1} {v[0]:.6f} {v[1]:.6f}\n")
                png = f"seeds_{eff}.png"
                g = vlib.png_head(png, f"{eff.replace('_', '-')} efficiency of 30 seeds with their quoted errors",
                                  "run (seed 3000 + run)", "efficiency")
                g += (f"set xrange [0:31]\nplot {mean:.6f} with lines lc rgb 'black' title 'weighted mean', "
                      f"'seeds_{eff}.dat' using 1:2:3 with yerrorbars pt 7 title 'run'\n")
                if vlib.gnuplot(g, self.ctx.plots):
                    s.plots.append((png, f"the {eff.replace('_', '-')} efficiency of each seed"))
        for (prog, tag, n), runs in self.ident.items():
            if not all(r.status == 0 for _, r in runs):
                s.check(f"{tag}: jobs 1, 4, every core", "a run failed", "", "", False)
                continue
            digests = {}
            for jobs, r in runs:
                d = [vlib.md5(os.path.join(r.dir, f)) for f in OUTPUTS]
                res = dict(r.results)
                res.pop("time_s", None)
                d.append(vlib.md5_text(json.dumps(res, sort_keys=True)))
                digests[jobs] = d
            same = all(digests[j] == digests[1] for j in digests)
            s.check(f"{prog} {tag}, {n} histories: outputs with --jobs 1, 4, 0", "same bytes" if same else
                    "differ: " + ", ".join(f"jobs {j}: {' '.join(x[:8] for x in d)}" for j, d in digests.items()),
                    "--jobs 1", "identical", same, "md5 " + " ".join(x[:12] for x in digests[1]))
        return s
