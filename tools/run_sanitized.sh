#!/bin/sh
# Runs both examples with a sanitizer build of the programs (make sanitize), with fewer
# histories so that it stays short; fails on any sanitizer report or a non-zero status.
#   tools/run_sanitized.sh BUILD [HISTORIES]
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$1
HIST=${2:-500}
case "$BUILD" in /*) ;; *) BUILD="$ROOT/$BUILD" ;; esac
export ASAN_OPTIONS=abort_on_error=0:halt_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
for ex in slab-nai-662:slab/slabdet:vaskslab.dat cyl-ge-1332:cylinder/cyldet:vaskcylind.dat; do
    name=${ex%%:*}; rest=${ex#*:}; prog=${rest%%:*}; par=${rest#*:}
    dir="$BUILD/run/$name"
    rm -rf "$dir" && mkdir -p "$dir"
    cp "$ROOT/data/vaskjob.xse" "$dir/"
    # The number of histories is the second number of the file.
    awk -v n="$HIST" 'NR == 1 { $2 = n } { print }' "$ROOT/examples/$name/$par" > "$dir/$par"
    if ! (cd "$dir" && "$BUILD/$prog" 2> stderr.txt); then
        echo "$name: failed under the sanitizers:"; cat "$dir/stderr.txt"; exit 1
    fi
    if grep -q "runtime error\|ERROR: AddressSanitizer\|ERROR: LeakSanitizer" "$dir/stderr.txt"; then
        echo "$name: sanitizer report:"; cat "$dir/stderr.txt"; exit 1
    fi
    echo "$name: clean under AddressSanitizer and UndefinedBehaviorSanitizer ($HIST histories)"
done
