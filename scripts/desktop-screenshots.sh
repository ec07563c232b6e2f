#!/usr/bin/env bash
# The README's pictures of the desktop program as a user sees it: a screen
# of 1366 x 768 with a window manager (openbox), the program started on
# data/default.xml with seed 1 and run to the end of day 30, the compartment
# at the centre of the tissue selected.
#
#   scripts/desktop-screenshots.sh [BUILD_DIR] [OUT_DIR]
#
# Writes into OUT_DIR (default docs): desktop-default-run.png (the screen:
# main window and view window), view-window.png (the view window with its
# frame) and parameter-window.png (the screen with the parameter window
# opened by Ctrl+P), and the view window with smoke, isolines, glyphs and the
# overlay over a red map (view-smoke.png, view-isolines.png, view-glyphs.png,
# view-overlay-red-map.png). Needs Xvfb, openbox, xdotool, xwininfo and ffmpeg
# (apt-get install xvfb openbox xdotool x11-utils ffmpeg).
set -euo pipefail

BUILD=${1:-build}
OUT=${2:-docs}
DESKTOP=$BUILD/run/granuloma
for tool in Xvfb openbox xdotool xwininfo ffmpeg; do
    if ! command -v "$tool" >/dev/null; then
        echo "desktop-screenshots: $tool is missing (apt-get install xvfb openbox xdotool x11-utils ffmpeg)" >&2
        exit 1
    fi
done
mkdir -p "$OUT"
WORK=$(mktemp -d)
display=:$((90 + RANDOM % 400))
Xvfb "$display" -screen 0 1366x768x24 -nolisten tcp >/dev/null 2>&1 &
pids=($!)
trap 'kill "${pids[@]}" 2>/dev/null; rm -rf "$WORK"' EXIT
export DISPLAY=$display
export XDG_RUNTIME_DIR=$WORK/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
for _ in $(seq 50); do
    xdotool getmouselocation >/dev/null 2>&1 && break
    sleep 0.1
done
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1

# The whole screen, or the rectangle X,Y,W,H of it.
grab() {
    local file=$1 x=${2:-0} y=${3:-0} w=${4:-1366} h=${5:-768}
    ffmpeg -loglevel error -y -f x11grab -video_size "${w}x$h" -i "$display+$x,$y" \
        -frames:v 1 "$file"
}
# The window id's frame (the window manager's parent window) as X Y W H.
frame_of() {
    local id=$1 parent
    parent=$(xwininfo -children -id "$id" | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p')
    xwininfo -id "$parent" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
        /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}'
}

"$DESKTOP" data/default.xml -s 1 --days 30 2>/dev/null &
pids+=($!)
view=$(xdotool search --sync --name '^Visualization$' | head -n 1)
main=$(xdotool search --sync --name '^Zedev OVU$' | head -n 1)
sleep 2
for _ in $(seq 20); do
    xdotool windowactivate --sync "$view" 2>/dev/null || true
    xdotool key --window "$view" space
    sleep 1
    xdotool getwindowname "$view" | grep -q '^Visualization (running\|stopped' && break
done
for _ in $(seq 120); do
    xdotool getwindowname "$view" | grep -q '^Visualization (stopped' && break
    sleep 0.5
done
# A click at the centre of the view's tissue selects compartment (49, 50) or
# a neighbour.
read -r vx vy vw vh < <(frame_of "$view")
eval "$(xdotool getwindowgeometry --shell "$view")"
xdotool mousemove --window "$view" $((WIDTH / 2)) $((WIDTH / 2)) click 1
xdotool mousemove 1300 760
sleep 1
grab "$OUT/desktop-default-run.png"
grab "$OUT/view-window.png" "$vx" "$vy" "$vw" "$vh"
xdotool windowactivate --sync "$main" 2>/dev/null || true
xdotool key --window "$main" ctrl+p
sleep 2
grab "$OUT/parameter-window.png"
xdotool key --window "$main" Escape
# The colour controls, each drawing switched on by its key in the view:
# smoke (its colour bar and caption), isolines at their default range,
# glyphs on the default map, and the overlay over a red map (green/red,
# reversed).
drawing() {
    local file=$1
    shift
    xdotool windowactivate --sync "$view" 2>/dev/null || true
    for key in "$@"; do
        xdotool key --window "$view" "$key"
        sleep 0.3
    done
    xdotool mousemove 1300 760
    sleep 1
    grab "$OUT/$file" "$vx" "$vy" "$vw" "$vh"
}
drawing view-smoke.png s
drawing view-isolines.png s i
drawing view-glyphs.png i g
drawing view-overlay-red-map.png g s 5 r
echo "Pictures: $OUT/desktop-default-run.png $OUT/view-window.png $OUT/parameter-window.png" \
    "$OUT/view-smoke.png $OUT/view-isolines.png $OUT/view-glyphs.png $OUT/view-overlay-red-map.png"
