#!/bin/sh
# Runs every example of examples/ in a fresh folder run/<name>/ with the bundled data file,
# prints the efficiencies of its listing and draws its pulse-height distribution
# (vordata.out) into run/<name>/pulse-height.png next to the listing. An example's file
# `options`, if any, holds the program's options (e.g. --media BGO).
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
    if [ -f "$dir/vaskslab.dat" ]; then
        prog="$BUILD/slab/slabdet"
    elif [ -f "$dir/vaskcylind.dat" ]; then
        prog="$BUILD/cylinder/cyldet"
    else
        echo "$name: no run parameter file (vaskslab.dat or vaskcylind.dat); skipped"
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
    for f in "$dir"/*; do
        case "$(basename "$f")" in README* | options) ;; *) cp "$f" "$run/" ;; esac
    done
    opts=""
    [ -f "$dir/options" ] && opts=$(cat "$dir/options")
    cp "$DATA" "$run/vaskjob.xse"
    echo "== $name: $(basename "$prog") $opts in run/$name (data: ${DATA#"$ROOT"/})"
    start=$(date +%s)
    # shellcheck disable=SC2086 # the options are words
    if ! (cd "$run" && "$prog" $opts); then
        echo "$name: $(basename "$prog") stopped with status $?; see run/$name/vaskjob.out"
        status=1
        continue
    fi
    echo "   $(grep -c '' "$run/vordata.out") records in vordata.out, $(($(date +%s) - start)) s"
    grep -E '^ (Peak|Total) efficiency' "$run/vaskjob.out" | sed 's/^/  /'

    # vordata.out: an optional first record holding the source energy alone, then one record
    # per bin (upper edge in MeV, counts, error).
    skip=0
    [ "$(head -n 1 "$run/vordata.out" | awk '{print NF}')" = 1 ] && skip=1
    if command -v gnuplot >/dev/null 2>&1; then
        (cd "$run" && gnuplot <<GP
set terminal png size 900,600
set output 'pulse-height.png'
set title "$name: pulse-height distribution"
set xlabel 'energy deposited (MeV, upper bin edge)'
set ylabel 'counts per bin'
set grid
set key off
plot 'vordata.out' every ::$skip using 1:2 with steps linewidth 1.5
GP
        ) && echo "   pulse-height distribution: run/$name/pulse-height.png"
    else
        echo "   gnuplot not found: no plot"
    fi
done
exit $status
