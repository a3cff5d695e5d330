#!/usr/bin/env python3
"""The detector of a cyldet run description (one medium in eight slabs of five rings) as a GDML
file and a gdmldet run description: a tube of the outer radius and the whole length, front face
at z = 0, alone in a vacuum world, with the source keys and the scoring of the original. A pencil
beam starts 1 cm in front of the face (in vacuum, so the same photons reach the face).

    tools/cyl_to_gdml.py RUN.toml OUT_DIR HISTORIES JOBS   writes OUT_DIR/det.gdml and OUT_DIR/run.toml
"""
import sys
import tomllib


def toml_value(v):
    if isinstance(v, bool):
        return "true" if v else "false"
    if isinstance(v, str):
        return f'"{v}"'
    if isinstance(v, list):
        return "[" + ", ".join(toml_value(x) for x in v) + "]"
    if isinstance(v, dict):
        return "{ " + ", ".join(f"{k} = {toml_value(x)}" for k, x in v.items()) + " }"
    return repr(v)


def gdml_of(src_text, histories, jobs):
    """(det.gdml, run.toml) texts for the cyldet run description SRC_TEXT."""
    d = tomllib.loads(src_text)
    det = d["detector"]
    radius = det["radii"][-1]
    slabs = det["slabs"]
    length = sum(slabs) if isinstance(slabs, list) else 8 * slabs
    medium = det["medium"]
    w = 4 * max(radius, length) + 40
    gdml = f"""<?xml version="1.0" encoding="UTF-8"?>
<!-- The {medium} cylinder of a cyldet run (radius {radius} cm, {length} cm long, front face at
     z = 0) alone in a world of vacuum; the medium is taken from the data file by name. -->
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
"""
    s = dict(d["source"])
    if s.get("direction") == "beam" and "point_source" not in s:
        p = s.get("position", [0.0, 0.0, 0.0])
        s["position"] = [p[0], p[1], p[2] - 1.0]
    lines = ['[geometry]', 'gdml = "det.gdml"', '', '[source]']
    lines += [f"{k} = {toml_value(v)}" for k, v in s.items()]
    lines += ['', '[detector]', 'volumes = ["Crystal"]']
    if "media" in det:
        lines.append(f"media = {toml_value(det['media'])}")
    lines += ['', '[scoring]'] + [f"{k} = {toml_value(v)}" for k, v in d["scoring"].items()]
    run = dict(d.get("run", {}))
    run.update(histories=histories, jobs=jobs, generator="philox")
    lines += ['', '[run]'] + [f"{k} = {toml_value(v)}" for k, v in run.items()]
    return gdml, "\n".join(lines) + "\n"


if __name__ == "__main__":
    src, out, n, jobs = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    g, r = gdml_of(open(src).read(), n, jobs)
    open(f"{out}/det.gdml", "w").write(g)
    open(f"{out}/run.toml", "w").write(r)
