#!/usr/bin/env bash
# Runs the programs on the benchmark problems and the examples and prints, for each,
# histories per second (from the wall time of the whole run, set-up included) and the peak
# resident memory. Usage: bench/run.sh BUILD_DIR [program options...] (e.g. --compton free)
set -euo pipefail
build=${1:-build}
shift || true
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$build" && pwd)
data=$root/data/vaskjob.xse
out=$root/run/bench
mkdir -p "$out"

printf '%-22s %-8s %10s %10s %12s %10s\n' problem program histories seconds hist/s peak-MB
for dir in "$root"/bench/*/ "$root"/examples/*/; do
  name=$(basename "$dir")
  if [ -f "$dir/vaskslab.dat" ]; then prog=slabdet; par=vaskslab.dat; exe=$build/slab/slabdet
  elif [ -f "$dir/vaskcylind.dat" ]; then prog=cyldet; par=vaskcylind.dat; exe=$build/cylinder/cyldet
  else continue; fi
  work=$out/$name
  rm -rf "$work"; mkdir -p "$work"
  cp "$dir/$par" "$work/"
  cp "$data" "$work/vaskjob.xse"
  ( cd "$work" && /usr/bin/time -f '%e %M' -o time.txt "$exe" "$@" </dev/null 2>stderr.txt )
  read -r secs kb < "$work/time.txt"
  # The count is the field before CASES (the listing's first column may hold a carriage-control
  # character, e.g. "1      2000 CASES COMPLETED").
  n=$(grep -m1 'CASES COMPLETED' "$work/vaskjob.out" | awk '{ for (i = 2; i <= NF; i++) if ($i == "CASES") print $(i - 1) + 0 }')
  awk -v n="$n" -v s="$secs" -v kb="$kb" -v name="$name" -v prog="$prog" \
    'BEGIN { printf "%-22s %-8s %10d %10.2f %12.0f %10.1f\n", name, prog, n, s, (s > 0 ? n / s : 0), kb / 1024 }'
done
