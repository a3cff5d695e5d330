#!/usr/bin/env bash
# The generators and the parallel runs on the Cu benchmark problem: histories per second with
# the congruential generator and with Philox (one process), then Philox with N = 1, 2, 4, 8
# workers and every core: wall time, histories per second, speed-up over N = 1, and the
# largest resident memory of a worker (sampled while the run goes on).
# Usage: bench/parallel.sh BUILD_DIR [HISTORIES]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
n=${2:-20000}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$root/run/bench-parallel
rm -rf "$work"; mkdir -p "$work"
sed "1s/^0.662, 20000/0.662, $n/" "$root/bench/cu-662/vaskslab.dat" > "$work/vaskslab.dat"
cp "$root/data/vaskjob.xse" "$work/"
cd "$work"

# Runs slabdet with the given options; prints "seconds max-worker-RSS-MB".
timed() {
  local start end pid peak=0 rss
  start=$(date +%s.%N)
  "$build/slab/slabdet" "$@" </dev/null >/dev/null 2>&1 &
  pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    rss=$(ps -o rss= --ppid "$pid" 2>/dev/null | sort -n | tail -n 1 || true)
    if [ -n "$rss" ] && [ "$rss" -gt "$peak" ]; then peak=$rss; fi
    sleep 0.2
  done
  wait "$pid"
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" -v p="$peak" 'BEGIN { printf "%.2f %.1f\n", b - a, p / 1024 }'
}

echo "Cu benchmark, $n histories (cores: $(nproc))"
printf '%-10s %10s %12s\n' generator seconds hist/s
for gen in mcg philox; do
  read -r s _ < <(timed --generator "$gen")
  awk -v g="$gen" -v s="$s" -v n="$n" 'BEGIN { printf "%-10s %10.2f %12.0f\n", g, s, n / s }'
done
echo
printf '%-6s %10s %12s %9s %16s\n' jobs seconds hist/s speed-up worker-RSS-MB
t1=""
for j in 1 2 4 8 0; do
  read -r s mb < <(timed --generator philox --jobs "$j")
  [ -z "$t1" ] && t1=$s
  label=$j; [ "$j" = 0 ] && label="all"
  awk -v j="$label" -v s="$s" -v n="$n" -v t1="$t1" -v mb="$mb" \
    'BEGIN { printf "%-6s %10.2f %12.0f %9.2f %16s\n", j, s, n / s, t1 / s, (j == 1 ? "-" : mb) }'
done
