#!/bin/sh
# Writes the files that a change to the step must leave unchanged, bit for bit:
# the statistics (a row every step) and the final saved state of a 3000-step
# run of the bundled default set (seed 1) and of a 1500-step run of a busy
# tissue (bench/busy.xml, seed 3), with both outcome tests on.
#
#   bench/results.sh build/run/granuloma-run /tmp/after
#   cmp /tmp/before/default/seed1.csv /tmp/after/default/seed1.csv   (and so on)
#
# or compare two directories at once with `diff -r /tmp/before /tmp/after`.
set -eu
runner=$1
out=$2
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out/default" "$out/busy"
"$runner" "$here/../data/default.xml" --seed 1 --timesteps 3000 --csv-interval 1 \
    --state-interval 3000 --test1 m,1,144 --test2 a,1,144 --output "$out/default" >/dev/null
"$runner" "$here/busy.xml" --seed 3 --timesteps 1500 --csv-interval 1 \
    --state-interval 1500 --test1 m,1,10 --test2 a,1,10 --output "$out/busy" >/dev/null
cd "$out" && sha256sum default/* busy/*
