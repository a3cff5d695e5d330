#!/usr/bin/env bash
# Every cyldet example beside gdmldet on a GDML description of the same cylinder: peak and total
# efficiencies of both at N histories (1000000) on JOBS cores (every core), and their difference
# in combined standard errors; the energy balance of gdmldet.
#   bench/gdml_vs_cyl_examples.sh BUILD_DIR [N] [JOBS] [EXAMPLE...]
# Each example's detector is one medium in eight slabs of five rings: the GDML holds a tube of
# the outer radius and the whole length, front face at z = 0, alone in a vacuum world; the
# source keys and the scoring are copied from the example's run.toml, and a pencil beam starts
# 1 cm in front of the face (in vacuum, so the same photons reach the face).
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
  python3 - "$src" "$work/$ex/g" "$n" "$jobs" <<'PY'
import sys, tomllib
src, out, n, jobs = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
d = tomllib.load(open(src, "rb"))
det = d["detector"]
radius = det["radii"][-1]
slabs = det["slabs"]
length = sum(slabs) if isinstance(slabs, list) else 8 * slabs
medium = det["medium"]
w = 4 * max(radius, length) + 40
open(f"{out}/det.gdml", "w").write(f"""<?xml version="1.0" encoding="UTF-8"?>
<!-- The {medium} cylinder of cyldet's example (radius {radius} cm, {length} cm long, front face at
     z = 0) alone in a world of vacuum. -->
<gdml>
  <materials>
    <element name="H_e" formula="H" Z="1"><atom value="1.008"/></element>
    <material name="{medium}" state="solid"><D value="1"/><fraction n="1" ref="H_e"/></material>
    <material name="G4_Galactic" state="gas"><D value="1e-25"/><fraction n="1" ref="H_e"/></material>
  </materials>
  <solids>
    <box name="WorldBox" x="{w}" y="{w}" z="{w}" lunit="cm"/>
    <tube name="CrystalS" rmax="{radius}" z="{length}" deltaphi="360" aunit="deg" lunit="cm"/>
  </solids>
  <structure>
    <volume name="Crystal"><materialref ref="{medium}"/><solidref ref="CrystalS"/></volume>
    <volume name="World"><materialref ref="G4_Galactic"/><solidref ref="WorldBox"/>
      <physvol name="CrystalPV"><volumeref ref="Crystal"/><position name="p" x="0" y="0" z="{length / 2}" unit="cm"/></physvol>
    </volume>
  </structure>
  <setup name="Default" version="1.0"><world ref="World"/></setup>
</gdml>
""")
s = dict(d["source"])
if s.get("direction") == "beam" and "point_source" not in s:
    p = s.get("position", [0.0, 0.0, 0.0])
    s["position"] = [p[0], p[1], p[2] - 1.0]
def val(v):
    if isinstance(v, bool): return "true" if v else "false"
    if isinstance(v, str): return f'"{v}"'
    if isinstance(v, list): return "[" + ", ".join(val(x) for x in v) + "]"
    if isinstance(v, dict): return "{ " + ", ".join(f"{k} = {val(x)}" for k, x in v.items()) + " }"
    return repr(v)
lines = ['[geometry]', 'gdml = "det.gdml"', '', '[source]']
lines += [f"{k} = {val(v)}" for k, v in s.items()]
lines += ['', '[detector]', 'volumes = ["Crystal"]']
if "media" in det: lines.append(f"media = {val(det['media'])}")
lines += ['', '[scoring]'] + [f"{k} = {val(v)}" for k, v in d["scoring"].items()]
run = dict(d.get("run", {})); run.update(histories=n, jobs=jobs, generator="philox")
lines += ['', '[run]'] + [f"{k} = {val(v)}" for k, v in run.items()]
open(f"{out}/run.toml", "w").write("\n".join(lines) + "\n")
PY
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
