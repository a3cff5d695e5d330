#!/usr/bin/env bash
# Every cyldet example beside gdmldet on a GDML description of the same cylinder: peak and total
# efficiencies of both at N histories (1000000) on JOBS cores (every core), and their difference
# in combined standard errors; the energy balance of gdmldet.
#   bench/gdml_vs_cyl_examples.sh BUILD_DIR [N] [JOBS] [EXAMPLE...]
# Each example's detector is one medium in eight slabs of five rings: tools/cyl_to_gdml.py
# describes the same cylinder in GDML with the example's source and scoring.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
n=${2:-1000000}
jobs=${3:-0}
shift $(( $# < 3 ? $# : 3 ))
root=$(cd "$(dirname "$0")/.." && pwd)
examples=("$@")
[ ${#examples[@]} -gt 0 ] || examples=(nai-3x3-662 cyl-ge-1332 cyl-bgo-662 cyl-labr3-662 cyl-nai-co60)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# "VALUE+-ERROR" after the record's '=' (the two numbers may touch the "+-").
num() { sed -e 's/.*= *//' -e 's/%.*//' -e 's/+-/ /'; }
eff() { grep -m1 "$2 efficiency =" "$1" | num; }
for ex in "${examples[@]}"; do
  src="$root/examples/$ex/run.toml"
  mkdir -p "$work/$ex/c" "$work/$ex/g"
  sed -e "s/^histories.*/histories = $n/" -e "s/^jobs.*/jobs = $jobs/" "$src" > "$work/$ex/c/run.toml"
  python3 "$root/tools/cyl_to_gdml.py" "$src" "$work/$ex/g" "$n" "$jobs"
  "$build/cylinder/cyldet" -C "$work/$ex/c" --config run.toml --data "$root/data/vaskjob.xse" 2>/dev/null
  "$build/gdml/gdmldet" -C "$work/$ex/g" --config run.toml --data "$root/data/vaskjob.xse" 2>/dev/null
  for what in Peak Total; do
    read -r mc ec < <(eff "$work/$ex/c/vaskjob.out" "$what")
    read -r mg eg < <(eff "$work/$ex/g/vaskjob.out" "$what")
    awk -v x="$ex" -v w="$what" -v mc="$mc" -v ec="$ec" -v mg="$mg" -v eg="$eg" 'BEGIN {
      printf "%-14s %-5s cyldet %9.5f +- %.5f %%   gdmldet %9.5f +- %.5f %%   %+.2f sigma\n",
        x, w, mc, ec, mg, eg, (mg - mc) / sqrt(ec * ec + eg * eg) }'
  done
  # The full-energy peak of each line and the sum peak, where the source has lines.
  lp() { grep -E '^ (LINE +[0-9]+|SUM) +[0-9.]+ MEV =' "$1" | while read -r rec; do
    k=$(echo "$rec" | awk '{ print ($1 == "SUM") ? "sum" : "line" $2 }'); echo "$k $(echo "$rec" | num)"; done; }
  paste -d' ' <(lp "$work/$ex/c/vaskjob.out") <(lp "$work/$ex/g/vaskjob.out") | while read -r k mc ec k2 mg eg; do
    awk -v x="$ex" -v w="$k" -v mc="$mc" -v ec="$ec" -v mg="$mg" -v eg="$eg" 'BEGIN {
      printf "%-14s %-5s cyldet %9.5f +- %.5f %%   gdmldet %9.5f +- %.5f %%   %+.2f sigma\n",
        x, w, mc, ec, mg, eg, (mg - mc) / sqrt(ec * ec + eg * eg) }'
  done
  printf '%-14s gdmldet %s\n' "$ex" "$(grep -m1 'TOTAL FRACTION' "$work/$ex/g/vaskjob.out" | sed 's/^ *//')"
done
