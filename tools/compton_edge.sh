#!/usr/bin/env bash
# The Compton edge of a germanium detector with and without Doppler broadening: cyldet on a
# 1.332 MeV pencil beam along the axis of a Ge cylinder 4 cm across and 1 cm long (mostly
# single scatters), no resolution broadening, 0.5 keV bins, under --compton bound and
# --compton doppler; plots the pulse-height distribution around the edge (1.118 MeV) into
# OUT/compton-edge.png and leaves both vordata.out files there.
# Usage: tools/compton_edge.sh BUILD_DIR OUT_DIR [HISTORIES]   (default 1000000)
set -euo pipefail
build=$(cd "${1:?BUILD_DIR}" && pwd)
mkdir -p "${2:?OUT_DIR}"
out=$(cd "$2" && pwd)
n=${3:-1000000}
root=$(cd "$(dirname "$0")/.." && pwd)

params() { # 65 numbers: EI NCASE DELTAE EMAXPH ISOURC DETMED RESOL IQI, 5 ring widths, 8 slabs, 40 media, start
  printf '1.332 %s 0.0005 1.4 1 3 0 0\n' "$n"
  printf '0.4 0.4 0.4 0.4 0.4\n'
  printf '0.125 0.125 0.125 0.125 0.125 0.125 0.125 0.125\n'
  for _ in $(seq 40); do printf '3 '; done
  printf '\n0.0 0.0 0.0 2\n'
}

for model in bound doppler; do
  w=$out/$model
  mkdir -p "$w"
  params > "$w/vaskcylind.dat"
  cp "$root/data/vaskjob.xse" "$w/"
  (cd "$w" && "$build/cylinder/cyldet" --generator philox --compton "$model" </dev/null 2>stderr.txt) &
done
wait

gnuplot <<GP
set terminal png size 900,560
set output "$out/compton-edge.png"
set title "Ge 4 x 1 cm, 1.332 MeV pencil beam, $n histories, no resolution broadening"
set xlabel "deposited energy (MeV)"
set ylabel "counts per 0.5 keV"
set xrange [1.08:1.14]
set logscale y
set key top right
plot "$out/bound/vordata.out" every ::1 using 1:2 with steps title "--compton bound (no Doppler broadening)", \
     "$out/doppler/vordata.out" every ::1 using 1:2 with steps title "--compton doppler"
GP
echo "$out/compton-edge.png"
