#!/usr/bin/env bash
# Pictures of DEVOdid in a Wayland session: weston with no screen of its own, with XWayland, at
# 1280 x 800. Into screenshots/ (or the folder named second):
#   wayland-start.png         without DISPLAY: on Wayland, the compositor places the windows
#   xwayland-start.png        with DISPLAY as well: on X11 through XWayland, in the layout's places
#   wayland-put-away.png      the tape's and the registers' close buttons pressed: both hidden
#   wayland-brought-back.png  then 1 2 + MIn: both back
#   wayland-graph.png         two graph windows dragged out of the display, on Wayland
#   xwayland-graph.png        the same through XWayland
# Each run's messages go beside its picture (.log). Needs weston, XWayland and Qt's Wayland
# platform: bash scripts/setup-deps.sh wayland.
# Usage: scripts/wayland-screenshots.sh <builddir> [<folder>]
set -euo pipefail

build=$(realpath "${1:?usage: $0 <builddir> [<folder>]}")
repo=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${2:-$repo/screenshots}")
mkdir -p "$out"
for tool in weston weston-screenshooter Xwayland; do
  command -v "$tool" >/dev/null ||
    { echo "no $tool: run 'bash scripts/setup-deps.sh wayland' first" >&2; exit 1; }
done
# Messages and titles hold "ƒ": whatever locale the caller has, the tools read UTF-8.
export LC_ALL=C.UTF-8

runtime=$(mktemp -d)
chmod 700 "$runtime"
export XDG_RUNTIME_DIR=$runtime
socket=devodid-$$
weston_pid=
app=
cleanup() {
  [ -z "$app" ] || kill "$app" 2>/dev/null || true
  [ -z "$weston_pid" ] || kill "$weston_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$runtime"
}
trap cleanup EXIT

# XWayland puts its socket where X servers do.
[ -d /tmp/.X11-unix ] || mkdir -m 1777 /tmp/.X11-unix
# --debug lets weston-screenshooter take pictures; no idle time, or the screen goes dark.
weston --backend=headless-backend.so --use-pixman --width=1280 --height=800 --idle-time=0 \
  --socket="$socket" --xwayland --debug --log="$out/weston.log" >/dev/null 2>&1 &
weston_pid=$!
x_display=
for _ in $(seq 100); do
  x_display=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$out/weston.log" \
    2>/dev/null | tail -n 1)
  [ -S "$runtime/$socket" ] && [ -n "$x_display" ] && break
  sleep 0.1
done
[ -S "$runtime/$socket" ] || { echo "weston did not start: see $out/weston.log" >&2; exit 1; }
export WAYLAND_DISPLAY=$socket

library=$(mktemp -d)
cp "$repo"/programs/*.PGM "$library/" 2>/dev/null || true

# shoot <name> <DISPLAY or empty> <program> [arguments...]: runs the program, lets it come up and
# draw, takes a picture of the whole screen and ends the program.
shoot() {
  local name=$1 display=$2 program=$3
  shift 3
  (cd "$library" && if [ -n "$display" ]; then export DISPLAY=$display; else unset DISPLAY; fi &&
    exec "$program" "$@") >"$out/$name.log" 2>&1 &
  app=$!
  sleep 3
  kill -0 "$app" 2>/dev/null || { echo "$name: DEVOdid ended: $(cat "$out/$name.log")" >&2; exit 1; }
  rm -f "$runtime"/wayland-screenshot-*.png
  (cd "$runtime" && timeout 10 weston-screenshooter)
  mv "$runtime"/wayland-screenshot-*.png "$out/$name.png"
  echo "wrote $out/$name.png"
  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
  app=
}

calc=$build/tests/calc/calc_screenshot_driver
graph=$build/tests/graph/graph_screenshot_driver
shoot wayland-start "" "$build/devodid" --fresh "$library"
[ -z "$x_display" ] || shoot xwayland-start "$x_display" "$build/devodid" --fresh "$library"
# Key command ids: 1 2 + MIn.
shoot wayland-put-away "" "$calc" X
shoot wayland-brought-back "" "$calc" X 41 42 60 34
shoot wayland-graph "" "$graph" windows
[ -z "$x_display" ] || shoot xwayland-graph "$x_display" "$graph" windows
rm -rf "$library"
