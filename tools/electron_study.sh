#!/usr/bin/env bash
# The electron step-size study: backscatter, transmission and deposit of electron pencil
# beams on slabs (bench/estudy/electron_study, the kernel driven through the test harness)
# against the step limit, for the classic step and the random-hinge step. Runs the cases in
# parallel and writes one line per run to OUT/results.txt (appending; a case already there is
# not run again), then the tables (tools/electron_study_tables.py) to OUT/tables.md.
#   tools/electron_study.sh BUILD_DIR [OUT] [JOBS] [SCALE]
# SCALE multiplies every history count (1: the figures of the README, about 4 core-hours).
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
out=${2:-$root/run/estudy}
jobs=${3:-$(nproc)}
scale=${4:-1}
exe=$build/bench/electron_study
data=$root/data/vaskjob.xse
mkdir -p "$out"
touch "$out/results.txt"
cases=$out/cases.txt
: > "$cases"
n() { awk -v n="$1" -v s="$scale" 'BEGIN { printf "%d", n * s }'; }
add() { echo "$*" >> "$cases"; }

# 1 MeV electrons on 0.2 cm of silicon: step limit (cm) halved from 0.02 cm.
for alg in classic hinge; do
  add SI 1.0 0.2 "$(n 200000)" --alg $alg
  for s in 0.02 0.01 0.005 0.0025 0.00125 0.000625; do
    [ $alg = classic ] && [ $s = 0.000625 ] && continue
    add SI 1.0 0.2 "$(n 200000)" --alg $alg --smax $s
  done
done
# The same slab cut into four layers (internal boundaries, as between detector cells).
add SI 1.0 0.2 "$(n 200000)" --alg classic --layers 4
add SI 1.0 0.2 "$(n 200000)" --alg hinge --layers 4
# Where single scattering takes over from Moliere's distribution in the hinge step.
for o in 5 100; do add SI 1.0 0.2 "$(n 200000)" --alg hinge --omgss $o; done
# Transmission through 0.15 cm.
for alg in classic hinge; do add SI 1.0 0.15 "$(n 200000)" --alg $alg; done

# Backscatter from thick Al, Cu and Pb (1 cm: beyond the range at every energy here):
# largest fractional energy loss per step halved from 0.1.
for m in AL CU PB; do
  case $m in AL) base=80000 ;; CU) base=40000 ;; PB) base=30000 ;; esac
  for T in 0.1 0.5 1.0 2.0; do
    N=$base; [ $T = 2.0 ] && N=$((base / 2))
    for alg in classic hinge; do
      add $m $T 1.0 "$(n $N)" --alg $alg
      for e in 0.1 0.05 0.025 0.0125; do add $m $T 1.0 "$(n $N)" --alg $alg --estep $e; done
    done
  done
done

# Run what is not yet in the results (keyed by the case's own line).
todo=$out/todo.txt
: > "$todo"
while read -r line; do
  key=$(echo "$line" | tr ' ' '_')
  grep -q -F "#$key" "$out/results.txt" || echo "$line" >> "$todo"
done < "$cases"
echo "$(wc -l < "$todo") runs to do"
export exe data out
xargs -P "$jobs" -L 1 bash -c 'r=$("$exe" "$data" "$@") && echo "$r #$(echo "$*" | tr " " "_")" >> "$out/results.txt"' _ < "$todo"
python3 "$root/tools/electron_study_tables.py" "$out/results.txt" > "$out/tables.md"
echo "tables: $out/tables.md"
