#!/usr/bin/env python3
"""Rebuilds the pulse-height spectra of a run from its list-mode file (--list-mode FILE.h5).

Every history with a deposit is in the file with its number, weight, the deposit and the
broadened pulse height of the program's own detector (the cells of the detector medium) and
of each [[scoring.detector]]. From them this script applies the thresholds and the logic
(veto, coincidence, addback) as the run did, forms the batch means and errors as the
program does (per-batch fractions rounded to single precision, sums in extended precision)
and writes the pulse-height columns of the run's spectrum.csv again (the counts of the
histories run and their batch errors, for the program's spectrum and every detector's):
with --check the run's spectrum.csv is read and each of these columns must be the same text,
bin for bin (exit status 1 naming the first bin that differs).

Usage: listmode_spectra.py FILE.h5 [OUT.csv]          (standard output without OUT.csv)
       listmode_spectra.py FILE.h5 --check spectrum.csv
A user can change the thresholds, the logic or the energy calibration here and rebuild.
"""
import sys

import h5py
import numpy as np

NBINS = 10000
NBATCH = 50


def text(v):
    return v.decode() if isinstance(v, bytes) else str(v)


def bstat(x):
    """Mean and standard error of batch values x[bins, 1..50] (float32), as the program's
    BSTAT: sums in extended precision batch after batch, the mean rounded to single before
    its square, a negative variance from rounding gives 0."""
    sx = np.zeros(x.shape[0], dtype=np.longdouble)
    sxx = np.zeros(x.shape[0], dtype=np.longdouble)
    for i in range(NBATCH):
        xi = x[:, i].astype(np.longdouble)
        sx += xi
        sxx += xi * xi
    m = (sx / NBATCH).astype(np.float32)
    var = sxx / NBATCH - m.astype(np.longdouble) * m.astype(np.longdouble)
    e = np.where(var > 0, np.sqrt((np.maximum(var, 0) / (NBATCH - 1)).astype(np.float64)), 0.0).astype(np.float32)
    return m, e


def fl(v):
    """A single-precision value as the double of its shortest decimal form (the program's)."""
    for p in range(6, 10):
        d = float("%.*g" % (p, float(v)))
        if np.float32(d) == v:
            return d
    return float(v)


def r12(v):
    return float("%.12g" % v)


class Spectrum:
    def __init__(self, key):
        self.key = key
        self.ph = np.zeros((NBINS + 1, NBATCH), dtype=np.float64)

    def add(self, batch, p, w, delta):
        q = p / delta + 1.0
        if 1.0 <= q < NBINS + 1.0:
            self.ph[int(q), batch] += w


def rebuild(path):
    """The header and the rows of the pulse-height columns of spectrum.csv from the file."""
    f = h5py.File(path, "r")
    a = f.attrs
    nperb = int(a["per_batch"])
    ncase = int(a["histories"])
    delta = float(np.float32(a["bin_width_mev"]))
    emaxph = float(a["list_up_to_mev"])
    names = [text(n) for n in a["detectors"]] if "detectors" in a else []
    thr = np.atleast_1d(a["thresholds_mev"]) if names else []
    logic = [text(l).split() for l in a["logic"]] if "logic" in a else []
    index = {n: i for i, n in enumerate(names)}

    hist = f["history"][:]
    wt = f["weight"][:].astype(np.float64)
    mdep = f["medium_deposit"][:]
    mph = f["medium_pulse_height"][:]
    dep = f["deposit"][:] if names else np.zeros((len(hist), 0))
    ph = f["pulse_height"][:] if names else np.zeros((len(hist), 0))

    main_sp = Spectrum("")
    dets = [Spectrum(n) for n in names]
    derived = []
    for l in logic:
        kind, ds = l[0], [index[n] for n in l[1:]]
        if kind == "veto":
            derived.append((kind, ds, [Spectrum(l[1] + "_vetoed_by_" + "+".join(l[2:]))]))
        elif kind == "coincidence":
            derived.append((kind, ds, [Spectrum(l[1] + "_coincident_with_" + l[2]),
                                       Spectrum(l[2] + "_coincident_with_" + l[1])]))
        else:
            derived.append((kind, ds, [Spectrum("addback_" + "+".join(l[1:]))]))

    for r in range(len(hist)):
        b = (int(hist[r]) - 1) // nperb
        w = wt[r]
        if mdep[r] > 0.0:
            main_sp.add(b, mph[r], w, delta)
        fired = [dep[r, d] > 0.0 and ph[r, d] > thr[d] for d in range(len(names))]
        for d in range(len(names)):
            if fired[d]:
                dets[d].add(b, ph[r, d], w, delta)
        for kind, ds, sp in derived:
            if kind == "veto":
                if fired[ds[0]] and not any(fired[d] for d in ds[1:]):
                    sp[0].add(b, ph[r, ds[0]], w, delta)
            elif kind == "coincidence":
                if fired[ds[0]] and fired[ds[1]]:
                    sp[0].add(b, ph[r, ds[0]], w, delta)
                    sp[1].add(b, ph[r, ds[1]], w, delta)
            else:
                s = 0.0
                m = 0
                for d in ds:
                    if fired[d]:
                        s += ph[r, d]
                        m += 1
                if m > 0:
                    sp[0].add(b, s, w, delta)

    spectra = [main_sp] + dets + [s for _, _, sp in derived for s in sp]
    nrun = NBATCH * nperb
    weighted = bool(np.any(wt != 1.0))
    stats = []
    for s in spectra:
        frac = (s.ph / nperb).astype(np.float32)
        stats.append(bstat(frac) + (np.nonzero(np.any(frac != 0, axis=1))[0], s.ph.sum(axis=1)))

    # The bins of the file: those the listing lists, and further up to the last bin scored.
    nlist = 0
    while nlist < NBINS and nlist * delta <= emaxph:
        nlist += 1
    nlast = max([int(st[2][-1]) if len(st[2]) else 0 for st in stats])
    nb = max(nlist, nlast)
    des = fl(np.float32(delta))
    head = "e_low_mev,e_high_mev,counts,counts_error" + "".join(
        ",counts_%s,counts_error_%s" % (s.key, s.key) for s in spectra[1:])
    rows = []
    for n in range(1, nb + 1):
        row = "%.12g,%.12g" % (r12((n - 1) * des), r12(n * des))
        for m, e, _, run in stats:
            c = "%.7g" % run[n] if weighted else "%d" % int(run[n])
            row += ",%s,%.7g" % (c, fl(e[n]) * nrun)
        rows.append(row)
    return head, rows


def columns(path, names):
    """The columns NAMES of a run's spectrum.csv (its comment line skipped), row by row."""
    lines = [l for l in open(path).read().splitlines() if not l.startswith("#")]
    head = lines[0].split(",")
    idx = [head.index(n) for n in names]
    return [",".join(r.split(",")[i] for i in idx) for r in lines[1:]]


def main():
    args = sys.argv[1:]
    check = None
    if len(args) == 3 and args[1] == "--check":
        check = args[2]
    elif len(args) not in (1, 2):
        sys.exit(__doc__)
    head, rows = rebuild(args[0])
    if check is None:
        text_out = head + "\n" + "\n".join(rows) + "\n"
        if len(args) == 2:
            open(args[1], "w").write(text_out)
        else:
            sys.stdout.write(text_out)
        return
    # Against the run's spectrum.csv: the same text in every column rebuilt, row by row.
    theirs = columns(check, head.split(","))
    for n, (a, b) in enumerate(zip(rows, theirs), start=1):
        if a != b:
            sys.exit("bin %d differs:\n  rebuilt: %s\n  the run: %s" % (n, a, b))
    print("%d bins of %d spectra rebuilt, the same as %s" % (min(len(rows), len(theirs)), len(head.split(",")) // 2 - 1,
                                                            check))


if __name__ == "__main__":
    main()
