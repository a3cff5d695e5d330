#!/usr/bin/env python3
"""Writes small, valid input files for the tests: cross-section data files and the run
parameter files of slabdet and cyldet.

Usage
-----
  make_fixture.py xse OUT [options]     a cross-section data file
  make_fixture.py slab OUT [P=V ...]    a slabdet run parameter file (126 numbers)
  make_fixture.py cyl OUT [P=V ...]     a cyldet run parameter file (65 numbers)
  make_fixture.py twelve DIR            rewrites the committed fixtures of DIR
                                        (twelve.xse, slab_basic.dat, cyl_basic.dat)

Options of `xse` (every option has a default; the defaults give tests/fixtures/twelve.xse):
  --media A,B,...     media to write, in this order, from the built-in list
                      NAI SI GE POLYPROPYLENE AIR H2O AL PB CU FE CZT CDTE (default: all twelve)
  --name OLD=NEW      write medium OLD under the label name NEW (repeatable; e.g. NAI=NaI to
                      test a name that differs in case, NAI=" NAI" for a name shifted by a column)
  --rayleigh LIST     media whose sections carry Rayleigh records: "all", "none" (default)
                      or a comma list
  --layout A|B|AB     medium header line in layout A (default), B (",COMPOSITION IS :" after NE,
                      flags in columns 54, 64, 74), or AB (alternating A, B, A, ...)
  --flags F1,F2,F3    the three one-digit flags of the header line (default 1,2,3)
  --filler N          N lines that are not label lines before each section (default 0)
  --meke N --mge N --ngr N   interval counts (default 12, 12, 4)
  --ae --ap --ue --up E      energy limits, MeV (default 0.512, 0.001, 5.0, 5.0)
  --gmfp X            photon mean free path, radiation lengths (default 1.0)
  --gbr1 P --gbr2 P   photon branching ratios: pair; pair + Compton (default 0.0, 0.8)
  --cohe F            Rayleigh factor of the mean free path (default 0.9)
  --qmax Q            Rayleigh table: q = x**2 uniform in [0, Q] (default 1.0, 1/Angstrom**2)
  --esig S --psig S   electron, positron total interaction coefficients, 1/X0 (default 0, 0)
  --ebr1 --pbr1 --pbr2 P     electron and positron branching ratios (default 0.5, 0.25, 0.5)
  --dedx S            stopping power of electrons and positrons, MeV cm2/g (default 1.5): the
                      file holds S * RHO * RLC (MeV per radiation length)
  --tmxs T            largest multiple-scattering step, radiation lengths (default 0.01);
                      TEFF0 = T/200
  --locator-shift D   add D to the electron and photon locator intercepts (default 0); a shift of
                      -2 or +2 moves the grid off the energies, for the locator checks
  --eke-shift D --ge-shift D   the same for the electron or the photon locator alone
  --rco A0,A1         Rayleigh locator (default 1, NGR - 0.001)
  --override M:KEY=V  set one count of medium M's integer record (KEY: MSGE MGE MSEKE MEKE
                      MLEKE MCMFP MRANGE IRAYL) or NE, writing the groups it sizes to match
                      (NE, MEKE, MGE; repeatable); e.g. NAI:MEKE=151 for a limit test

Run parameter files: P=V sets position P (1-based) to V after the defaults of the basic file
(slab_basic.dat / cyl_basic.dat); positions may be given as ranges: 22-61=1.

What the fixtures show
----------------------
twelve.xse      the twelve built-in media, names exactly as the programs request them; AE 0.512,
                AP 0.001, UE = UP = 5 MeV; realistic RHO (NIST), RLC (Tsai's formula), XCC, BLCC
                (Bethe's multiple-scattering constants), screening parameters (Bethe-Heitler with
                Coulomb correction) and K edges; all energy tables constant (slope 0), so that a
                transport test predicts its result analytically: photon mean free path one
                radiation length, no pair production, Compton 80 %, photo-absorption 20 %; no
                discrete electron or positron interactions; stopping power 1.5 MeV cm2/g;
                no Rayleigh records. tests/fixtures/README.md lists the values.
slab_basic.dat  a 0.662 MeV photon pencil beam along +z starting at the centre of the front face
                of the central cell of the first layer (region 14) of an all-NaI slab detector
                (cells 2 cm x 2 cm x 1 cm), 1000 histories, bins of 1 keV, no broadening.
cyl_basic.dat   the same beam on the axis of an all-NaI cylinder detector (radius 1 cm, four rings
                of 0.5 cm, eight slabs of 0.25 cm), starting in region 2.
"""
import math
import sys

RMASS = 0.5110034  # electron rest energy, MeV (the kernel's single-precision constant)
ALPHA = 1.0 / 137.036  # fine-structure constant (CODATA)

# Atomic weights and K-shell edge energies (keV) of the elements used: Debian's X-ray
# interaction library (xraylib 4.0, AtomicWeight, EdgeEnergy(Z, K_SHELL)).
ELEMENTS = {
    1: ("H", 1.01, 0.0136),
    6: ("C", 12.01, 0.2838),
    7: ("N", 14.01, 0.4016),
    8: ("O", 16.00, 0.5320),
    11: ("NA", 23.00, 1.0721),
    13: ("AL", 26.97, 1.5596),
    14: ("SI", 28.09, 1.8389),
    18: ("AR", 39.94, 3.2060),
    26: ("FE", 55.85, 7.1120),
    29: ("CU", 63.54, 8.9789),
    30: ("ZN", 65.38, 9.6586),
    32: ("GE", 72.59, 11.1031),
    48: ("CD", 112.41, 26.7112),
    52: ("TE", 127.60, 31.8138),
    53: ("I", 126.91, 33.1694),
    82: ("PB", 207.21, 88.0045),
}

# The built-in media: density (g/cm3) and composition. Densities: NIST material and element
# tables as given by xraylib 4.0 (GetCompoundDataNISTByName, ElementDensity); CZT
# (Cd0.9Zn0.1Te), which NIST does not list, 5.78 g/cm3 (the usual published value of the
# detector crystal). Compositions: atoms per formula unit ("atoms"), or NIST mass fractions
# ("mass") for air.
MEDIA = [
    ("NAI", 3.667, "atoms", {11: 1, 53: 1}),
    ("SI", 2.33, "atoms", {14: 1}),
    ("GE", 5.323, "atoms", {32: 1}),
    ("POLYPROPYLENE", 0.9, "atoms", {6: 1, 1: 2}),
    ("AIR", 1.20479e-3, "mass", {6: 0.000124, 7: 0.755267, 8: 0.231781, 18: 0.012827}),
    ("H2O", 1.0, "atoms", {1: 2, 8: 1}),
    ("AL", 2.699, "atoms", {13: 1}),
    ("PB", 11.35, "atoms", {82: 1}),
    ("CU", 8.96, "atoms", {29: 1}),
    ("FE", 7.874, "atoms", {26: 1}),
    ("CZT", 5.78, "atoms", {48: 0.9, 30: 0.1, 52: 1}),
    ("CDTE", 6.2, "atoms", {48: 1, 52: 1}),
]


def coulomb_fc(z):
    """Coulomb correction f_c(Z) (Davies, Bethe, Maximon, Phys. Rev. 93 (1954) 788)."""
    a2 = (ALPHA * z) ** 2
    return a2 * (1.0 / (1.0 + a2) + 0.20206 - 0.0369 * a2 + 0.0083 * a2 ** 2 - 0.002 * a2 ** 3)


def tsai_l(z):
    """L_rad, L'_rad of Tsai, Rev. Mod. Phys. 46 (1974) 815, Table B.2 (Z <= 4) and eq. 3.66."""
    table = {1: (5.31, 6.144), 2: (4.79, 5.621), 3: (4.74, 5.805), 4: (4.71, 5.924)}
    if z in table:
        return table[z]
    return math.log(184.15 * z ** (-1.0 / 3.0)), math.log(1194.0 * z ** (-2.0 / 3.0))


def composition(kind, comp):
    """Atom fractions p (as PZ) and mass fractions w of a composition."""
    if kind == "atoms":
        pz = dict(comp)
        tot = sum(pz[z] * ELEMENTS[z][1] for z in pz)
        w = {z: pz[z] * ELEMENTS[z][1] / tot for z in pz}
    else:
        w = dict(comp)
        pz = {z: w[z] / ELEMENTS[z][1] for z in w}
        s = max(pz.values())
        pz = {z: pz[z] / s for z in pz}  # relative to the most frequent atom
    return pz, w


def medium_physics(rho, kind, comp):
    """Radiation length (cm), multiple-scattering constants and screening parameters."""
    pz, w = composition(kind, comp)
    # Radiation length, Tsai eq. 3.66: 1/(rho X0) = sum w_i (4 alpha r_e^2 N_A / A_i)
    # [Z^2 (L_rad - f_c) + Z L'_rad], 4 alpha r_e^2 N_A = 1.39585E-3 cm2/mol.
    s = 0.0
    for z in w:
        lrad, lprad = tsai_l(z)
        s += w[z] / ELEMENTS[z][1] * (z * z * (lrad - coulomb_fc(z)) + z * lprad)
    rlc = 1.0 / (1.39585e-3 * s * rho)
    # Multiple scattering (Bethe, Phys. Rev. 89 (1953) 1256): XCC^2 = 0.156915 rho
    # sum w Z(Z+1)/A (MeV2/cm); BLCC = 7573.7 rho sum w Z(Z+1)/A / exp<ln(Z^(2/3)(1.13 +
    # 3.76 (alpha Z)^2))>, the mean weighted by p Z(Z+1) (1/cm).
    zz = sum(w[z] * z * (z + 1) / ELEMENTS[z][1] for z in w)
    wt = {z: pz[z] * z * (z + 1) for z in pz}
    lnscr = sum(wt[z] * math.log(z ** (2.0 / 3.0) * (1.13 + 3.76 * (ALPHA * z) ** 2)) for z in wt)
    lnscr /= sum(wt.values())
    xcc = math.sqrt(0.156915 * rho * zz)
    blcc = 7573.7 * rho * zz / math.exp(lnscr)
    # Screened Bethe-Heitler parameters (Koch and Motz, Rev. Mod. Phys. 31 (1959) 920; Butcher
    # and Messel, Nucl. Phys. 20 (1960) 15): weights p Z (Z + xi), xi = L'_rad/(L_rad - f_c)
    # (Tsai eq. 3.67); L = (4/3)<ln Z> (j = 1, below 50 MeV), + 4<f_c> (j = 2).
    om = {}
    for z in pz:
        lrad, lprad = tsai_l(z)
        om[z] = pz[z] * z * (z + lprad / (lrad - coulomb_fc(z)))
    so = sum(om.values())
    lnz = sum(om[z] * math.log(z) for z in om) / so
    fc = sum(om[z] * coulomb_fc(z) for z in om) / so
    dl = [[0.0] * 6 for _ in range(6)]  # dl[case][k], k = DL1..DL6
    alphi, bpar, delpos = [], [], []
    delcm = 136.0 * RMASS * math.exp(-lnz / 3.0)
    for j in (0, 1):
        lc = 4.0 / 3.0 * lnz + (4.0 * fc if j == 1 else 0.0)
        a0, b0, c0 = 21.196 - lc, 20.867 - lc, 20.7025 - lc
        for case, (f0, c1, c2) in enumerate(((a0, -3.898, 0.9805), (b0, -3.242, 0.625),
                                             (c0, -2.914, 0.44725))):
            dl[3 * j + case] = [1.0, c1 / f0, c2 / f0, (21.12 - lc) / f0, -4.184 / f0, 0.952]
        alphi.append(4.0 / 3.0 * math.log(2.0) * a0 / b0)
        bpar.append(6.0 * c0 / (6.0 * c0 + a0))
        delpos.append((math.exp((21.12 - lc) / 4.184) - 0.952) / delcm)
    return dict(pz=pz, w=w, rlc=rlc, xcc=xcc, blcc=blcc, dl=dl, alphi=alphi, bpar=bpar,
                delpos=delpos, delcm=delcm)


def efield(v):
    """One value of the value records, 1P,E14.5."""
    v = float(v) + 0.0  # no negative zero
    s = "%14.5E" % v
    if len(s) != 14:
        raise ValueError("value %r does not fit E14.5 with a two-digit exponent" % v)
    return s


def value_group(values):
    """A value group: five to a line, a group of no values still one line."""
    values = list(values)
    if not values:
        return [" "]
    return [" " + "".join(efield(v) for v in values[i:i + 5]) for i in range(0, len(values), 5)]


def int_record(values):
    return " " + "".join("%5d" % v for v in values)


def locator(xlo, xhi, n, shift):
    """Locator (A0, A1) of n equal intervals in x: xlo maps to 2, xhi to n - 1, so that half an
    interval below xlo and anything up to xhi lands in 1 ... n."""
    a1 = (n - 3) / (xhi - xlo)
    return 2.0 - a1 * xlo + shift, a1


def section(name, label, opts, rayleigh, layout, overrides):
    rho, kind, comp = next((m[1], m[2], m[3]) for m in MEDIA if m[0] == name)
    ph = medium_physics(rho, kind, comp)
    counts = dict(MSGE=opts["mge"], MGE=opts["mge"], MSEKE=opts["meke"], MEKE=opts["meke"],
                  MLEKE=opts["meke"], MCMFP=opts["mge"], MRANGE=opts["meke"],
                  IRAYL=1 if rayleigh else 0, NE=len(ph["pz"]), NGR=opts["ngr"])
    counts.update(overrides)
    meke, mge, ngr = counts["MEKE"], counts["MGE"], counts["NGR"]
    lines = ["%-72s" % (" MEDIUM=" + "%-24s" % label + "    written by make_fixture.py")]
    ne = counts["NE"]
    f1, f2, f3 = opts["flags"]
    head = " COMP,RHO=%11.5E,NE=%2d" % (rho, ne)
    if layout == "A":
        lines.append(head + ", MFLAG1=%d, MFLAG2=%d, MFLAG3=%d" % (f1, f2, f3))
    else:
        lines.append(head + ",COMPOSITION IS :" + ", MFLAG1=%d, MFLAG2=%d, MFLAG3=%d" % (f1, f2, f3))
    els = sorted(ph["pz"])
    for k in range(ne):
        z = els[k % len(els)]
        sym, a, _ = ELEMENTS[z]
        p = ph["pz"][z]
        lines.append(" ASYM=%-2s,Z=%3s,A=%9.3f,PZ=%12.5E,RHOZ=%12.5E" % (sym, "%d." % z, a, p, p * a))
    ae, ap, ue, up = opts["ae"], opts["ap"], opts["ue"], opts["up"]
    lines += value_group([ph["rlc"], ae, ap, ue, up])
    lines.append(int_record([counts[k] for k in
                             ("MSGE", "MGE", "MSEKE", "MEKE", "MLEKE", "MCMFP", "MRANGE", "IRAYL")]))
    dl = ph["dl"]
    lines += value_group([dl[c][k] for c in range(6) for k in range(6)])
    lines += value_group([ph["delcm"]] + [v for j in range(2) for v in
                                           (ph["alphi"][j], ph["bpar"][j], ph["delpos"][j])])
    rlc = ph["rlc"]
    tmxs = opts["tmxs"]
    lines += value_group([0.0, tmxs / 200.0, ph["blcc"] * rlc, ph["xcc"] * math.sqrt(rlc)])
    eke0, eke1 = locator(math.log(ae - RMASS), math.log(ue - RMASS), max(meke, 4),
                         opts["locator_shift"] + opts["eke_shift"])
    lines += value_group([eke0, eke1])
    dedx = opts["dedx"] * rho * rlc
    e_int = [opts["esig"], 0.0, opts["psig"], 0.0, dedx, 0.0, dedx, 0.0, opts["ebr1"], 0.0,
             opts["pbr1"], 0.0, opts["pbr2"], 0.0, tmxs, 0.0]
    lines += value_group(e_int * meke)
    kedge = max(ph["pz"])
    ge0, ge1 = locator(math.log(ap), math.log(up), max(mge, 4),
                       opts["locator_shift"] + opts["ge_shift"])
    lines += value_group([ELEMENTS[kedge][2] * 1.0e-3, ge0, ge1])
    lines += value_group([opts["gmfp"], 0.0, opts["gbr1"], 0.0, opts["gbr2"], 0.0] * mge)
    if counts["IRAYL"] == 1:
        lines.append(int_record([ngr]))
        rco = opts["rco"] if opts["rco"] else (1.0, ngr - 0.001)
        lines += value_group(rco)
        # q = x**2 = qmax * r: with L = int(RCO1 r + RCO0), r = (L - RCO0 + t)/RCO1; the line
        # RSCT1 r + RSCT0 = qmax r in every interval.
        lines += value_group([0.0, opts["qmax"]] * ngr)
        lines += value_group([opts["cohe"], 0.0] * mge)
    return lines


def write_xse(path, opts):
    names = opts["media"]
    lines = []
    for i, name in enumerate(names):
        lines += [" FILLER LINE %d BEFORE %s" % (k + 1, name) for k in range(opts["filler"])]
        lay = opts["layout"]
        if lay == "AB":
            lay = "AB"[i % 2]
        ray = opts["rayleigh"] == "all" or name in opts["rayleigh"].split(",")
        ov = {k: v for (m, k, v) in opts["override"] if m == name}
        lines += section(name, opts["names"].get(name, name), opts, ray, lay, ov)
    with open(path, "w") as f:
        f.write("\n".join(line.rstrip() if not line.startswith(" MEDIUM=") else line
                          for line in lines) + "\n")


def slab_basic():
    p = [0.0] * 127  # 1-based
    p[1:9] = [0.662, 1000, 0.001, 0.8, 1.0, 1.0, 0.0, 0]  # EI NCASE DELTAE EMAXPH ISOURC DETMED RESOL IQI
    p[9:19] = [2.0] * 10  # row and column widths, cm
    p[19:22] = [1.0] * 3  # layer thicknesses 1..3, cm
    p[22:62] = [1] * 40  # regions 2..41: NAI
    p[62:66] = [0.0, 0.0, 0.0, 14]  # XI YI ZI IRI: front face of the central cell of layer 1
    p[66] = 1.0  # layer 4 thickness
    p[67:127] = [1] * 60  # regions 42..101: NAI
    return p


def cyl_basic():
    p = [0.0] * 66
    p[1:9] = [0.662, 1000, 0.001, 0.8, 1.0, 1.0, 0.0, 0]
    p[9:14] = [1.0, 0.5, 0.5, 0.5, 0.5]  # radius of ring 1, thicknesses of rings 2..5, cm
    p[14:22] = [0.25] * 8  # slab thicknesses, cm
    p[22:62] = [1] * 40  # regions 2..41: NAI
    p[62:66] = [0.0, 0.0, 0.0, 2]  # XI YI ZI IRI: on the axis, front face of slab 1
    return p


def fmt_num(v):
    if float(v).is_integer() and abs(v) < 1e15:
        return "%d" % int(v)
    return repr(float(v))


def write_params(path, p, sets):
    for s in sets:
        key, val = s.split("=", 1)
        lo, _, hi = key.partition("-")
        for i in range(int(lo), int(hi or lo) + 1):
            if not 1 <= i < len(p):
                raise SystemExit("position %d outside 1..%d" % (i, len(p) - 1))
            p[i] = float(val)
    vals = p[1:]
    with open(path, "w") as f:
        for i in range(0, len(vals), 10):
            f.write(" ".join(fmt_num(v) for v in vals[i:i + 10]) + "\n")


DEFAULTS = dict(media=[m[0] for m in MEDIA], names={}, rayleigh="none", layout="A",
                flags=(1, 2, 3), filler=0, meke=12, mge=12, ngr=4, ae=0.512, ap=0.001,
                ue=5.0, up=5.0, gmfp=1.0, gbr1=0.0, gbr2=0.8, cohe=0.9, qmax=1.0, esig=0.0,
                psig=0.0, ebr1=0.5, pbr1=0.25, pbr2=0.5, dedx=1.5, tmxs=0.01,
                locator_shift=0.0, eke_shift=0.0, ge_shift=0.0, rco=None, override=[])


def parse_xse(args):
    o = dict(DEFAULTS)
    o["names"], o["override"] = {}, []
    it = iter(args)
    for a in it:
        if not a.startswith("--"):
            raise SystemExit("unexpected argument " + a)
        key = a[2:].replace("-", "_")
        v = next(it)
        if key == "media":
            o["media"] = v.split(",")
        elif key == "name":
            old, new = v.split("=", 1)
            o["names"][old] = new
        elif key == "flags":
            o["flags"] = tuple(int(x) for x in v.split(","))
        elif key == "rco":
            o["rco"] = tuple(float(x) for x in v.split(","))
        elif key == "override":
            m, kv = v.split(":", 1)
            k, val = kv.split("=", 1)
            o["override"].append((m, k, int(val)))
        elif key in ("rayleigh", "layout"):
            o[key] = v
        elif key in ("filler", "meke", "mge", "ngr"):
            o[key] = int(v)
        elif key in DEFAULTS:
            o[key] = float(v)
        else:
            raise SystemExit("unknown option " + a)
    known = [m[0] for m in MEDIA]
    for m in o["media"]:
        if m not in known:
            raise SystemExit("unknown medium %s (built-in: %s)" % (m, " ".join(known)))
    return o


def main(argv):
    if len(argv) < 3 or argv[1] not in ("xse", "slab", "cyl", "twelve"):
        raise SystemExit(__doc__)
    what, out, rest = argv[1], argv[2], argv[3:]
    if what == "xse":
        write_xse(out, parse_xse(rest))
    elif what == "slab":
        write_params(out, slab_basic(), rest)
    elif what == "cyl":
        write_params(out, cyl_basic(), rest)
    else:
        import os
        write_xse(os.path.join(out, "twelve.xse"), parse_xse([]))
        write_params(os.path.join(out, "slab_basic.dat"), slab_basic(), [])
        write_params(os.path.join(out, "cyl_basic.dat"), cyl_basic(), [])


if __name__ == "__main__":
    main(sys.argv)
