#!/usr/bin/env python3
"""Reads the results files of a run of slabdet or cyldet: results.json and spectrum.csv.

As a module (put tools/ on sys.path, or copy this file):

    import results
    r = results.load("run/nai")            # results.json as a dict (schema version checked)
    r["efficiencies"]["full_energy"]       # {"fraction": ..., "error": ..., "definition": ...}
    s = results.spectrum("run/nai")        # spectrum.csv: {column name: list of floats}
    s["e_high_mev"], s["counts"]           # bin edges (MeV) and counts of the histories run
    a = results.arrays("run/nai")          # the same columns as numpy arrays
    df = results.dataframe("run/nai")      # ... or as a pandas DataFrame
    results.validate(r)                    # against tools/results.schema.json (python3-jsonschema)

From the shell:

    tools/results.py RUN_DIR               # a summary: source, efficiencies, peaks, face coefficients
    tools/results.py --validate RUN_DIR    # exit status 1 when results.json does not match the schema

numpy and pandas are needed only by arrays() and dataframe(), jsonschema only by validate().
"""
import csv
import json
import os
import sys

SCHEMA_VERSIONS = (2,)
SCHEMA_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "results.schema.json")


def _path(run, name):
    return os.path.join(run, name) if os.path.isdir(run) else run


def load(run):
    """results.json of the run folder RUN (or the file itself) as a dict."""
    with open(_path(run, "results.json")) as f:
        res = json.load(f)
    if res.get("schema_version") not in SCHEMA_VERSIONS:
        raise ValueError(f"schema_version {res.get('schema_version')} is not one this reader knows {SCHEMA_VERSIONS}")
    return res


def spectrum(run):
    """spectrum.csv of the run folder RUN as {column: list of floats}; the comment line that
    states the units is skipped (it is in spectrum(run)["#"] as a string)."""
    cols, note = None, ""
    with open(_path(run, "spectrum.csv"), newline="") as f:
        rows = []
        for line in f:
            if line.startswith("#"):
                note += line[1:].strip()
                continue
            rows.append(line)
    reader = csv.reader(rows)
    header = next(reader)
    cols = {h: [] for h in header}
    for r in reader:
        for h, v in zip(header, r):
            cols[h].append(float(v))
    cols["#"] = note
    return cols


def arrays(run):
    """spectrum.csv as {column: numpy array}."""
    import numpy as np

    return {k: np.asarray(v) for k, v in spectrum(run).items() if k != "#"}


def dataframe(run):
    """spectrum.csv as a pandas DataFrame (one row a bin)."""
    import pandas as pd

    return pd.read_csv(_path(run, "spectrum.csv"), comment="#")


def validate(res, schema_file=SCHEMA_FILE):
    """Raises jsonschema.ValidationError when the dict RES does not match the schema."""
    import jsonschema

    with open(schema_file) as f:
        schema = json.load(f)
    jsonschema.validate(res, schema, cls=jsonschema.Draft202012Validator)


def _pct(c):
    return f"{100 * c['fraction']:.4g} +- {100 * c['error']:.2g} %"


def summary(res):
    src = res["inputs"]["source"]
    out = [f"{res['program']} {res['version']}: {res['histories']['completed']} histories of "
           f"{src['particle']}s, {src['kind']} source at {src['position_cm']} cm, direction {src['direction']}"]
    out.append("  lines: " + ", ".join(f"{l['energy_mev']:g} MeV (p {l['probability_per_history']:g})"
                                      for l in src["lines"]) + (" in cascade" if src["cascade"] else ""))
    if "point_source" in src:
        p = src["point_source"]
        out.append(f"  cone half-angle {p['cone_half_angle_deg']:.4g} deg, solid-angle fraction "
                   f"{p['cone_solid_angle_fraction']:.6g}; results per {p['results_per']}")
    for k, v in res["efficiencies"].items():
        out.append(f"  {k} efficiency {_pct(v)}")
    for p in res.get("peaks", {}).get("lines", []):
        out.append(f"  peak of line {p['line']} ({p['energy_mev']:g} MeV) {_pct(p)}")
    for p in res.get("peaks", {}).get("sums", []):
        out.append(f"  sum peak of lines {'+'.join(map(str, p['lines']))} ({p['energy_mev']:g} MeV) {_pct(p)}")
    for face in ("entrance", "back"):
        fc = res["faces"][face]
        for g in ("primaries", "electrons", "photons", "positrons", "all"):
            if g in fc and fc[g]["number"] > 0:
                c = fc[g]
                out.append(f"  {face} face, {g}: {c['number']:.5g} +- {c['number_error']:.2g} per incident "
                           f"particle, energy {c['energy_fraction']:.5g} +- {c['energy_fraction_error']:.2g} of T0")
    return "\n".join(out)


def main(argv):
    args = [a for a in argv if a != "--validate"]
    if len(args) != 1:
        sys.exit("usage: results.py [--validate] RUN_DIR")
    res = load(args[0])
    if "--validate" in argv:
        import jsonschema

        try:
            validate(res)
        except jsonschema.ValidationError as e:
            print(f"results.py: {_path(args[0], 'results.json')} does not match the schema: {e.message} "
                  f"(at {'/'.join(map(str, e.absolute_path))})", file=sys.stderr)
            return 1
        print(f"{_path(args[0], 'results.json')}: matches {os.path.basename(SCHEMA_FILE)}")
        return 0
    print(summary(res))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
