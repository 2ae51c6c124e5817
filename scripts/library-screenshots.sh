#!/usr/bin/env bash
# Pictures of the program library's windows over the example programs, on virtual X screens of two
# sizes with a window manager: screenshots/library-<scene>-<w>x<h>.png.
# Usage: scripts/library-screenshots.sh <builddir>
set -euo pipefail

build=$(realpath "${1:?usage: $0 <builddir>}")
repo=$(cd "$(dirname "$0")/.." && pwd)
driver="$build/tests/library/library_screenshot_driver"
[ -x "$driver" ] || { echo "no driver at $driver" >&2; exit 1; }
mkdir -p "$repo/screenshots"
source "$repo/scripts/xvfb.sh"

# A copy of the examples with their titles, so that the pictures change nothing in programs/.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$repo"/programs/*.PGM "$repo/programs/TITLES" "$work/"
(cd "$work" && "$build/devodid_title" TITLES)

shoot() {
  local w=$1 h=$2 display=$3 scene=$4 title=$5
  local out="$repo/screenshots/library-$scene-${w}x${h}.png"
  xvfb_start "$display" "${w}x${h}"
  local xvfb=$xvfb_pid
  DISPLAY=":$display" openbox >/dev/null 2>&1 &
  local wm=$!
  sleep 0.5
  (cd "$work" && DISPLAY=":$display" QT_QPA_PLATFORM=xcb exec "$driver" "$scene") &
  local app=$!
  local up=0
  wait_for_window "$display" "$title" && up=1
  sleep 1.5  # the last paints
  if [ $up = 1 ]; then
    DISPLAY=":$display" import -window root "$out"
    echo "wrote $out"
  else
    echo "no \"$title\" at ${w}x${h}" >&2
  fi
  stop "$app"
  stop "$wm"
  stop "$xvfb"
  [ $up = 1 ]
}

base=$((150 + $$ % 100))
n=0
for size in "1024 768" "1920 1080"; do
  for scene in "directory:Program Directory" "run:Running: Factorial of a number" \
               "create:Create a new program" "rename:Rename Program"; do
    shoot $size "$((base + n))" "${scene%%:*}" "${scene#*:}"
    n=$((n + 1))
  done
done
