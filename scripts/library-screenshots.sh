#!/usr/bin/env bash
# Pictures of the program library's windows over the example programs, on virtual X screens of three
# sizes with a window manager: screenshots/library-<scene>-<w>x<h>.png.
# Usage: scripts/library-screenshots.sh <builddir>
set -euo pipefail

build=$(realpath "${1:?usage: $0 <builddir>}")
source "$(dirname "$0")/xvfb.sh"
screenshots_begin "$build/tests/library/library_screenshot_driver" driver

# A copy of the examples with their titles, so that the pictures change nothing in programs/.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/examples"
cp "$repo"/programs/*.PGM "$repo/programs/TITLES" "$work/examples/"
(cd "$work/examples" && "$build/devodid_title" TITLES)

shoot() {
  local w=$1 h=$2 display=$3 scene=$4 title=$5
  local out="$repo/screenshots/library-$scene-${w}x${h}.png"
  xvfb_start "$display" "${w}x${h}"
  local xvfb=$xvfb_pid
  wm_start "$display"
  local wm=$wm_pid
  # Each scene on a fresh copy, so that what one scene writes or renames shows in no other.
  local lib=$work/$scene-$w
  cp -a "$work/examples" "$lib"
  (cd "$lib" && DISPLAY=":$display" QT_QPA_PLATFORM=xcb exec "$exe" "$scene") &
  local app=$!
  # Time for the last paints.
  local up
  picture_when_up "$display" "$title" 1.5 "$out" "no \"$title\" at ${w}x${h}"
  stop "$app"
  [ -z "$wm" ] || stop "$wm"
  stop "$xvfb"
  [ $up = 1 ]
}

base=$((150 + $$ % 100))
n=0
for size in "800 600" "1024 768" "1920 1080"; do
  for scene in "directory:Program Directory" "run:Running: Factorial of a number" \
               "create:Create a new program" "rename:Rename Program" \
               "codepage:Character not in code page 437" "changed:Changed on disk" \
               "renamed:Program Directory" "waiting:Running: Factorial of a number" \
               "computing:Running: Count for ever" "failed:Running: Sum of two numbers" \
               "unsaved:Unsaved changes" "help:DEVOdid Help Window" \
               "delete:Delete this program?" "stepped:Running: Factorial of a number" \
               "paused:Running: Count for ever"; do
    shoot $size "$((base + n))" "${scene%%:*}" "${scene#*:}"
    n=$((n + 1))
  done
done
