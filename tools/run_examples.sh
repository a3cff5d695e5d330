#!/bin/sh
# Runs every example of examples/ in a fresh folder run/<name>/ with the bundled data file:
# from its run description (run.toml) when it has one (gdmldet when the folder holds a GDML file), else from its positional file with the
# program's options of the example's file `options`, if any (e.g. --media BGO); the run
# description gives those options as its keys. Prints the efficiencies of results.json and
# draws the pulse-height spectrum into run/<name>/spectrum.png with tools/plot (log scale).
#   tools/run_examples.sh [build-folder]      (default: build)
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-build}
case "$BUILD" in /*) ;; *) BUILD="$ROOT/$BUILD" ;; esac

# The data file: the bundled one, or the test fixture while no bundled file exists.
DATA="$ROOT/data/vaskjob.xse"
[ -f "$DATA" ] || DATA="$ROOT/tests/fixtures/twelve.xse"

status=0
for dir in "$ROOT"/examples/*/; do
    name=$(basename "$dir")
    if ls "$dir"/*.gdml >/dev/null 2>&1 && [ -f "$dir/run.toml" ]; then
        prog="$BUILD/gdml/gdmldet"
    elif [ -f "$dir/vaskslab.dat" ]; then
        prog="$BUILD/slab/slabdet"
    elif [ -f "$dir/vaskcylind.dat" ]; then
        prog="$BUILD/cylinder/cyldet"
    else
        echo "$name: no run parameter file (vaskslab.dat or vaskcylind.dat) or GDML file with run.toml; skipped"
        continue
    fi
    if [ ! -x "$prog" ]; then
        echo "$name: $prog is not built; skipped"
        status=1
        continue
    fi
    run="$ROOT/run/$name"
    rm -rf "$run"
    mkdir -p "$run"
    # The other inputs of the example (the positional file only when there is no run.toml:
    # the run description writes its own).
    for f in "$dir"/*; do
        case "$(basename "$f")" in
        README* | options) ;;
        vask*.dat) [ -f "$dir/run.toml" ] || cp "$f" "$run/" ;;
        *) cp "$f" "$run/" ;;
        esac
    done
    # The run description holds the options of the positional form (`options`) as its keys.
    opts=""
    if [ -f "$dir/run.toml" ]; then
        opts="--config run.toml"
    elif [ -f "$dir/options" ]; then
        opts=$(cat "$dir/options")
    fi
    cp "$DATA" "$run/vaskjob.xse"
    echo "== $name: $(basename "$prog") $opts in run/$name (data: ${DATA#"$ROOT"/})"
    start=$(date +%s)
    # shellcheck disable=SC2086 # the options are words
    rc=0
    (cd "$run" && "$prog" $opts) || rc=$?
    if [ "$rc" -ne 0 ]; then
        echo "$name: $(basename "$prog") stopped with status $rc; see run/$name/vaskjob.out"
        status=1
        continue
    fi
    echo "   $(($(date +%s) - start)) s"
    python3 - "$run/results.json" <<'PY'
import json, sys
res = json.load(open(sys.argv[1]))
eff = res["efficiencies"]
for key, label in [("full_energy", "full-energy"), ("window", "window"), ("peak", "peak (listing)"), ("total", "total")]:
    if key in eff:
        print(f"   {label:>15} efficiency {100 * eff[key]['fraction']:8.3f} +- {100 * eff[key]['error']:.3f} %")
# A source of lines: the full-energy peak of each line and each sum peak, per history.
peaks = res.get("peaks", {})
for p in peaks.get("lines", []) + peaks.get("sums", []):
    name = f"line {p['line']}" if "line" in p else "sum " + "+".join(map(str, p["lines"]))
    print(f"   {name:>15} {p['energy_mev']:.6g} MeV peak {100 * p['fraction']:8.4f} +- {100 * p['error']:.4f} %")
PY
    if command -v gnuplot >/dev/null 2>&1; then
        "$ROOT/tools/plot" "$run" >/dev/null && echo "   pulse-height spectrum (log scale): run/$name/spectrum.png"
    else
        echo "   gnuplot not found: no plot"
    fi
done
exit $status
