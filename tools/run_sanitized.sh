#!/bin/sh
# Runs both examples, a run of several detectors, two GDML examples (a point source outside
# a can, a volume source) and a GDML file of materials of their own composition with a
# sanitizer build of the programs
# (make sanitize), with fewer histories so that it stays short; fails on any sanitizer report
# or a non-zero status.
#   tools/run_sanitized.sh BUILD [HISTORIES]
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$1
HIST=${2:-500}
case "$BUILD" in /*) ;; *) BUILD="$ROOT/$BUILD" ;; esac
export ASAN_OPTIONS=abort_on_error=0:halt_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# Media made from the material library (the NaI can's reflector and window) go to a cache of
# this build, not to the user's.
export SHOWER_MATERIAL_CACHE="$BUILD/run/material-cache"

# Runs "$@" in folder $dir; fails on a non-zero status or any sanitizer report ($name names it).
checked() {
    if ! (cd "$dir" && "$@" 2> stderr.txt); then
        echo "$name: failed under the sanitizers:"; cat "$dir/stderr.txt"; exit 1
    fi
    if grep -q "runtime error\|ERROR: AddressSanitizer\|ERROR: LeakSanitizer" "$dir/stderr.txt"; then
        echo "$name: sanitizer report:"; cat "$dir/stderr.txt"; exit 1
    fi
    echo "$name: clean under AddressSanitizer and UndefinedBehaviorSanitizer ($HIST histories)"
}
# A fresh run folder for case $1: sets name and dir.
fresh() {
    name=$1; dir="$BUILD/run/$1"
    rm -rf "$dir" && mkdir -p "$dir"
}
for ex in slab-nai-662:slab/slabdet:vaskslab.dat cyl-ge-1332:cylinder/cyldet:vaskcylind.dat; do
    rest=${ex#*:}; prog=${rest%%:*}; par=${rest#*:}
    fresh "${ex%%:*}"
    cp "$ROOT/data/vaskjob.xse" "$dir/"
    # The number of histories is the second number of the file.
    awk -v n="$HIST" 'NR == 1 { $2 = n } { print }' "$ROOT/examples/$name/$par" > "$dir/$par"
    checked "$BUILD/$prog"
done

# Several detectors with the logic between them and a list-mode file, on two workers.
fresh detectors
cp "$ROOT/data/vaskjob.xse" "$dir/"
cat > "$dir/run.toml" <<EOF
[source]
particle = "photon"
lines = [{ energy = 0.3, intensity = 1.0 }, { energy = 0.6, intensity = 1.0 }]
cascade = true
angular_correlation = true
position = [0.0, 0.0, 9.995]
direction = "isotropic"

[detector]
medium = "NaI"
radii = [0.7, 1.4, 2.1, 2.8, 3.5]
slabs = 2.5
cells = ["NaI", "NaI", "VACUUM", "VACUUM", "VACUUM", "VACUUM", "NaI", "NaI"]

[scoring]
bin_width = 0.01
list_up_to = 1.0
resolution = 7.0

[[scoring.detector]]
name = "A"
cells = [2, 3, 4, 5, 6, 7, 8, 9, 10, 11]

[[scoring.detector]]
name = "B"
cells = [32, 33, 34, 35, 36, 37, 38, 39, 40, 41]
fwhm = [0.0001, 0.002, 0.0]
threshold = 0.02

[[scoring.veto]]
detector = "A"
by = "B"

[[scoring.coincidence]]
detectors = ["A", "B"]

[[scoring.addback]]
detectors = ["A", "B"]

[run]
histories = $HIST
generator = "philox"
jobs = 2
EOF
checked "$BUILD/cylinder/cyldet" --config run.toml --list-mode events.h5

# gdmldet on two examples, on two workers.
for ex in gdml-nai-can-662 gdml-marinelli-cs137; do
    fresh "$ex"
    cp "$ROOT/examples/$name/detector.gdml" "$ROOT/examples/$name/run.toml" "$dir/"
    checked "$BUILD/gdml/gdmldet" --config run.toml --data "$ROOT/data/vaskjob.xse" --histories "$HIST" \
        --generator philox --jobs 2
done

# gdmldet on materials of their own composition (read again from the GDML file, media made at
# set-up), on two workers.
fresh gdml-compositions
cp "$ROOT/tests/fixtures/compositions.gdml" "$dir/detector.gdml"
cat > "$dir/run.toml" <<EOF
[geometry]
gdml = "detector.gdml"

[source]
particle = "photon"
energy = 0.662
point_source = [0.0, 0.0, -20.0]

[detector]
volumes = ["Crystal"]

[scoring]
bin_width = 0.001
list_up_to = 0.8

[run]
histories = $HIST
EOF
checked "$BUILD/gdml/gdmldet" --config run.toml --data "$ROOT/data/vaskjob.xse" --histories "$HIST" \
    --generator philox --jobs 2
