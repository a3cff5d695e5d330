#!/usr/bin/env bash
# The cost of the electron steps on the Cu 662 keV benchmark problem (bench/cu-662): slabdet as
# a whole process with no step option (the default step) and with --electron-step STEP for each
# STEP named, each paired run by run with --electron-step classic (A B A B ...). For each it
# prints the CPU time (user + system) per history, the ratio to the classic step's pair by pair
# (median and range of the pairs) and the random numbers a history (the listing's
# " RANDOM NUMBERS DRAWN=" record over the histories) with their ratio to classic's, against
# the targets: CPU per history at most 1.3 times the classic step's, random numbers at most
# twice. A benchmark: it prints, it never fails on a figure.
#   bench/estep_cost.sh BUILD_DIR [HISTORIES] [PAIRS] [STEP ...]
# Defaults: 4000 histories, 5 pairs, steps hinge and mixed. The CPU time is the whole run's,
# set-up included (about 0.1 s, a few per cent of the classic step's run at 4000 histories).
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
n=${2:-4000}
pairs=${3:-5}
shift 3 2>/dev/null || shift $#
steps=("$@")
[ ${#steps[@]} -gt 0 ] || steps=(hinge mixed)
root=$(cd "$(dirname "$0")/.." && pwd)
exe=$build/slab/slabdet
work=$root/run/bench-estep
rm -rf "$work"; mkdir -p "$work"

# Runs slabdet in folder $1 with the options after it; prints its CPU seconds (user + system).
cpu() {
  local dir=$1; shift
  ( cd "$dir" && /usr/bin/time -f '%U %S' -o time.txt "$exe" "$@" </dev/null >/dev/null 2>stderr.txt ) ||
    { echo "estep_cost: slabdet $* failed (see $dir/stderr.txt)" >&2; exit 1; }
  awk '{ print $1 + $2 }' "$dir/time.txt"
}

# Random numbers a history of the run in folder $1 (from its listing).
draws() {
  awk -v n="$n" '/ RANDOM NUMBERS DRAWN=/ { split($0, f, "="); printf "%.0f", (f[2] + 0) / n }' "$1/vaskjob.out"
}

# The step a run took: the first item of the listing's settings record " ELECTRON STEPS: ...",
# in lower case ("random hinge" is the hinge); no record: the classic step.
step_of() {
  awk '/^ ELECTRON STEPS: / { sub(/^ ELECTRON STEPS: /, ""); sub(/,.*/, ""); s = tolower($0) }
       END { print s == "" ? "classic" : s == "random hinge" ? "hinge" : s }' "$1/vaskjob.out"
}

# Median and range of the numbers on standard input: "median min max".
stats() {
  sort -g | awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
                                        printf "%.3f %.3f %.3f\n", m, v[1], v[NR] }'
}

setup() {
  mkdir -p "$1"
  sed "1s/^0.662, 20000/0.662, $n/" "$root/bench/cu-662/vaskslab.dat" > "$1/vaskslab.dat"
  cp "$root/data/vaskjob.xse" "$1/"
}

setup "$work/classic"
echo "Cu 662 keV benchmark, $n histories, $pairs pairs a step against --electron-step classic (CPU: user + system of the whole run)"
printf '%-18s %12s %12s %22s %12s %10s %12s %10s\n' step "CPU ms/hist" "classic ms" "CPU/classic (range)" "CPU <= 1.3" "draws/hist" "draws/classic" "draws <= 2"
cdraws=""
for s in default "${steps[@]}"; do
  setup "$work/$s"
  opts=(); [ "$s" = default ] || opts=(--electron-step "$s")
  : > "$work/$s/pairs.txt"
  for ((p = 1; p <= pairs; p++)); do
    a=$(cpu "$work/$s" "${opts[@]}")
    b=$(cpu "$work/classic" --electron-step classic)
    echo "$a $b" >> "$work/$s/pairs.txt"
  done
  [ -n "$cdraws" ] || cdraws=$(draws "$work/classic")
  d=$(draws "$work/$s")
  name=$s; [ "$s" = default ] && name="default ($(step_of "$work/$s"))"
  read -r rm rlo rhi < <(awk '{ print $1 / $2 }' "$work/$s/pairs.txt" | stats)
  read -r am _ _ < <(awk -v n="$n" '{ print 1000 * $1 / n }' "$work/$s/pairs.txt" | stats)
  read -r bm _ _ < <(awk -v n="$n" '{ print 1000 * $2 / n }' "$work/$s/pairs.txt" | stats)
  awk -v name="$name" -v am="$am" -v bm="$bm" -v rm="$rm" -v rlo="$rlo" -v rhi="$rhi" -v d="$d" -v c="$cdraws" \
    'BEGIN { printf "%-18s %12.3f %12.3f %22s %12s %10d %12.2f %10s\n", name, am, bm,
             sprintf("%.2f (%.2f-%.2f)", rm, rlo, rhi), (rm <= 1.3 ? "yes" : "no"), d, d / c, (d / c <= 2 ? "yes" : "no") }'
done
echo "classic: $cdraws random numbers a history"
