#!/usr/bin/env bash
# Starts DEVOdid on a virtual X screen at each size below, waits until its windows are up, takes
# a picture of the whole screen into screenshots/<w>x<h>.png and closes it again by closing the
# keypad (with a sanitizer build, a leak at the end shows as a failed status).
# Usage: scripts/screenshots.sh <builddir>
set -euo pipefail

build=$(realpath "${1:?usage: $0 <builddir>}")
repo=$(cd "$(dirname "$0")/.." && pwd)
exe="$build/devodid"
[ -x "$exe" ] || { echo "no executable at $exe" >&2; exit 1; }
mkdir -p "$repo/screenshots"
source "$repo/scripts/xvfb.sh"
# For a sanitizer build: the allocations system libraries keep are not ours.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$repo/.ci/lsan.supp:print_suppressions=0}
programs="$repo/programs"
[ -d "$programs" ] || programs="$repo"

shoot() {
  local w=$1 h=$2 display=$3
  local out="$repo/screenshots/${w}x${h}.png"
  xvfb_start "$display" "${w}x${h}"
  local xvfb=$xvfb_pid
  # A window manager draws the title bars and borders, as on a desktop.
  local wm=
  if command -v openbox >/dev/null; then
    DISPLAY=":$display" openbox >/dev/null 2>&1 &
    wm=$!
    sleep 0.5
  fi
  (cd "$programs" && DISPLAY=":$display" QT_QPA_PLATFORM=xcb exec "$exe") &
  local app=$!
  # The About window is the last one start-up shows.
  local up=0
  wait_for_window "$display" "About DEVOdid" && up=1
  sleep 1  # let the first paint land
  if [ $up = 1 ]; then
    DISPLAY=":$display" import -window root "$out"
    echo "wrote $out"
  else
    echo "DEVOdid did not come up at ${w}x${h}" >&2
  fi
  # Close the keypad as a user would, which ends DEVOdid; stop it if it does not end.
  local closed=0
  if [ $up = 1 ] && [ -n "$wm" ] && command -v wmctrl >/dev/null; then
    DISPLAY=":$display" wmctrl -F -c "DEVOdid" || true
    for _ in $(seq 50); do
      kill -0 "$app" 2>/dev/null || { closed=1; break; }
      sleep 0.1
    done
  fi
  local status=0
  if [ $closed = 1 ]; then
    wait "$app" || status=$?
    [ $status = 0 ] || echo "DEVOdid ended with status $status" >&2
  else
    stop "$app"
  fi
  [ -z "$wm" ] || stop "$wm"
  stop "$xvfb"
  [ $up = 1 ] && [ $status = 0 ]
}

# A display number unlikely to be taken on a shared machine.
base=$((90 + $$ % 100))
shoot 1024 768 "$base"
shoot 1920 1080 "$((base + 1))"
