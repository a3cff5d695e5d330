#!/usr/bin/env bash
# Runs the programs on five fixed problems and prints the md5 sums of their listings and
# vordata.out, so that a change that must keep the digits can be checked against an earlier
# build: the Cu benchmark (2000 histories), slab-nai-662 (2000), cyl-ge-1332 (1000), a
# 2.511 MeV electron beam and a 1.5 MeV positron beam on the Cu benchmark's detector (1000).
# Usage: tools/digest.sh BUILD_DIR [program options...]   (the options go to every run)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
shift || true
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Writes the run parameters of file $1 to $2 with position=value edits applied.
edit() {
  python3 - "$@" <<'PY'
import re, sys
src, dst, *edits = sys.argv[1:]
vals = re.split(r"[\s,]+", open(src).read().strip())
for e in edits:
    k, v = e.split("=")
    vals[int(k) - 1] = v
open(dst, "w").write("\n".join(vals) + "\n")
PY
}

case_run() { # name program parfile source edits...
  local name=$1 prog=$2 par=$3 src=$4; shift 4
  mkdir -p "$work/$name"
  edit "$src" "$work/$name/$par" "$@"
  cp "$root/data/vaskjob.xse" "$work/$name/"
  (cd "$work/$name" && "$build/$prog" "${OPTS[@]}" </dev/null >/dev/null 2>stderr.txt) || echo "$name: exit $?"
  (cd "$work/$name" && printf '%-14s %s  %s\n' "$name" "$(md5sum < vaskjob.out | cut -c1-32)" "$(md5sum < vordata.out | cut -c1-32)")
}
OPTS=("$@")
case_run cu-662 slab/slabdet vaskslab.dat "$root/bench/cu-662/vaskslab.dat" 2=2000
case_run slab-nai-662 slab/slabdet vaskslab.dat "$root/examples/slab-nai-662/vaskslab.dat" 2=2000
case_run cyl-ge-1332 cylinder/cyldet vaskcylind.dat "$root/examples/cyl-ge-1332/vaskcylind.dat" 2=1000
case_run electron slab/slabdet vaskslab.dat "$root/bench/cu-662/vaskslab.dat" 1=2.511 2=1000 8=-1
case_run positron slab/slabdet vaskslab.dat "$root/bench/cu-662/vaskslab.dat" 1=1.5 2=1000 8=1
