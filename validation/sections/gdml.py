"""The same detector in cyldet and gdmldet: every cylinder example of cyldet, and the same
cylinder described in GDML (tools/cyl_to_gdml.py), run with the same source, scoring, generator,
seed and histories; their efficiencies and the peaks of each line and sum agree within their
combined errors. Two geometry codes (planes and cylinders of the program's own against VecGeom's
solids and navigation) under one physics."""
import math
import os
import sys

import vlib

sys.path.insert(0, os.path.join(vlib.ROOT, "tools"))
from cyl_to_gdml import gdml_of  # noqa: E402

EXAMPLES = ("nai-3x3-662", "cyl-ge-1332", "cyl-bgo-662", "cyl-labr3-662", "cyl-nai-co60")


class GdmlVsCyl:
    key = "gdml"
    title = "The same detector in cyldet and gdmldet"

    def __init__(self, ctx):
        self.ctx = ctx
        self.pairs = []

    def plan(self):
        runs = []
        for k, ex in enumerate(EXAMPLES):
            N = max(1000, int(20000 * self.ctx.scale))
            src = open(os.path.join(vlib.ROOT, "examples", ex, "run.toml")).read()
            gdml, desc = gdml_of(src, N, 1)
            opts = ["--config", "run.toml", "--histories", str(N), "--generator", "philox", "--seed", str(2601 + k),
                    "--jobs", "1"]
            c = vlib.Run(f"gdml_cyldet_{ex}", "cyldet", None, opts, {"run.toml": src})
            g = vlib.Run(f"gdml_gdmldet_{ex}", "gdmldet", None, opts, {"run.toml": desc, "det.gdml": gdml})
            self.pairs.append((ex, c, g))
            runs += [c, g]
        return runs

    def evaluate(self):
        s = vlib.Section(self.key, self.title,
                         "cyldet's efficiencies for its cylinder examples (one medium in eight slabs of five rings)",
                         "the same cylinder in GDML, run by gdmldet (VecGeom's tube and navigator) with the example's "
                         "source and scoring, the same generator, seed and histories",
                         "4 combined standard errors (the two runs draw the same numbers in the same order while the "
                         "particles' paths agree, so the bound is conservative)")
        for ex, c, g in self.pairs:
            if not (c.status == 0 and c.results and g.status == 0 and g.results):
                s.add(f"{ex}", "—", "—", "—", vlib.FAIL,
                      f"a run failed: cyldet status {c.status}, gdmldet status {g.status}")
                continue
            rows = [("peak efficiency", vlib.efficiency(c, "peak"), vlib.efficiency(g, "peak")),
                    ("total efficiency", vlib.efficiency(c, "total"), vlib.efficiency(g, "total"))]
            pc, pg = c.results.get("peaks", {}), g.results.get("peaks", {})
            for a, b in zip(pc.get("lines", []), pg.get("lines", [])):
                rows.append((f"full-energy peak of {a['energy_mev']:g} MeV", (a["fraction"], a["error"]),
                             (b["fraction"], b["error"])))
            for a, b in zip(pc.get("sums", []), pg.get("sums", [])):
                rows.append((f"sum peak {a['energy_mev']:.6g} MeV", (a["fraction"], a["error"]),
                             (b["fraction"], b["error"])))
            for what, (mc, ec), (mg, eg) in rows:
                sig = math.hypot(ec, eg)
                s.check(f"{ex}: {what}", vlib.pm(mg, eg, 5), f"{vlib.pm(mc, ec, 5)} (cyldet)", "4σ combined",
                        abs(mg - mc) <= 4 * sig if sig > 0 else mg == mc,
                        f"{(mg - mc) / sig:+.2f} σ" if sig > 0 else "")
        return s
