#!/bin/bash
# Draws the main time series of a run's statistics file into a PNG picture:
# bacteria (log scale), macrophages by state, microglia, T cells by kind and
# the granuloma area. Needs gnuplot (package gnuplot-nox).
# Usage: scripts/plot-run.sh STATISTICS.csv PICTURE.png [TITLE]
set -euo pipefail
if [[ $# -lt 2 ]]; then
    echo "Usage: $0 STATISTICS.csv PICTURE.png [TITLE]" >&2
    exit 1
fi
csv=$1
png=$2
title=${3:-$(basename "$csv")}
if [[ ! -r $csv ]]; then
    echo "Failed to open file '$csv'." >&2
    exit 1
fi
# Columns of the statistics file (1-based): 1 time step, 3-6 macrophages
# resting, infected, chronically infected, active, 8 microglia, 9-13 microglia
# ramified, resting, infected, chronically infected, active, 15 Tgam, 19 Tcyt,
# 23 Treg, 26 intracellular and 27 extracellular bacteria, 34 granuloma area,
# 35 cell-density area, 42 caseated compartments.
gnuplot <<GNUPLOT
set terminal pngcairo size 1400,1000 font "sans,11"
set output "$png"
set datafile separator ","
set key top left box opaque
set grid
set xlabel "day"
day(t) = t / 144.0
set multiplot layout 2,2 title "$title"

set title "Bacteria"
set logscale y
set ylabel "bacteria (log scale)"
set yrange [0.1:*]
plot "$csv" skip 1 using (day(\$1)):(\$27 > 0 ? \$27 : 1/0) with lines lw 2 title "extracellular", \
     "" skip 1 using (day(\$1)):(\$26 > 0 ? \$26 : 1/0) with lines lw 2 title "intracellular", \
     "" skip 1 using (day(\$1)):((\$26 + \$27) > 0 ? \$26 + \$27 : 1/0) with lines dt 2 title "total"
unset logscale y
set yrange [*:*]

set title "Macrophages and microglia"
set ylabel "cells"
set logscale y
set yrange [0.8:*]
plot "$csv" skip 1 using (day(\$1)):3 with lines lw 2 title "Mac resting", \
     "" skip 1 using (day(\$1)):4 with lines lw 2 title "Mac infected", \
     "" skip 1 using (day(\$1)):5 with lines lw 2 title "Mac chron. infected", \
     "" skip 1 using (day(\$1)):6 with lines lw 2 title "Mac active", \
     "" skip 1 using (day(\$1)):8 with lines lw 2 dt 2 title "microglia (all)", \
     "" skip 1 using (day(\$1)):(\$11 + \$12) with lines lw 1 dt 3 title "microglia infected", \
     "" skip 1 using (day(\$1)):13 with lines lw 1 dt 4 title "microglia active"
unset logscale y
set yrange [*:*]

set title "T cells"
set ylabel "cells"
plot "$csv" skip 1 using (day(\$1)):15 with lines lw 2 title "Tgam", \
     "" skip 1 using (day(\$1)):19 with lines lw 2 title "Tcyt", \
     "" skip 1 using (day(\$1)):23 with lines lw 2 title "Treg"

set title "Granuloma"
set ylabel "compartments"
plot "$csv" skip 1 using (day(\$1)):34 with lines lw 2 title "area (chemokine >= 0.5)", \
     "" skip 1 using (day(\$1)):35 with lines lw 2 title "area (cell density)", \
     "" skip 1 using (day(\$1)):42 with lines lw 2 title "caseated"
unset multiplot
GNUPLOT
