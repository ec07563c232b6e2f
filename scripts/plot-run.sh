#!/bin/bash
# Draws the main time series of a run's statistics file into a PNG picture:
# bacteria (living extracellular, intracellular, in caseum, in the meninges;
# log scale), macrophages and microglia by state, T cells by kind and the
# granuloma areas. The title names the parameter file and the seed (from the
# file name seed<N>.csv). Needs gnuplot (package gnuplot-nox).
# Usage: scripts/plot-run.sh STATISTICS.csv PICTURE.png [PARAMETER_FILE]
set -euo pipefail
if [[ $# -lt 2 ]]; then
    echo "Usage: $0 STATISTICS.csv PICTURE.png [PARAMETER_FILE]" >&2
    exit 1
fi
csv=$1
png=$2
params=${3:-parameter file not given}
if [[ ! -r $csv ]]; then
    echo "Failed to open file '$csv'." >&2
    exit 1
fi
seed=$(basename "$csv" .csv)
seed=${seed#seed}

# Columns of the statistics file (1-based): 1 time step, 3-6 macrophages
# resting, infected, chronically infected, active, 8 microglia, 9-13 microglia
# ramified, resting, infected, chronically infected, active, 15 Tgam, 19 Tcyt,
# 23 Treg, 26 intracellular and 27 extracellular bacteria, 28-29 the same in
# the meninges, 34 granuloma area, 35 cell-density area, 42 caseated
# compartments, 43 non-replicating bacteria (in caseum), 53 meningitis.
#
# What gnuplot cannot decide without warnings: a panel whose series are all 0
# has an empty range, and a series without a single point is skipped with a
# warning. So the ranges are set from the data, zeros on the log scales are
# drawn on the bottom line labelled 0, and the meninges series is drawn only
# when there was meningitis.
read -r bMax cMax tMax areaMax menFirst menDays lastDay < <(awk -F, '
    NR > 1 {
        for (i = 26; i <= 29; i++) if ($i > bMax) bMax = $i
        if ($43 > bMax) bMax = $43
        for (i = 3; i <= 13; i++) if (i != 7 && $i > cMax) cMax = $i
        t = $15 + $19 + $23; if (t > tMax) tMax = t
        for (i = 34; i <= 35; i++) if ($i > aMax) aMax = $i
        if ($42 > aMax) aMax = $42
        if ($53 == "yes") { if (first == "") first = $1 / 144; n++ }
        last = $1 / 144
    }
    END {
        printf "%d %d %d %d %s %d %s\n", (bMax >= 1), (cMax >= 1), tMax, aMax, \
            (first == "" ? "-" : first), n, last + 0
    }' "$csv")
title="$params, seed $seed"
if [[ $menFirst == - ]]; then
    bacteriaTitle="Bacteria (no meningitis)"
    meninges=""
else
    title="$title: meningitis from day $(printf "%.1f" "$menFirst") (on $menDays recorded steps)"
    bacteriaTitle="Bacteria (meningitis: red points)"
    meninges=", \"\" skip 1 using (day(\$1)):(strcol(53) eq \"yes\" ? floor0(\$28 + \$29) : 1/0) with points pt 7 ps 0.8 lc rgb \"red\" title \"in the meninges\""
fi
xMax=$(awk -v d="$lastDay" 'BEGIN { print (d > 0 ? d : 1) }')

gnuplot <<GNUPLOT
set terminal pngcairo size 1400,1000 font "sans,11"
set output "$png"
set datafile separator ","
set key outside right top vertical Left reverse samplen 2
set grid
set xlabel "day"
set xrange [0:$xMax]
day(t) = t / 144.0
set multiplot layout 2,2 title "${title//\"/\\\"}" font "sans,13"

set title "$bacteriaTitle"
set logscale y
set ylabel "bacteria (log scale)"
floor0(x) = x >= 1 ? x : 0.5
set yrange [0.5:*]
if (!$bMax) { set yrange [0.5:10] }
set ytics add ("0" 0.5)
plot "$csv" skip 1 using (day(\$1)):(floor0(\$27 - \$43)) with lines lw 2 title "extracellular, living", \
     "" skip 1 using (day(\$1)):(floor0(\$26)) with lines lw 2 title "intracellular", \
     "" skip 1 using (day(\$1)):(floor0(\$43)) with lines lw 2 title "in caseum (not growing)", \
     "" skip 1 using (day(\$1)):(floor0(\$27 - \$43 + \$26)) with lines dt 2 lc rgb "black" title "living, total"$meninges
set ytics auto

set title "Macrophages and microglia"
set ylabel "cells (log scale)"
set yrange [0.5:*]
if (!$cMax) { set yrange [0.5:10] }
set ytics add ("0" 0.5)
plot "$csv" skip 1 using (day(\$1)):(floor0(\$3)) with lines lw 2 title "Mac resting", \
     "" skip 1 using (day(\$1)):(floor0(\$4)) with lines lw 2 title "Mac infected", \
     "" skip 1 using (day(\$1)):(floor0(\$5)) with lines lw 2 title "Mac chron. inf.", \
     "" skip 1 using (day(\$1)):(floor0(\$6)) with lines lw 2 title "Mac active", \
     "" skip 1 using (day(\$1)):(floor0(\$8)) with lines lw 2 dt 2 title "microglia (all)", \
     "" skip 1 using (day(\$1)):(floor0(\$11 + \$12)) with lines lw 1 dt 3 title "microglia inf.", \
     "" skip 1 using (day(\$1)):(floor0(\$13)) with lines lw 1 dt 4 title "microglia active"
unset logscale y
set ytics auto

set title "T cells"
set ylabel "cells"
set yrange [0:*]
if ($tMax == 0) { set yrange [0:1]; set title "T cells (none)" }
plot "$csv" skip 1 using (day(\$1)):15 with lines lw 2 title "Tgam", \
     "" skip 1 using (day(\$1)):19 with lines lw 2 title "Tcyt", \
     "" skip 1 using (day(\$1)):23 with lines lw 2 title "Treg"

set title "Granuloma"
set ylabel "compartments"
set yrange [0:*]
if ($areaMax == 0) { set yrange [0:1] }
plot "$csv" skip 1 using (day(\$1)):34 with lines lw 2 title "area (chemokine >= 0.5)", \
     "" skip 1 using (day(\$1)):35 with lines lw 2 title "area (cell density)", \
     "" skip 1 using (day(\$1)):42 with lines lw 2 title "caseated"
unset multiplot
GNUPLOT
