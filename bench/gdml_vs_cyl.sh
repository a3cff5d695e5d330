#!/usr/bin/env bash
# gdmldet against cyldet on the same NaI cylinder (cyldet's example nai-3x3-662 and its GDML
# description bench/gdml-vs-cyl/nai.gdml, a 0.662 MeV pencil beam along the axis).
#   bench/gdml_vs_cyl.sh BUILD_DIR time [N]   CPU seconds per history of each program, one
#                                             worker, N histories (2000), for each VecGeom
#                                             navigator of gdmldet, and their ratio
#   bench/gdml_vs_cyl.sh BUILD_DIR agree [N]  peak and total efficiencies of both at N
#                                             histories (1000000) on every core, and their
#                                             difference in combined standard errors
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
mode=${2:-time}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cyl() { # histories jobs -> folder $work/c
  mkdir -p "$work/c"
  sed -e "s/^histories.*/histories = $1/" -e "s/^jobs.*/jobs = $2/" "$root/examples/nai-3x3-662/run.toml" > "$work/c/run.toml"
  /usr/bin/time -f '%U %S' -o "$work/c/time.txt" "$build/cylinder/cyldet" -C "$work/c" --config run.toml \
    --data "$root/data/vaskjob.xse" 2>/dev/null
}
gdm() { # histories jobs navigator -> folder $work/g
  mkdir -p "$work/g"
  cp "$root/bench/gdml-vs-cyl/nai.gdml" "$work/g/"
  sed -e "s/^histories.*/histories = $1/" -e "s/^jobs.*/jobs = $2/" -e "s/^navigator.*/navigator = \"$3\"/" \
    "$root/bench/gdml-vs-cyl/run.toml" > "$work/g/run.toml"
  /usr/bin/time -f '%U %S' -o "$work/g/time.txt" "$build/gdml/gdmldet" -C "$work/g" --config run.toml \
    --data "$root/data/vaskjob.xse" 2>/dev/null
}
cpu() { awk '{ print $1 + $2 }' "$1"; }
eff() { grep -m1 "$2 efficiency =" "$1" | awk '{ print $4, $6 }'; }
if [ "$mode" = time ]; then
  n=${3:-2000}
  cyl "$n" 1
  c=$(cpu "$work/c/time.txt")
  printf '%-10s %14s %8s\n' program 'cpu ms/hist' ratio
  printf '%-10s %14.4f %8s\n' cyldet "$(echo "$c * 1000 / $n" | bc -l)" 1
  for nav in simple abbox hybrid bvh; do
    gdm "$n" 1 "$nav"
    g=$(cpu "$work/g/time.txt")
    printf '%-10s %14.4f %8.3f\n' "gdml-$nav" "$(echo "$g * 1000 / $n" | bc -l)" "$(echo "$g / $c" | bc -l)"
  done
else
  n=${3:-1000000}
  cyl "$n" 0
  gdm "$n" 0 bvh
  for what in Peak Total; do
    read -r mc ec < <(eff "$work/c/vaskjob.out" "$what")
    read -r mg eg < <(eff "$work/g/vaskjob.out" "$what")
    awk -v w="$what" -v mc="$mc" -v ec="$ec" -v mg="$mg" -v eg="$eg" 'BEGIN {
      printf "%-6s efficiency: cyldet %.4f +- %.4f %%, gdmldet %.4f +- %.4f %%, difference %.2f sigma\n",
        w, mc, ec, mg, eg, (mg - mc) / sqrt(ec * ec + eg * eg) }'
  done
  grep -m1 'TOTAL FRACTION' "$work/g/vaskjob.out"
fi
