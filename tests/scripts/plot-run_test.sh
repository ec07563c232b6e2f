#!/bin/bash
# The plot of a run's statistics as `make plot` draws it: a picture, no
# message from gnuplot, and no other file anywhere near it.
# Usage: plot-run_test.sh PLOT_SCRIPT RUNNER PARAMETER_FILE
set -uo pipefail
script=$1 runner=$2 params=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir "$work/run" "$work/cwd"
stepsPerDay=$("$runner" --constants | sed -n 's/^steps_per_day=//p')
"$runner" "$params" -s 3 --days 3 --csv-interval "$stepsPerDay" -o "$work/run" >/dev/null ||
    fail "the runner failed"
# The plot asks the same runner for the steps of a day.
export GRANULOMA_RUN=$runner
(cd "$work/cwd" && bash "$script" "$work/run/seed3.csv" "$work/run/seed3.png" "$params") \
    >"$work/out" 2>"$work/err" || fail "the plot failed: $(cat "$work/err")"
[[ -s $work/run/seed3.png ]] || fail "no picture"
[[ ! -s $work/err ]] || fail "messages on standard error: $(cat "$work/err")"
[[ -z $(ls -A "$work/cwd") ]] || fail "files left in the working directory: $(ls -A "$work/cwd")"
[[ $(ls "$work/run" | sort | tr '\n' ' ') == "seed3.csv seed3.png " ]] ||
    fail "files beside the picture: $(ls "$work/run")"
echo "plot: picture written, nothing else"
