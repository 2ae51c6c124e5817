#!/usr/bin/env bash
# Pictures of the grapher on virtual X screens of three sizes: the graph dialog filled in
# (screenshots/graph-dialog-<w>x<h>.png), the mini-graph of "3.5*SIN(2*X)" in the display with
# two graph windows dragged out of it (screenshots/graph-windows-<w>x<h>.png), and five dropped
# at the screen's corners and near its right edge (screenshots/graph-corners-<w>x<h>.png); a graph
# window explored: zoomed, panned, its readout under the pointer (graph-explore-<w>x<h>.png), with
# two functions added over the first (graph-overlay-<w>x<h>.png), and its dialog with Add
# (graph-add-<w>x<h>.png).
# Usage: scripts/graph-screenshots.sh <builddir>
set -euo pipefail

build=$(realpath "${1:?usage: $0 <builddir>}")
source "$(dirname "$0")/xvfb.sh"
screenshots_begin "$build/tests/graph/graph_screenshot_driver" driver

shoot() {
  local w=$1 h=$2 display=$3 mode=$4 title=$5
  local out="$repo/screenshots/graph-$mode-${w}x${h}.png"
  xvfb_start "$display" "${w}x${h}"
  local xvfb=$xvfb_pid
  wm_start "$display"
  local wm=$wm_pid
  DISPLAY=":$display" QT_QPA_PLATFORM=xcb "$exe" "$mode" &
  local app=$!
  # Time for the drawing thread and the first paints.
  local up
  picture_when_up "$display" "$title" 1.5 "$out" "DEVOdid did not come up at ${w}x${h}"
  stop "$app"
  [ -z "$wm" ] || stop "$wm"
  stop "$xvfb"
  [ $up = 1 ]
}

base=$((160 + $$ % 100))
n=0
for size in "800 600" "1024 768" "1920 1080"; do
  shoot $size "$((base + n))" dialog "Graph ƒ(x)"
  shoot $size "$((base + n + 1))" windows "ƒ(x) = 3.5*SIN(2*X)"
  shoot $size "$((base + n + 2))" corners "ƒ(x) = 3.5*SIN(2*X)"
  shoot $size "$((base + n + 3))" explore "ƒ(x) = 3.5*SIN(2*X)"
  shoot $size "$((base + n + 4))" overlay "ƒ(x) = 3.5*SIN(2*X); X^2/4; ~3.5*COS(2*X)"
  shoot $size "$((base + n + 5))" add "Graph ƒ(x)"
  n=$((n + 6))
done
