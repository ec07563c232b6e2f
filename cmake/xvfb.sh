#!/usr/bin/env bash
# xvfb.sh start|stop DIR
#
# The window tests need an X server. Without a DISPLAY in the environment,
# `start` runs Xvfb on a free display number, waits until it accepts clients
# and writes ":N" to DIR/display, where the window tests look for it; `stop`
# ends that server. With a DISPLAY set, both leave everything alone and the
# tests use the display they were given.
set -euo pipefail

command=${1:?start or stop}
dir=${2:?state directory}
mkdir -p "$dir"

stop_server() {
    if [ -f "$dir/pid" ]; then
        kill "$(cat "$dir/pid")" 2>/dev/null || true
        rm -f "$dir/pid"
    fi
    rm -f "$dir/display"
}

case "$command" in
start)
    # A server left behind by an interrupted run would only hold a display.
    stop_server
    if [ -n "${DISPLAY:-}" ]; then
        exit 0
    fi
    # -displayfd: the server picks the first free display number itself and
    # writes it to the descriptor once it accepts connections.
    rm -f "$dir/number"
    Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp \
        3>"$dir/number" </dev/null >"$dir/xvfb.log" 2>&1 &
    echo $! >"$dir/pid"
    for _ in $(seq 1 200); do
        if [ -s "$dir/number" ]; then
            echo ":$(tr -d '[:space:]' <"$dir/number")" >"$dir/display"
            exit 0
        fi
        if ! kill -0 "$(cat "$dir/pid")" 2>/dev/null; then
            break
        fi
        sleep 0.05
    done
    echo "Xvfb did not start; its log:" >&2
    cat "$dir/xvfb.log" >&2
    stop_server
    exit 1
    ;;
stop)
    stop_server
    ;;
*)
    echo "usage: $0 start|stop DIR" >&2
    exit 2
    ;;
esac
