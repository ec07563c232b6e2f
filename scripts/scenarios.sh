#!/bin/bash
# The scenario check: every bundled parameter file, seeds 1 to 5, 200 days,
# with the bacterial-load outcome test (sample period 1, test period 144).
# Prints one table row per run and fails unless, for each file, at least 4 of
# the 5 runs end as the file intends:
#   default        the last outcome is "Containment" or "Containment?"
#   dissemination  the last outcome is "Dissemination" or "Dissemination?"
#   clearance      the run stopped on clearance before the time limit
# Usage: scripts/scenarios.sh [RUNNER] [DATA_DIR]
set -u
runner=${1:-build/run/granuloma-run}
data=${2:-data}
seeds="1 2 3 4 5"
days=200
needed=4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

field() { # field FILE PREFIX: the text after "PREFIX: " on its line
    sed -n "s/^$2: //p" "$1"
}

intended() { # intended SCENARIO SUMMARY
    local stop outcome
    stop=$(field "$2" "Stopped")
    outcome=$(field "$2" "Outcome (1)")
    case $1 in
        default) [[ $outcome == "Containment" || $outcome == "Containment?" ]] ;;
        dissemination) [[ $outcome == "Dissemination" || $outcome == "Dissemination?" ]] ;;
        clearance) [[ $stop == "bacteria cleared" ]] ;;
        *) return 1 ;;
    esac
}

start=$SECONDS
failed=0
printf '%-14s %4s  %-20s %-20s %-15s %-8s %12s  %s\n' file seed stopped "final step" \
    "outcome (1)" "(2)" "bacteria" intended
for scenario in default dissemination clearance; do
    file=$data/$scenario.xml
    ok=0
    for seed in $seeds; do
        out=$work/$scenario-$seed
        if ! "$runner" "$file" -s "$seed" --days "$days" --test1 m,1,144 \
            >"$out.txt" 2>"$out.err"; then
            echo "$scenario seed $seed: the runner failed:" >&2
            cat "$out.err" >&2
            failed=1
            continue
        fi
        # "Bacteria: E extracellular, I intracellular"
        load=$(field "$out.txt" "Bacteria" | awk '{ printf "%.6g", $1 + $3 }')
        verdict=no
        if intended "$scenario" "$out.txt"; then
            verdict=yes
            ok=$((ok + 1))
        fi
        printf '%-14s %4s  %-20s %-20s %-15s %-8s %12s  %s\n' "$scenario" "$seed" \
            "$(field "$out.txt" Stopped)" "$(field "$out.txt" 'Final step')" \
            "$(field "$out.txt" 'Outcome (1)')" "$(field "$out.txt" 'Outcome (2)')" "$load" \
            "$verdict"
    done
    echo "$scenario: $ok of 5 runs end as intended (at least $needed needed)"
    [[ $ok -ge $needed ]] || failed=1
done
echo "Scenario check took $((SECONDS - start)) s."
if [[ $failed -ne 0 ]]; then
    echo "Scenario check FAILED." >&2
    exit 1
fi
echo "Scenario check passed."
