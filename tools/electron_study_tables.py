#!/usr/bin/env python3
"""Tables of the electron step-size study (tools/electron_study.sh) from its results file,
in Markdown: the 1 MeV silicon slab against the step limit, the side studies, and backscatter
from thick targets. Three variants: the classic step, the random hinge without the spin factor
("hinge, Rutherford": single scattering below OMEGA0 = 20) and the random hinge as it is by
default ("hinge, Mott": spin factor, single scattering below OMEGA0 = 1000). Each value is
followed by its standard error; "ratio" columns divide by the value of the same variant at its
smallest step, with the combined standard error."""
import math
import sys
from collections import defaultdict


def parse(path):
    """The runs of a results file, each a dict; a run with a depth-dose curve (its "ddmax" line
    after its first) has dd = (depth of the maximum g/cm2, (maximum, error) MeV cm2/g, the
    bins)."""
    runs = []
    for line in open(path):
        t = line.split()
        if len(t) > 13 and t[2] == "ddmax":
            if runs and runs[-1]["med"] == t[0] and runs[-1]["T"] == float(t[1]) and "dd" not in runs[-1]:
                bins = [float(x) for x in t[14:] if not x.startswith("#")]
                runs[-1]["dd"] = (float(t[4]), (float(t[7]), float(t[8])), bins)
                runs[-1]["ddz"] = float(t[12])
            continue
        if len(t) < 29:
            continue
        r = dict(med=t[0], T=float(t[1]), thick=float(t[2]), alg=t[3], estep=float(t[5]),
                 smax=float(t[7]), omgss=float(t[11]), lay=int(t[13]), N=int(t[15]),
                 back=(float(t[17]), float(t[18])), trans=(float(t[20]), float(t[21])),
                 dep=(float(t[23]), float(t[24])), steps=float(t[26]), secs=float(t[28]),
                 t20=float(t[30]) if len(t) > 30 and t[29] == "t20" else None,
                 mott=int(t[32]) if len(t) > 32 and t[31] == "mott" else 0,
                 hard=float(t[34]) if len(t) > 34 and t[33] == "hard" else 2.0)
        if r["alg"] == "classic":
            r["var"] = "classic"
        elif r["alg"] == "mixed":
            r["var"] = "mixed"
        elif r["mott"] == 0 and r["omgss"] == 20.0:
            r["var"] = "hinge, Rutherford"
        elif r["mott"] == 1 and r["omgss"] == 1000.0:
            r["var"] = "hinge, Mott"
        else:
            r["var"] = f"hinge, Mott, OMGSS {r['omgss']:g}" if r["mott"] else f"hinge, OMGSS {r['omgss']:g}"
        runs.append(r)
    return runs


def fmt(v, d=4):
    return f"{v[0]:.{d}f} ± {v[1]:.{d}f}"


def ratio(a, b):
    if b[0] == 0 or a[0] == 0:
        return "—"
    r = a[0] / b[0]
    e = r * math.sqrt((a[1] / a[0]) ** 2 + (b[1] / b[0]) ** 2)
    return f"{r:.3f} ± {e:.3f}"


VARS = ("classic", "hinge, Rutherford", "hinge, Mott", "mixed")


def main():
    runs = parse(sys.argv[1])
    plain = [r for r in runs if r["lay"] == 1 and r["var"] in VARS and r["estep"] == 0 and "dd" not in r]

    print("### 1 MeV electrons on 0.2 cm of silicon, against the largest step\n")
    print("| variant | largest step (cm) | backscatter per electron | through the back | mean deposit (MeV) "
          "| backscatter / smallest step | deposit / smallest step | steps per history | ms per history |")
    print("|---|---|---|---|---|---|---|---|---|")
    for var in VARS:
        rows = [r for r in plain if r["med"] == "SI" and r["thick"] == 0.2 and r["var"] == var]
        rows.sort(key=lambda r: -(r["smax"] if r["smax"] > 0 else 1e9))
        if not rows:
            continue
        ref = rows[-1]
        for r in rows:
            s = "none (data file's TMXS)" if r["smax"] == 0 else f"{r['smax']:g}"
            print(f"| {var} | {s} | {fmt(r['back'])} | {fmt(r['trans'], 5)} | {fmt(r['dep'])} | "
                  f"{ratio(r['back'], ref['back'])} | {ratio(r['dep'], ref['dep'])} | {r['steps']:.0f} | "
                  f"{1000 * r['secs'] / r['N']:.2f} |")
    print()

    side = [r for r in runs if r["med"] == "SI" and r["smax"] == 0 and
            (r["lay"] != 1 or r["var"] not in VARS or r["thick"] == 0.15)]
    if side:
        print("### Side studies, 1 MeV on silicon (default step limits)\n")
        print("| case | variant | backscatter | through the back | mean deposit (MeV) | ms per history |")
        print("|---|---|---|---|---|---|")
        for r in sorted(side, key=lambda r: (r["thick"], r["lay"], r["var"])):
            what = f"{r['thick']:g} cm"
            if r["lay"] != 1:
                what += f", {r['lay']} layers"
            print(f"| {what} | {r['var']} | {fmt(r['back'])} | {fmt(r['trans'], 5)} | {fmt(r['dep'])} | "
                  f"{1000 * r['secs'] / r['N']:.2f} |")
        print()

    print("### Backscatter from thick targets (1 cm)\n")
    print("Default step limits, and for the hinge with the spin factor also a largest step of r0/32 "
          "(r0: the silicon CSDA range scaled by density).\n")
    print("| medium | T (MeV) | classic | hinge, Rutherford | hinge, Mott | hinge, Mott, r0/32 "
          "| Mott default / r0/32 | Mott / classic | ms per history (classic, Mott) |")
    print("|---|---|---|---|---|---|---|---|---|")
    thick = [r for r in plain if r["thick"] == 1.0]
    cases = defaultdict(dict)
    for r in thick:
        key = (r["med"], r["T"])
        slot = r["var"] if r["smax"] == 0 else r["var"] + " short"
        if slot in ("classic", "hinge, Rutherford", "hinge, Mott", "hinge, Mott short"):
            cases[key][slot] = r
    order = {"AL": 0, "CU": 1, "PB": 2}
    for key in sorted(cases, key=lambda k: (order.get(k[0], 9), k[1])):
        c = cases[key]
        cell = lambda s: fmt(c[s]["back"]) if s in c else ""
        rat = lambda a, b: ratio(c[a]["back"], c[b]["back"]) if a in c and b in c else ""
        ms = lambda s: f"{1000 * c[s]['secs'] / c[s]['N']:.2f}" if s in c else "—"
        print(f"| {key[0]} | {key[1]:g} | {cell('classic')} | {cell('hinge, Rutherford')} | {cell('hinge, Mott')} | "
              f"{cell('hinge, Mott short')} | {rat('hinge, Mott', 'hinge, Mott short')} | "
              f"{rat('hinge, Mott', 'classic')} | {ms('classic')}, {ms('hinge, Mott')} |")
    print()

    dd = defaultdict(dict)
    for r in runs:
        if "dd" in r and r["lay"] == 1 and r["smax"] == 0 and r["estep"] == 0 and r["hard"] == 2.0 and \
                r["var"] in ("classic", "hinge, Mott", "mixed"):
            dd[(r["med"], r["T"])][r["var"]] = r
    if dd:
        steps = ("classic", "hinge, Mott", "mixed")
        print("### Thick targets: backscatter and depth-dose maximum\n")
        print("1 cm, default step limits, the depth-dose curve in bins of r0/40; the maximum is the largest bin "
              "(depth: its middle).\n")
        print("| medium | T (MeV) | backscatter: classic | hinge | mixed | depth of the maximum (g/cm²): classic, "
              "hinge, mixed | maximum (MeV cm²/g): classic | hinge | mixed |")
        print("|---|---|---|---|---|---|---|---|---|")
        order = {"AL": 0, "CU": 1, "GRAPHITE": 2}
        for key in sorted(dd, key=lambda k: (order.get(k[0], 9), k[0], k[1])):
            c = dd[key]
            back = " | ".join(fmt(c[v]["back"]) if v in c else "" for v in steps)
            depth = ", ".join(f"{c[v]['dd'][0]:.4f}" if v in c else "—" for v in steps)
            peak = " | ".join(fmt(c[v]["dd"][1], 2) if v in c else "" for v in steps)
            print(f"| {key[0]} | {key[1]:g} | {back} | {depth} | {peak} |")
        print()


if __name__ == "__main__":
    main()
