#!/usr/bin/env bash
# The electron step-size study: backscatter, transmission and deposit of electron pencil
# beams on slabs (bench/estudy/electron_study, the kernel driven through the test harness)
# against the step limit, for the classic step, the random-hinge step and the mixed step. Runs the cases in
# parallel and writes one line per run to OUT/results.txt (appending; a case already there is
# not run again), then the tables (tools/electron_study_tables.py) to OUT/tables.md.
#   tools/electron_study.sh BUILD_DIR [OUT] [JOBS] [SCALE] [--only REGEX] [--rerun] [--plots]
# SCALE multiplies every history count (1: the figures of the README, 1.5-4 core-hours by the
# load of the machine).
# --only REGEX: only the cases whose line (MEDIUM T THICK N OPTIONS...) matches the extended
# regular expression; --rerun: run those cases again, their earlier results dropped (after a
# change of a step); --plots: also draw the plots (tools/electron_study_plots.py, gnuplot) into
# OUT/plots.
set -euo pipefail
pos=() only="" rerun=0 plots=0
while [ $# -gt 0 ]; do
  case $1 in
    --only) only=$2; shift 2 ;;
    --rerun) rerun=1; shift ;;
    --plots) plots=1; shift ;;
    *) pos+=("$1"); shift ;;
  esac
done
set -- "${pos[@]}"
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

# The hinge's own settings are its defaults (Mott spin factor, single scattering below
# OMEGA0 = 1000); "--mott 0 --omgss 20" is the hinge as first built (screened Rutherford).

# 1 MeV electrons on 0.2 cm of silicon: step limit (cm) halved from 0.02 cm.
for s in "" 0.02 0.01 0.005 0.0025 0.00125; do
  add SI 1.0 0.2 "$(n 200000)" --alg classic ${s:+--smax $s}
done
for s in "" 0.005 0.00125 0.0003125; do
  add SI 1.0 0.2 "$(n 100000)" --alg hinge ${s:+--smax $s}
done
# The same slab cut into four layers (internal boundaries, as between detector cells).
add SI 1.0 0.2 "$(n 200000)" --alg classic --layers 4
add SI 1.0 0.2 "$(n 100000)" --alg hinge --layers 4
# The mixed step: its default limits and a short step, one layer and four.
for s in "" 0.00125; do
  add SI 1.0 0.2 "$(n 100000)" --alg mixed ${s:+--smax $s}
done
add SI 1.0 0.2 "$(n 100000)" --alg mixed --layers 4
add SI 1.0 0.15 "$(n 100000)" --alg mixed
# Moliere's distribution (with the spin factor by rejection) from OMEGA0 = 20 on.
add SI 1.0 0.2 "$(n 100000)" --alg hinge --omgss 20
# Transmission through 0.15 cm.
add SI 1.0 0.15 "$(n 200000)" --alg classic
add SI 1.0 0.15 "$(n 100000)" --alg hinge

# Backscatter from thick Al, Cu and Pb (1 cm: beyond the range at every energy here), with
# the largest step a fraction of the range scale r0 = (CSDA range of silicon in g/cm2, ESTAR)
# / (density of the medium): the data file's limits alone and r0/32. History counts give
# about 0.8 % standard errors for the hinge's default (1.2 % at r0/32, 1-1.5 % for the
# classic step).
r0si() { case $1 in 0.1) echo 0.01822 ;; 0.5) echo 0.2197 ;; 1.0) echo 0.5386 ;; 2.0) echo 1.188 ;; esac; }
for m in AL CU PB; do
  case $m in AL) rho=2.699 ; N=100000 ;; CU) rho=8.96 ; N=40000 ;; PB) rho=11.35 ; N=20000 ;; esac
  for T in 0.1 0.5 1.0 2.0; do
    case $m:$T in
      AL:0.1|AL:0.5) NC=100000 ;; AL:1.0) NC=80000 ;; AL:2.0) NC=40000 ;;
      CU:0.1) NC=60000 ;; CU:0.5) NC=40000 ;; CU:1.0) NC=30000 ;; CU:2.0) NC=15000 ;;
      PB:0.1) NC=40000 ;; PB:0.5) NC=20000 ;; PB:1.0) NC=10000 ;; PB:2.0) NC=5000 ;;
    esac
    r32=$(awk -v r="$(r0si $T)" -v rho=$rho 'BEGIN { printf "%.4g", r / rho / 32 }')
    add $m $T 1.0 "$(n $NC)" --alg classic
    add $m $T 1.0 "$(n $NC)" --alg hinge --mott 0 --omgss 20
    add $m $T 1.0 "$(n $N)" --alg hinge
    add $m $T 1.0 "$(n $((N / 2)))" --alg hinge --smax "$r32"
    add $m $T 1.0 "$(n $N)" --alg mixed
  done
done

# Thick targets (1 cm) with the depth-dose curve: backscatter and the depth-dose maximum of
# aluminium, copper and graphite (a medium of the material library, data/materials.txt: its
# section comes from the material cache) at 0.05-1 MeV, each step at its default limits; 48
# depth bins of r0/40 (r0 as above). 20000 histories for the classic and the mixed step, 10000
# for the hinge.
r0dd() { case $1 in 0.05) echo 0.005592 ;; *) r0si "$1" ;; esac; }
for m in AL CU GRAPHITE; do
  case $m in AL) rho=2.699 ;; CU) rho=8.96 ;; GRAPHITE) rho=1.7 ;; esac
  for T in 0.05 0.1 0.5 1.0; do
    dz=$(awk -v r="$(r0dd $T)" -v rho=$rho 'BEGIN { printf "%.4g", r / rho / 40 }')
    add $m $T 1.0 "$(n 20000)" --alg classic --ddn 48 --ddz "$dz"
    add $m $T 1.0 "$(n 10000)" --alg hinge --ddn 48 --ddz "$dz"
    add $m $T 1.0 "$(n 20000)" --alg mixed --ddn 48 --ddz "$dz"
  done
done

# The cases chosen by --only; with --rerun their earlier results are dropped first.
if [ -n "$only" ]; then
  grep -E -e "$only" "$cases" > "$cases.only" || true
  mv "$cases.only" "$cases"
fi
key_of() { echo "$*" | tr ' ' '_'; }
if [ "$rerun" = 1 ]; then
  while read -r line; do
    k="#$(key_of $line)"
    # Every line of a run ends with its key (older results: the last line of a run only, the
    # line before it being the run's first).
    awk -v k="$k" '{ l[NR] = $0; key[NR] = $NF }
                   END { for (i = 1; i <= NR; i++) {
                           if (key[i] == k) continue
                           if (i < NR && key[i + 1] == k && l[i] !~ / #[^ ]*$/) continue
                           print l[i] } }' "$out/results.txt" > "$out/results.txt.new"
    mv "$out/results.txt.new" "$out/results.txt"
  done < "$cases"
fi

# Run what is not yet in the results (keyed by the case's own line).
todo=$out/todo.txt
: > "$todo"
while read -r line; do
  key=$(key_of $line)
  # The key is the last field of a result line, matched whole (one case's key can be the
  # start of another's).
  awk -v k="#$key" '$NF == k { found = 1 } END { exit !found }' "$out/results.txt" || echo "$line" >> "$todo"
done < "$cases"
echo "$(wc -l < "$todo") runs to do"
export exe data out
# Each run's lines are appended at once, each ending with the run's key.
xargs -P "$jobs" -L 1 bash -c 'k=$(echo "$*" | tr " " "_"); r=$("$exe" "$data" "$@") && printf "%s\n" "$r" | sed "s|\$| #$k|" >> "$out/results.txt"' _ < "$todo"
python3 "$root/tools/electron_study_tables.py" "$out/results.txt" > "$out/tables.md"
echo "tables: $out/tables.md"
if [ "$plots" = 1 ]; then
  python3 "$root/tools/electron_study_plots.py" "$out/results.txt" "$out/plots"
fi
