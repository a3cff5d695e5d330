#!/usr/bin/env python3
"""Tables of the electron step-size study (tools/electron_study.sh) from its results file,
in Markdown: the 1 MeV silicon slab against the step limit, backscatter from thick targets
against the largest fractional energy loss per step, and the side studies. Each value is
followed by its standard error; "ratio" columns divide by the value of the same algorithm at
its smallest step, with the combined standard error."""
import math
import sys
from collections import defaultdict


def parse(path):
    runs = []
    for line in open(path):
        t = line.split()
        if len(t) < 29:
            continue
        runs.append(dict(med=t[0], T=float(t[1]), thick=float(t[2]), alg=t[3], estep=float(t[5]),
                         smax=float(t[7]), omgss=float(t[11]), lay=int(t[13]), N=int(t[15]),
                         back=(float(t[17]), float(t[18])), trans=(float(t[20]), float(t[21])),
                         dep=(float(t[23]), float(t[24])), steps=float(t[26]), secs=float(t[28]),
                         t20=float(t[30]) if len(t) > 30 and t[29] == "t20" else None))
    return runs


def fmt(v, d=4):
    return f"{v[0]:.{d}f} ± {v[1]:.{d}f}"


def ratio(a, b):
    if b[0] == 0 or a[0] == 0:
        return "—"
    r = a[0] / b[0]
    e = r * math.sqrt((a[1] / a[0]) ** 2 + (b[1] / b[0]) ** 2)
    return f"{r:.3f} ± {e:.3f}"


def main():
    runs = parse(sys.argv[1])
    plain = [r for r in runs if r["lay"] == 1 and r["omgss"] == 20.0]

    print("### 1 MeV electrons on 0.2 cm of silicon, against the largest step\n")
    print("| algorithm | largest step (cm) | backscatter per electron | through the back | mean deposit (MeV) "
          "| backscatter / smallest step | deposit / smallest step | steps per history | ms per history |")
    print("|---|---|---|---|---|---|---|---|---|")
    for alg in ("classic", "hinge"):
        rows = [r for r in plain if r["med"] == "SI" and r["thick"] == 0.2 and r["alg"] == alg and r["estep"] == 0]
        rows.sort(key=lambda r: -(r["smax"] if r["smax"] > 0 else 1e9))
        if not rows:
            continue
        ref = rows[-1]
        for r in rows:
            s = "none (data file's TMXS)" if r["smax"] == 0 else f"{r['smax']:g}"
            print(f"| {alg} | {s} | {fmt(r['back'])} | {fmt(r['trans'], 5)} | {fmt(r['dep'])} | "
                  f"{ratio(r['back'], ref['back'])} | {ratio(r['dep'], ref['dep'])} | {r['steps']:.0f} | "
                  f"{1000 * r['secs'] / r['N']:.2f} |")
    print()

    side = [r for r in runs if r["med"] == "SI" and (r["lay"] != 1 or r["omgss"] != 20.0 or r["thick"] == 0.15)]
    if side:
        print("### Side studies, 1 MeV on silicon\n")
        print("| case | algorithm | backscatter | through the back | mean deposit (MeV) | ms per history |")
        print("|---|---|---|---|---|---|")
        for r in sorted(side, key=lambda r: (r["thick"], r["lay"], r["omgss"], r["alg"])):
            what = f"{r['thick']:g} cm"
            if r["lay"] != 1:
                what += f", {r['lay']} layers"
            if r["omgss"] != 20.0:
                what += f", single scattering below OMEGA0 = {r['omgss']:g}"
            print(f"| {what} | {r['alg']} | {fmt(r['back'])} | {fmt(r['trans'], 5)} | {fmt(r['dep'])} | "
                  f"{1000 * r['secs'] / r['N']:.2f} |")
        print()

    print("### Backscatter from thick targets (1 cm) against the largest fractional energy loss per step\n")
    thick = [r for r in plain if r["thick"] == 1.0 and r["smax"] == 0]
    groups = defaultdict(list)
    for r in thick:
        groups[(r["med"], r["T"], r["alg"])].append(r)
    esteps = sorted({r["estep"] for r in thick if r["estep"] > 0}, reverse=True)
    print("| medium | T (MeV) | algorithm | default | " + " | ".join(f"ESTEPE {e:g}" for e in esteps) +
          " | default / smallest | ms per history (default) |")
    print("|---|---|---|---|" + "---|" * len(esteps) + "---|---|")
    order = {"AL": 0, "CU": 1, "PB": 2}
    for key in sorted(groups, key=lambda k: (order.get(k[0], 9), k[1], k[2])):
        g = {r["estep"]: r for r in groups[key]}
        if 0 not in g:
            continue
        cells = [fmt(g[e]["back"], 4) if e in g else "" for e in esteps]
        small = g[min(g, key=lambda e: e if e > 0 else 9)]
        print(f"| {key[0]} | {key[1]:g} | {key[2]} | {fmt(g[0]['back'])} | " + " | ".join(cells) +
              f" | {ratio(g[0]['back'], small['back'])} | {1000 * g[0]['secs'] / g[0]['N']:.2f} |")
    print()


main()
