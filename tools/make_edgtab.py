#!/usr/bin/python3
"""Writes kernel/samplers/edgtab.cpp, the atomic table of K-shell fluorescence (Z = 1..100).

Run with the system Python, which sees Debian's python3-xraylib module:

    /usr/bin/python3 tools/make_edgtab.py            # writes kernel/samplers/edgtab.cpp
    /usr/bin/python3 tools/make_edgtab.py -          # writes the table to standard output

Source of every column: xraylib (T. Schoonjans et al., Spectrochim. Acta B 66 (2011) 776),
Debian package python3-xraylib:
  EALF1  K-alpha-1 energy, keV   LineEnergy(Z, KL3_LINE)  (xraylib's KA1_LINE is KL3)
  EALF2  K-alpha-2 energy, keV   LineEnergy(Z, KL2_LINE)  (KA2_LINE is KL2)
  EBET1  K-beta-1 energy, keV    LineEnergy(Z, KM3_LINE)  (KB1_LINE is KM3)
  EBET2  K-beta-2 energy, keV    LineEnergy(Z, KN3_LINE)  (KB2_LINE is KN3)
  OMEGA  K-shell fluorescence yield, FluorYield(Z, K_SHELL)
  PHOTOK fraction of photoabsorptions above the K edge taken by the K shell, 1 - 1/J_K with
         J_K = JumpFactor(Z, K_SHELL), the K-edge jump ratio
  PKA1.. relative intensities from the radiative rates RadRate(Z, line), scaled so that
  PKB2   K-alpha-1 (KL3) = 100:
           PKA1 = 100, PKA2 = KL2 / KL3
           PKB1 = (KM2 + KM3) / KL3: K-beta-1 is taken as the unresolved K-beta-1,3 doublet
                  (K-M3 and K-M2, less than 1 % apart in energy), emitted at the KM3 energy
           PKB2 = (K-N1..N7 + K-O1..O7 + K-P1..P5) / KL3: K-beta-2 is taken as every
                  transition from the N and outer shells, emitted at the KN3 energy
Rounding as in the reference rows: energies to 1 eV, OMEGA to 4 decimals, PHOTOK to 3,
intensities to 0.1.

Where xraylib holds no value (line energies of the lightest elements, a fluorescence yield or a
jump ratio above Z = 98) the line energy is 0 (no line) and OMEGA or PHOTOK is interpolated
linearly in Z between the nearest rows that have one, so that no PHOTOK entry is 0.

Rules of the system's table applied over xraylib's values (no fluorescence for the light
elements, lines that the table does not carry):
  OMEGA = PKA2 = EALF2 = 0 for Z <= 12 (a line of zero intensity carries no energy)
  EBET1 = PKB1 = 0 for Z <= 11;  EBET2 = 0 for Z <= 29;  PKB2 = 0 for Z <= 35
  PHOTOK = 1.0 for Z <= 10;  PKA1 = 100 throughout
Reference values that stand over xraylib's (REFERENCE_ROWS below): the eight reference rows
of the system's atomic table (Z = 1, 6, 13, 14, 32, 53, 82, 100) as the system's design prints
them, and its PHOTOK = 0.928 at Z = 11, the first value after the light elements.
"""

import sys
from pathlib import Path

import xraylib as xrl

COLUMNS = ["EALF1", "EALF2", "EBET1", "EBET2", "OMEGA", "PHOTOK", "PKA1", "PKA2", "PKB1", "PKB2"]
ZMAX = 100

# The system's reference rows: EALF1, EALF2, EBET1, EBET2 (keV), OMEGA, PHOTOK, PKA1, PKA2,
# PKB1, PKB2. They stand over xraylib's values.
REFERENCE_ROWS = {
    1: (0, 0, 0, 0, 0, 1.0, 100, 0, 0, 0),
    6: (0.277, 0, 0, 0, 0, 1.0, 100, 0, 0, 0),
    13: (1.487, 1.486, 1.557, 0, 0.0357, 0.916, 100, 50, 2.8, 0),
    14: (1.74, 1.739, 1.836, 0, 0.047, 0.911, 100, 50, 4.0, 0),
    32: (9.886, 9.855, 10.98, 11.1, 0.54, 0.868, 100, 51.3, 22.2, 0),
    53: (28.612, 28.317, 32.3, 33.0, 0.882, 0.835, 100, 53.8, 29.0, 6.1),
    82: (74.969, 72.804, 84.936, 87.3, 0.968, 0.788, 100, 59.3, 33.8, 10.2),
    100: (122.19, 116.28, 137.69, 141.7, 0.98, 0.746, 100, 64.8, 34.5, 13.5),
}
# Single entries of the reference table outside the eight rows.
REFERENCE_ENTRIES = {(11, "PHOTOK"): 0.928}

DIGITS = {"EALF1": 3, "EALF2": 3, "EBET1": 3, "EBET2": 3, "OMEGA": 4, "PHOTOK": 3,
          "PKA1": 1, "PKA2": 1, "PKB1": 1, "PKB2": 1}


def value(fn, *args):
    """xraylib's value, or None where it has none (it raises ValueError there)."""
    try:
        v = fn(*args)
    except ValueError:
        return None
    return v if v > 0 else None


def rate(z, line):
    return value(xrl.RadRate, z, line) or 0.0


def lines(prefix, count):
    return [getattr(xrl, "%s%d_LINE" % (prefix, k)) for k in range(1, count + 1)]


def xraylib_row(z):
    row = {
        "EALF1": value(xrl.LineEnergy, z, xrl.KL3_LINE) or 0.0,
        "EALF2": value(xrl.LineEnergy, z, xrl.KL2_LINE) or 0.0,
        "EBET1": value(xrl.LineEnergy, z, xrl.KM3_LINE) or 0.0,
        "EBET2": value(xrl.LineEnergy, z, xrl.KN3_LINE) or 0.0,
        "OMEGA": value(xrl.FluorYield, z, xrl.K_SHELL),
        "PHOTOK": None,
        "PKA1": 100.0,
        "PKA2": 0.0, "PKB1": 0.0, "PKB2": 0.0,
    }
    jump = value(xrl.JumpFactor, z, xrl.K_SHELL)
    if jump is not None and jump > 1.0:
        row["PHOTOK"] = 1.0 - 1.0 / jump
    ka1 = rate(z, xrl.KL3_LINE)
    if ka1 > 0:
        row["PKA2"] = 100.0 * rate(z, xrl.KL2_LINE) / ka1
        row["PKB1"] = 100.0 * (rate(z, xrl.KM2_LINE) + rate(z, xrl.KM3_LINE)) / ka1
        outer = lines("KN", 7) + lines("KO", 7) + lines("KP", 5)
        row["PKB2"] = 100.0 * sum(rate(z, l) for l in outer) / ka1
    return row


def apply_rules(z, row):
    if z <= 12:
        row["OMEGA"] = row["PKA2"] = row["EALF2"] = 0.0
    if z <= 11:
        row["EBET1"] = row["PKB1"] = 0.0
    if z <= 29:
        row["EBET2"] = 0.0
    if z <= 35:
        row["PKB2"] = 0.0
    if z <= 10:
        row["PHOTOK"] = 1.0
    row["PKA1"] = 100.0


def build():
    table = {z: xraylib_row(z) for z in range(1, ZMAX + 1)}
    for z, row in table.items():
        apply_rules(z, row)
    for z, ref in REFERENCE_ROWS.items():
        table[z] = dict(zip(COLUMNS, map(float, ref)))
    for (z, col), v in REFERENCE_ENTRIES.items():
        table[z][col] = v
    # Gaps of xraylib in OMEGA and PHOTOK: linear in Z between the nearest rows that have one.
    for col in ("OMEGA", "PHOTOK"):
        for z in range(1, ZMAX + 1):
            if table[z][col] is None:
                lo = max(k for k in range(1, z) if table[k][col] is not None)
                hi = min(k for k in range(z + 1, ZMAX + 1) if table[k][col] is not None)
                table[z][col] = table[hi][col] + (hi - z) * (table[lo][col] - table[hi][col]) / (hi - lo)
    for z in table:
        if z not in REFERENCE_ROWS:
            for col in COLUMNS:
                if (z, col) not in REFERENCE_ENTRIES:
                    table[z][col] = round(table[z][col], DIGITS[col])
    assert all(table[z]["PHOTOK"] > 0 for z in table), "a PHOTOK entry is 0"
    return table


def literal(v):
    text = repr(float(v))
    return text + "f"


def source(table):
    out = []
    out.append("// The atomic table of K-shell fluorescence, Z = 1..100: K line energies, fluorescence")
    out.append("// yields, K-shell fractions of photoabsorption and relative line intensities.")
    out.append("// Generated by tools/make_edgtab.py from xraylib %s (Debian python3-xraylib; T. Schoonjans"
               % getattr(xrl, "__version__", ""))
    out.append("// et al., Spectrochim. Acta B 66 (2011) 776), with the reference rows Z = 1, 6, 13, 14, 32,")
    out.append("// 53, 82, 100 and PHOTOK(11) of the system's table standing over xraylib's values; the")
    out.append("// script says how each column is formed. Do not edit: run the script.")
    out.append('#include "samplers/edgtab.h"')
    out.append("")
    out.append("namespace {")
    out.append("// Z, EALF1, EALF2, EBET1, EBET2 (keV), OMEGA, PHOTOK, PKA1, PKA2, PKB1, PKB2 (PKA1 = 100)")
    out.append("constexpr float ROWS[100][11] = {")
    for z in range(1, ZMAX + 1):
        vals = ", ".join(literal(table[z][c]) for c in COLUMNS)
        out.append("    {%d, %s}," % (z, vals))
    out.append("};")
    out.append("} // namespace")
    out.append("")
    out.append("Edgtab EDGTAB = [] {")
    out.append("    Edgtab t{};")
    out.append("    for (const auto& r : ROWS) {")
    out.append("        const int z = int(r[0]);")
    for k, c in enumerate(COLUMNS):
        out.append("        t.%s[z] = r[%d];" % (c, k + 1))
    out.append("    }")
    out.append("    return t;")
    out.append("}();")
    return "\n".join(out) + "\n"


def main():
    text = source(build())
    if len(sys.argv) > 1 and sys.argv[1] == "-":
        sys.stdout.write(text)
        return
    path = Path(__file__).resolve().parent.parent / "kernel" / "samplers" / "edgtab.cpp"
    path.write_text(text)
    print("wrote", path)


if __name__ == "__main__":
    main()
