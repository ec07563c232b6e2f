#!/bin/bash
# The scenario check as `make scenarios` runs it, with short runs: every seed
# of the default list is run and judged, and runs that do not end as intended
# make the check fail.
# Usage: scenarios_test.sh SCENARIOS_SCRIPT RUNNER DATA_DIR
set -uo pipefail
script=$1 runner=$2 data=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Two days are too short to clear anything: every run misses its intent.
SCENARIOS=clearance DAYS=2 KEEP=$work/runs bash "$script" "$runner" "$data" >"$work/out" 2>"$work/err"
status=$?
[[ $status -ne 0 ]] || fail "a check of runs that missed their intent passed: $(cat "$work/out")"
seeds=$(awk '$1 == "clearance" && $2 ~ /^[0-9]+$/ { print $2 }' "$work/out" | sort -n | tr '\n' ' ')
[[ $seeds == "$(seq -s ' ' 1 20) " ]] || fail "seeds judged: '$seeds', expected 1 to 20"
grep -q '^clearance: 0 of 20 runs end as intended (at least 19 needed)$' "$work/out" ||
    fail "no verdict line for 20 runs: $(tail -3 "$work/out")"
grep -q '^Scenario check FAILED' "$work/err" || fail "the check does not say it failed"

# KEEP holds one sweep directory per file, a run directory per seed; the same
# check again runs nothing (the job log keeps its 20 runs) and judges alike.
for seed in $(seq 1 20); do
    [[ -s $work/runs/clearance/runs/s$seed/seed$seed.csv ]] || fail "no statistics of seed $seed in KEEP"
done
joblog=$(cat "$work/runs/clearance/joblog")
SCENARIOS=clearance DAYS=2 KEEP=$work/runs bash "$script" "$runner" "$data" >"$work/again" 2>/dev/null
[[ $(cat "$work/runs/clearance/joblog") == "$joblog" ]] || fail "the kept runs ran again"
diff <(grep -v '^Scenario check took' "$work/out") <(grep -v '^Scenario check took' "$work/again") >&2 ||
    fail "the kept runs are judged differently"
echo "scenario check: 20 seeds judged, failure reported, kept runs judged again without running"
