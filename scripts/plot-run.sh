#!/bin/bash
# Draws the main time series of a run's statistics file into a PNG picture:
# bacteria (living extracellular, intracellular, in caseum, in the meninges;
# log scale), macrophages and microglia by state, T cells by kind and the
# granuloma areas. The title names the parameter file and the seed (from the
# file name seed<N>.csv). Needs gnuplot (package gnuplot-nox), and
# granuloma-run for the length of a day in steps: GRANULOMA_RUN, else
# granuloma-run on the PATH, else the source tree's build/run/granuloma-run.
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

runner=${GRANULOMA_RUN:-$(command -v granuloma-run || echo "$(dirname "$0")/../build/run/granuloma-run")}
if ! constants=$("$runner" --constants 2>/dev/null); then
    echo "granuloma-run not found at '$runner' or it does not tell its constants (set GRANULOMA_RUN)." >&2
    exit 1
fi
stepsPerDay=$(sed -n 's/^steps_per_day=//p' <<<"$constants")

# The columns by their names in the header, whose quoted names may hold
# commas ("Mg,ram"); the data rows hold none. Prints the 1-based position of
# each name, in the order asked.
columns() { # columns FILE NAME...
    local file=$1
    shift
    awk -v names="$(printf '%s\n' "$@")" '
    NR == 1 {
        sub(/\r$/, "")
        n = 0; field = ""; quoted = 0
        for (i = 1; i <= length($0); i++) {
            ch = substr($0, i, 1)
            if (quoted) {
                if (ch != "\"") field = field ch
                else if (substr($0, i + 1, 1) == "\"") { field = field ch; i++ }
                else quoted = 0
            } else if (ch == "\"") quoted = 1
            else if (ch == ",") { at[field] = ++n; field = "" }
            else field = field ch
        }
        at[field] = ++n
        count = split(names, wanted, "\n")
        for (k = 1; k <= count; k++) {
            if (!(wanted[k] in at)) {
                printf "\047%s\047 has no column \047%s\047.\n", FILENAME, wanted[k] > "/dev/stderr"
                exit 1
            }
            printf "%s%d", (k > 1 ? " " : ""), at[wanted[k]]
        }
        print ""
        exit
    }' "$file"
}
read -r step mr mi mci ma mg mgRam mgR mgI mgCi mgA tgam tcyt treg intMtb extMtb intMen extMen \
    areaTnf areaDensity caseated nonRepl meningitis < <(columns "$csv" time Mr Mi Mci Ma Mg \
    "Mg,ram" "Mg,r" "Mg,i" "Mg,ci" "Mg,a" Tgam Tcyt Treg "Int. Mtb." "Ext. Mtb." \
    "Int. Mtb. (men.)" "Ext. Mtb. (men.)" AreaTNF AreaCellDensity NrCaseated \
    "NonRepl Ext. Mtb." Meningitis) || true
if [[ -z ${meningitis:-} ]]; then
    exit 1
fi

# What gnuplot cannot decide without warnings: a panel whose series are all 0
# has an empty range, and a series without a single point is skipped with a
# warning. So the ranges are set from the data, zeros on the log scales are
# drawn on the bottom line labelled 0, and the meninges series is drawn only
# when there was meningitis.
read -r bMax cMax tMax areaMax menFirst menDays lastDay < <(awk -F, -v spd="$stepsPerDay" \
    -v bacteria="$intMtb $extMtb $intMen $extMen $nonRepl" \
    -v cells="$mr $mi $mci $ma $mg $mgRam $mgR $mgI $mgCi $mgA" -v tcells="$tgam $tcyt $treg" \
    -v areas="$areaTnf $areaDensity $caseated" -v step="$step" -v men="$meningitis" '
    BEGIN { nb = split(bacteria, b, " "); nc = split(cells, c, " "); split(tcells, tc, " ")
            na = split(areas, a, " ") }
    NR > 1 {
        for (i = 1; i <= nb; i++) if ($b[i] > bMax) bMax = $b[i]
        for (i = 1; i <= nc; i++) if ($c[i] > cMax) cMax = $c[i]
        t = $tc[1] + $tc[2] + $tc[3]; if (t > tMax) tMax = t
        for (i = 1; i <= na; i++) if ($a[i] > aMax) aMax = $a[i]
        if ($men == "yes") { if (first == "") first = $step / spd; n++ }
        last = $step / spd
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
    meninges=", \"\" skip 1 using (day(\$$step)):(strcol($meningitis) eq \"yes\" ? floor0(\$$intMen + \$$extMen) : 1/0) with points pt 7 ps 0.8 lc rgb \"red\" title \"in the meninges\""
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
day(t) = t / $stepsPerDay.0
set multiplot layout 2,2 title "${title//\"/\\\"}" font "sans,13"

set title "$bacteriaTitle"
set logscale y
set ylabel "bacteria (log scale)"
floor0(x) = x >= 1 ? x : 0.5
set yrange [0.5:*]
if (!$bMax) { set yrange [0.5:10] }
set ytics add ("0" 0.5)
plot "$csv" skip 1 using (day(\$$step)):(floor0(\$$extMtb - \$$nonRepl)) with lines lw 2 title "extracellular, living", \
     "" skip 1 using (day(\$$step)):(floor0(\$$intMtb)) with lines lw 2 title "intracellular", \
     "" skip 1 using (day(\$$step)):(floor0(\$$nonRepl)) with lines lw 2 title "in caseum (not growing)", \
     "" skip 1 using (day(\$$step)):(floor0(\$$extMtb - \$$nonRepl + \$$intMtb)) with lines dt 2 lc rgb "black" title "living, total"$meninges
set ytics auto

set title "Macrophages and microglia"
set ylabel "cells (log scale)"
set yrange [0.5:*]
if (!$cMax) { set yrange [0.5:10] }
set ytics add ("0" 0.5)
plot "$csv" skip 1 using (day(\$$step)):(floor0(\$$mr)) with lines lw 2 title "Mac resting", \
     "" skip 1 using (day(\$$step)):(floor0(\$$mi)) with lines lw 2 title "Mac infected", \
     "" skip 1 using (day(\$$step)):(floor0(\$$mci)) with lines lw 2 title "Mac chron. inf.", \
     "" skip 1 using (day(\$$step)):(floor0(\$$ma)) with lines lw 2 title "Mac active", \
     "" skip 1 using (day(\$$step)):(floor0(\$$mg)) with lines lw 2 dt 2 title "microglia (all)", \
     "" skip 1 using (day(\$$step)):(floor0(\$$mgI + \$$mgCi)) with lines lw 1 dt 3 title "microglia inf.", \
     "" skip 1 using (day(\$$step)):(floor0(\$$mgA)) with lines lw 1 dt 4 title "microglia active"
unset logscale y
set ytics auto

set title "T cells"
set ylabel "cells"
set yrange [0:*]
if ($tMax == 0) { set yrange [0:1]; set title "T cells (none)" }
plot "$csv" skip 1 using (day(\$$step)):$tgam with lines lw 2 title "Tgam", \
     "" skip 1 using (day(\$$step)):$tcyt with lines lw 2 title "Tcyt", \
     "" skip 1 using (day(\$$step)):$treg with lines lw 2 title "Treg"

set title "Granuloma"
set ylabel "compartments"
set yrange [0:*]
if ($areaMax == 0) { set yrange [0:1] }
plot "$csv" skip 1 using (day(\$$step)):$areaTnf with lines lw 2 title "area (chemokine >= 0.5)", \
     "" skip 1 using (day(\$$step)):$areaDensity with lines lw 2 title "area (cell density)", \
     "" skip 1 using (day(\$$step)):$caseated with lines lw 2 title "caseated"
unset multiplot
GNUPLOT
