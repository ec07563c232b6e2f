#!/bin/bash
# The scenario check: every bundled parameter file with seeds 1 to 20 for 200
# days, two runs at a time. Each run is judged on what happened, not on the
# label of its last day:
#
#   living load   extracellular minus non-replicating (caseum) bacteria, plus
#                 intracellular ones, sampled daily
#   growing       the living load of the last 30 days (days 171 to 200) is
#                 larger than that of the 30 days before (days 141 to 170) by
#                 a one-sided Welch t-test at alpha 0.05, the model's own
#                 outcome test applied to the living load
#   meningitis    some daily row of the run says "yes"
#   edge          the final state holds bacteria (at least 0.5, extracellular
#                 or inside a phagocyte) in an outermost row or column
#
#   default        ends in containment: stopped by the time limit, no
#                  meningitis, nothing at the edge, the living load not growing
#   dissemination  the living load is growing, or meningitis, or bacteria at
#                  the edge: the infection has spread beyond the tissue the
#                  model holds (a lesion that filled its side of the tissue
#                  stops growing there)
#   clearance      stopped by clearance before day 200
#   latent         contained, as default, with living bacteria that neither
#                  vanish nor grow: a living load of at least 1 on every day
#                  from day 100 on, and not growing over the last 30 days
#                  against the 30 before nor against days 101 to 130 (the
#                  same test)
#
# and, for the default file, the chemokine scale: at day 100 the granuloma
# area ("AreaTNF", chemokine at least 0.5) must be at least the caseated count
# and at most twice the cell-density area ("AreaCellDensity"), so that the area
# and the border drawn at that level trace the lesion, not the tissue.
#
# The table also shows, for the default file, the share of T cells among the
# immune cells near the lesion at day 100 (see census below).
#
# Prints one table row per run and fails unless at least 19 of 20 runs of each
# file (NEEDED) end as intended and every default run passes the area check.
# Usage: scripts/scenarios.sh [RUNNER] [DATA_DIR]
# Environment: SEEDS (default "1 2 ... 20"), SCENARIOS (default "default
# dissemination clearance latent"), JOBS (runs at a time, default 2), NEEDED (runs per
# file that must end as intended, default: all but one in twenty), KEEP (a
# directory that keeps every run's files, default a temporary one; a run that
# finished there is not run again, so an interrupted check goes on where it
# stopped), DAYS (length of the runs, default 200; the check is meant for 200).
set -euo pipefail
runner=${1:-build/run/granuloma-run}
data=${2:-data}
seeds=${SEEDS:-$(seq 1 20)}
scenarios=${SCENARIOS:-default dissemination clearance latent}
jobs=${JOBS:-2}
days=${DAYS:-200}
# One line of seeds, whether given with spaces or (as seq prints them) lines.
read -r -a seedList <<<"${seeds//$'\n'/ }"
nSeeds=${#seedList[@]}
needed=${NEEDED:-$((nSeeds - nSeeds / 20))}
if [[ -n ${KEEP:-} ]]; then
    work=$KEEP
    mkdir -p "$work"
else
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
fi
for scenario in $scenarios; do
    if [[ ! -r $data/$scenario.xml ]]; then
        echo "Failed to open file '$data/$scenario.xml'." >&2
        exit 1
    fi
done

# One run: its statistics (a row per day), its states at days 100 and 200 (or
# where it stopped) and its summary in $work/SCENARIO-SEED/.
runOne() {
    local scenario=$1 seed=$2 dir=$work/$1-$2
    if [[ -n $keep ]] && grep -qs '^Stopped: ' "$dir/summary.txt"; then
        return 0
    fi
    rm -rf "$dir"
    mkdir -p "$dir"
    if ! nice -n 10 "$runner" "$data/$scenario.xml" -s "$seed" --days "$days" --test1 m,1,144 \
        --csv-interval 144 --state-interval 14400 -o "$dir" >"$dir/summary.txt" 2>"$dir/err.txt"; then
        echo "$scenario seed $seed: the runner failed:" >&2
        cat "$dir/err.txt" >&2
        return 1
    fi
}
export -f runOne
keep=${KEEP:-}
export runner data days work keep

start=$SECONDS
# Seed by seed, so that an interrupted check has looked at every file.
for seed in "${seedList[@]}"; do
    for scenario in $scenarios; do
        echo "$scenario $seed"
    done
done | xargs -P "$jobs" -L 1 bash -c 'runOne "$@"' runOne || {
    echo "Scenario check FAILED: a run did not complete." >&2
    exit 1
}

field() { # field FILE PREFIX: the text after "PREFIX: " on its line
    sed -n "s/^$2: //p" "$1"
}

# Living load at the start and the end of the last 30 days, whether it grows
# (see above), whether any day had meningitis, and the day-100 area figures.
# Prints: LOAD_BEFORE LOAD_END P GROWING MENINGITIS AREA DENSITY CASEATED P_DAY101
# LEAST_FROM_DAY100
trend() {
    awk -F, '
    function gammln(xx,   x, y, tmp, ser, j) {
        y = x = xx
        tmp = x + 5.5
        tmp -= (x + 0.5) * log(tmp)
        ser = 1.000000000190015
        for (j = 0; j < 6; j++) ser += cof[j] / ++y
        return -tmp + log(2.5066282746310005 * ser / x)
    }
    function betacf(a, b, x,   m, m2, aa, c, d, del, h, qab, qam, qap) {
        qab = a + b; qap = a + 1; qam = a - 1
        c = 1; d = 1 - qab * x / qap
        if (d < 1e-30 && d > -1e-30) d = 1e-30
        d = 1 / d; h = d
        for (m = 1; m <= 300; m++) {
            m2 = 2 * m
            aa = m * (b - m) * x / ((qam + m2) * (a + m2))
            d = 1 + aa * d; if (d < 1e-30 && d > -1e-30) d = 1e-30
            c = 1 + aa / c; if (c < 1e-30 && c > -1e-30) c = 1e-30
            d = 1 / d; h *= d * c
            aa = -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2))
            d = 1 + aa * d; if (d < 1e-30 && d > -1e-30) d = 1e-30
            c = 1 + aa / c; if (c < 1e-30 && c > -1e-30) c = 1e-30
            d = 1 / d; del = d * c; h *= del
            if (del - 1 < 1e-12 && del - 1 > -1e-12) break
        }
        return h
    }
    # Regularised incomplete beta function I_x(a, b).
    function betai(a, b, x,   bt) {
        if (x <= 0) return 0
        if (x >= 1) return 1
        bt = exp(gammln(a + b) - gammln(a) - gammln(b) + a * log(x) + b * log(1 - x))
        if (x < (a + 1) / (a + b + 2)) return bt * betacf(a, b, x) / a
        return 1 - bt * betacf(b, a, 1 - x) / b
    }
    # Distribution function of Student t with v degrees of freedom.
    function studentCdf(t, v,   tail) {
        tail = 0.5 * betai(v / 2, 0.5, v / (v + t * t))
        return t < 0 ? tail : 1 - tail
    }
    BEGIN {
        cof[0] = 76.18009172947146; cof[1] = -86.50532032941677; cof[2] = 24.01409824083091
        cof[3] = -1.231739572450155; cof[4] = 0.1208650973866179e-2; cof[5] = -0.5395239555e-5
        n = 0; men = "no"; area = "-"; density = "-"; caseated = "-"
    }
    NR > 1 {
        if ($53 == "yes") men = "yes"
        if ($1 == 14400) { area = $34; density = $35; caseated = $42 }
        if ($1 % 144 == 0) load[n++] = $27 - $43 + $26
    }
    # One-sided p of the Welch test that the 30 daily loads from index b
    # are larger than the 30 from index a.
    function growthP(a, b,   w, i, x, old, first, mean, m2, s, e, v) {
        for (w = 0; w < 2; w++) {
            first = w ? b : a
            mean[w] = 0; m2[w] = 0
            for (i = 0; i < 30; i++) {
                x = load[first + i]
                old = mean[w]; mean[w] += (x - old) / (i + 1); m2[w] += (x - mean[w]) * (x - old)
            }
            s[w] = m2[w] / 29 / 30
        }
        e = 2.220446049250313e-16
        v = (s[0] + s[1]) ^ 2 / ((s[0] + e) ^ 2 / 31 + (s[1] + e) ^ 2 / 31) - 2
        if (v < 0) v = 10 * e
        if (s[0] + s[1] > 0) return studentCdf((mean[0] - mean[1]) / sqrt(s[0] + s[1]), v)
        return mean[1] > mean[0] ? 0 : (mean[1] < mean[0] ? 1 : 0.5)
    }
    END {
        if (n < 60) { print "-", "-", "-", "no", men, area, density, caseated, "-", "-"; exit }
        # The model'"'"'s outcome test on the living load: windows of 30 days.
        p = growthP(n - 60, n - 30)
        # The same test of the last 30 days against days 101 to 130, and the
        # least daily load from day 100 on (a run of 200 days).
        p100 = "-"; least = "-"
        if (n >= 200) {
            p100 = sprintf("%.3g", growthP(100, n - 30))
            least = load[99]
            for (i = 100; i < n; i++) if (load[i] < least) least = load[i]
            least = sprintf("%.6g", least)
        }
        printf "%.6g %.6g %.3g %s %s %s %s %s %s %s\n", load[n - 31], load[n - 1], p, \
            (p < 0.05 ? "yes" : "no"), men, area, density, caseated, p100, least
    }' "$1"
}

# Whether the saved state holds bacteria (at least 0.5) in an outermost row or
# column: extracellular in a compartment, or inside a macrophage or a
# microglial cell standing there.
edge() {
    awk '
    function atEdge(r, c) { return r == 0 || r == 99 || c == 0 || c == 99 }
    $0 == "GridCell_Start" { cell = NR }
    cell && NR == cell + 1 { row = $0 }
    cell && NR == cell + 2 { col = $0 }
    cell && NR == cell + 8 { if (atEdge(row, col) && $0 >= 0.5) found = 1; cell = 0 }
    $0 == "Mac_Start" || $0 == "Mg_Start" { agent = NR }
    agent && NR == agent + 5 { row = $0 }
    agent && NR == agent + 6 { col = $0 }
    agent && NR == agent + 8 { if (atEdge(row, col) && $0 >= 0.5) found = 1; agent = 0 }
    END { print found ? "yes" : "no" }' "$1"
}

# The share of T cells among the immune cells (macrophages, microglia of
# every state, T cells) within 15 compartments (300 micrometres) of the lesion
# centre: the mean position of the caseated compartments, the compartments
# with extracellular bacteria and the phagocytes holding bacteria (at least
# 0.5 each). Prints the percentage and the counts, "-" without a lesion.
census() { # census STATE PARAMETER_FILE
    local caseation
    caseation=$(sed -n 's/.*nrKillingsCaseation="\([0-9]*\)".*/\1/p' "$2")
    awk -v caseation="$caseation" '
    $0 == "GridCell_Start" { cell = NR }
    cell && NR == cell + 1 { row = $0 }
    cell && NR == cell + 2 { col = $0 }
    cell && NR == cell + 5 { kill = $0 }
    cell && NR == cell + 8 {
        if (kill >= caseation || $0 >= 0.5) { sr += row; sc += col; n++ }
        cell = 0
    }
    $0 == "Mac_Start" || $0 == "Mg_Start" { agent = NR; phagocyte = 1 }
    $0 == "Tgam_Start" || $0 == "Tcyt_Start" || $0 == "Treg_Start" { agent = NR; phagocyte = 0 }
    agent && NR == agent + 5 - !phagocyte { row = $0 }
    agent && NR == agent + 6 - !phagocyte { col = $0 }
    agent && NR == agent + 8 - 2 * !phagocyte {
        k++; ar[k] = row; ac[k] = col; isT[k] = !phagocyte
        if (phagocyte && $0 >= 0.5) { sr += row; sc += col; n++ }
        agent = 0
    }
    END {
        if (n == 0) { print "-"; exit }
        cr = sr / n; cc = sc / n
        for (i = 1; i <= k; i++) {
            if ((ar[i] - cr) ^ 2 + (ac[i] - cc) ^ 2 <= 225) { all++; t += isT[i] }
        }
        printf "%.1f%%(%d/%d)\n", all ? 100 * t / all : 0, t, all
    }' "$1"
}

failed=0
format='%-14s %4s %-18s %4s %9s %9s %8s %5s %8s %9s %5s %5s %6s %6s %5s %-16s %s\n'
printf "$format" file seed stopped day "load d170" "load end" p grows "p d101" "least" menin edge \
    "area" dens. cas. "T cells d100" intended
for scenario in $scenarios; do
    ok=0
    areaOk=0
    for seed in "${seedList[@]}"; do
        dir=$work/$scenario-$seed
        summary=$dir/summary.txt
        stop=$(field "$summary" Stopped)
        step=$(field "$summary" "Final step" | cut -d' ' -f1)
        read -r before end p grows men area density caseated p100 least < <(trend "$dir/seed$seed.csv")
        last=$(find "$dir" -name '*.state' | sort | tail -n 1)
        atEdge=-
        [[ -n $last ]] && atEdge=$(edge "$last")
        case $scenario in
            default)
                [[ $stop == "time limit reached" && $men == no && $atEdge == no && $grows == no ]] ;;
            dissemination)
                [[ $grows == yes || $men == yes || $atEdge == yes ]] ;;
            clearance)
                [[ $stop == "bacteria cleared" && $step -lt $((days * 144)) ]] ;;
            latent)
                [[ $stop == "time limit reached" && $men == no && $atEdge == no && $grows == no &&
                    $p100 != - && $least != - ]] &&
                    awk -v p="$p100" -v least="$least" 'BEGIN { exit !(p >= 0.05 && least >= 1) }' ;;
            *)
                false ;;
        esac && verdict=yes || verdict=no
        [[ $verdict == yes ]] && ok=$((ok + 1))
        if [[ $scenario == default ]]; then
            if [[ $area != - && $area -ge $caseated && $area -le $((2 * density)) ]]; then
                areaOk=$((areaOk + 1))
            else
                verdict="$verdict, area check failed"
            fi
        fi
        tcells=-
        if [[ $scenario == default && -r $dir/100d00h00m.state ]]; then
            tcells=$(census "$dir/100d00h00m.state" "$data/$scenario.xml")
        fi
        printf "$format" "$scenario" "$seed" "$stop" "$((step / 144))" "$before" "$end" "$p" \
            "$grows" "$p100" "$least" "$men" "$atEdge" "$area" "$density" "$caseated" "$tcells" "$verdict"
    done
    echo "$scenario: $ok of $nSeeds runs end as intended (at least $needed needed)"
    [[ $ok -ge $needed ]] || failed=1
    if [[ $scenario == default ]]; then
        echo "default: the day-100 area lies between the caseated count and twice the" \
            "cell-density area in $areaOk of $nSeeds runs (all needed)"
        [[ $areaOk -eq $nSeeds ]] || failed=1
    fi
done
echo "Scenario check took $((SECONDS - start)) s for $((nSeeds * $(wc -w <<<"$scenarios"))) runs."
if [[ $failed -ne 0 ]]; then
    echo "Scenario check FAILED." >&2
    exit 1
fi
echo "Scenario check passed."
