#!/usr/bin/env bash
# Pictures of the grapher on virtual X screens of two sizes: the graph dialog filled in
# (screenshots/graph-dialog-<w>x<h>.png) and the mini-graph of "3.5*SIN(2*X)" in the display
# with two graph windows dragged out of it (screenshots/graph-windows-<w>x<h>.png).
# Usage: scripts/graph-screenshots.sh <builddir>
set -euo pipefail

build=$(realpath "${1:?usage: $0 <builddir>}")
repo=$(cd "$(dirname "$0")/.." && pwd)
driver="$build/tests/graph/graph_screenshot_driver"
[ -x "$driver" ] || { echo "no driver at $driver" >&2; exit 1; }
mkdir -p "$repo/screenshots"
source "$repo/scripts/xvfb.sh"

shoot() {
  local w=$1 h=$2 display=$3 mode=$4 title=$5
  local out="$repo/screenshots/graph-$mode-${w}x${h}.png"
  xvfb_start "$display" "${w}x${h}"
  local xvfb=$xvfb_pid
  local wm=
  if command -v openbox >/dev/null; then
    DISPLAY=":$display" openbox >/dev/null 2>&1 &
    wm=$!
    sleep 0.5
  fi
  DISPLAY=":$display" QT_QPA_PLATFORM=xcb "$driver" "$mode" &
  local app=$!
  local up=0
  wait_for_window "$display" "$title" && up=1
  sleep 1.5  # the drawing thread and the first paints
  if [ $up = 1 ]; then
    DISPLAY=":$display" import -window root "$out"
    echo "wrote $out"
  else
    echo "DEVOdid did not come up at ${w}x${h}" >&2
  fi
  stop "$app"
  [ -z "$wm" ] || stop "$wm"
  stop "$xvfb"
  [ $up = 1 ]
}

base=$((160 + $$ % 100))
shoot 1024 768 "$base" dialog "Graph ƒ(x)"
shoot 1024 768 "$((base + 1))" windows "ƒ(x) = 3.5*SIN(2*X)"
shoot 1920 1080 "$((base + 2))" dialog "Graph ƒ(x)"
shoot 1920 1080 "$((base + 3))" windows "ƒ(x) = 3.5*SIN(2*X)"
