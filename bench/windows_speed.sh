#!/usr/bin/env bash
# How much watching costs: the same run (PARAMS, seed 1, DAYS days) timed in
# granuloma-run, in the desktop program's scripting mode and in its
# interactive mode, RUNS times each in turn, under one Xvfb of its own.
#
#   bench/windows_speed.sh [BUILD_DIR] [RUNS] [DAYS] [PARAMS]
#
# - runner: the loop's own "Wall time" from the runner's summary;
# - script: the whole process (start-up included), and the same less the
#   start-up of a one-step scripting run;
# - interactive: from the key that starts the run (space, sent to the view
#   window) to the statistics row of the last step, read every 10 ms.
# The statistics files of the scripting and interactive runs are compared
# with the runner's: watching must not change a number. On a machine shared
# with other work a run's time varies by a quarter; the last line compares
# the least time of each mode, the figure least disturbed.
set -euo pipefail

BUILD=${1:-build}
RUNS=${2:-5}
DAYS=${3:-30}
PARAMS=${4:-data/default.xml}
RUNNER=$BUILD/run/granuloma-run
DESKTOP=$BUILD/run/granuloma
WORK=$(mktemp -d)
# The steps of those days, as the runner counts them.
STEPS=$((DAYS * $("$RUNNER" --constants | sed -n "s/^steps_per_day=//p")))

display=:$((90 + RANDOM % 400))
Xvfb "$display" -screen 0 1366x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$WORK"' EXIT
export DISPLAY=$display
export XDG_RUNTIME_DIR=$WORK/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
for _ in $(seq 50); do
    xdotool getmouselocation >/dev/null 2>&1 && break
    sleep 0.1
done

now() { date +%s.%N; }
# A pause of 10 ms without starting a process: a read that times out.
exec {idle}<> <(:)
pause() { read -r -t 0.01 -u "$idle" || true; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { print b - a }'; }
percent() { awk -v a="$1" -v b="$2" 'BEGIN { print 100 * a / b }'; }

runner_time() {
    local out=$WORK/runner
    rm -rf "$out" && mkdir "$out"
    "$RUNNER" "$PARAMS" -s 1 --days "$DAYS" --csv-interval 144 -o "$out" |
        sed -n 's/^Wall time: \([0-9.]*\) s.*/\1/p'
}

script_time() {
    local out=$WORK/script steps=$1
    rm -rf "$out" && mkdir "$out"
    local start end
    start=$(now)
    "$DESKTOP" "$PARAMS" --script -s 1 -t "$steps" --csv-interval 144 -o "$out" 2>/dev/null
    end=$(now)
    seconds "$start" "$end"
}

interactive_time() {
    local out=$WORK/interactive
    rm -rf "$out" && mkdir "$out"
    # Output from the command line, so that the rows can be compared; the
    # end is the row of the last step, read with the shell's own read (a
    # poll that starts no process, so that it takes no time from the run).
    "$DESKTOP" "$PARAMS" -s 1 --days "$DAYS" --csv-interval 144 -o "$out" 2>/dev/null &
    local pid=$! id start end line last
    id=$(xdotool search --sync --name '^Visualization$' | head -n 1)
    xdotool windowfocus --sync "$id" 2>/dev/null || true
    start=$(now)
    xdotool key --window "$id" space
    while :; do
        last=
        if [[ -f $out/seed1.csv ]]; then
            while IFS= read -r line; do last=$line; done <"$out/seed1.csv"
        fi
        [[ $last == "$STEPS,"* ]] && break
        pause
    done
    end=$(now)
    xdotool key --window "$id" q 2>/dev/null || true
    wait "$pid" || true
    seconds "$start" "$end"
}

startup=$(script_time 1)
printf 'scripting start-up (one step): %.2f s\n' "$startup"
least() { printf '%s\n' "$@" | sort -g | head -n 1; }
runners=() scripts=() interactives=()
printf '%-4s %10s %10s %14s %12s\n' run runner script "script-start" interactive
for run in $(seq "$RUNS"); do
    r=$(runner_time)
    s=$(script_time "$STEPS")
    i=$(interactive_time)
    runners+=("$r") scripts+=("$s") interactives+=("$i")
    printf '%-4s %9.2fs %9.2fs %13.2fs %11.2fs   script %3.0f%% (%3.0f%% less start-up), interactive %3.0f%%\n' \
        "$run" "$r" "$s" "$(seconds "$startup" "$s")" "$i" \
        "$(percent "$r" "$s")" "$(percent "$r" "$(seconds "$startup" "$s")")" "$(percent "$r" "$i")"
    for mode in script interactive; do
        if ! cmp -s "$WORK/runner/seed1.csv" "$WORK/$mode/seed1.csv"; then
            echo "the $mode run's statistics differ from the runner's" >&2
            exit 1
        fi
    done
done
echo "statistics of all runs equal the runner's"
r=$(least "${runners[@]}")
s=$(least "${scripts[@]}")
i=$(least "${interactives[@]}")
printf 'least of %d: runner %.2fs, script %.2fs (%.0f%%, %.0f%% less start-up), interactive %.2fs (%.0f%%)\n' \
    "$RUNS" "$r" "$s" "$(percent "$r" "$s")" "$(percent "$r" "$(seconds "$startup" "$s")")" \
    "$i" "$(percent "$r" "$i")"
