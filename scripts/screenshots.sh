#!/usr/bin/env bash
# Starts DEVOdid afresh (no saved state) on a virtual X screen at each size below, waits until its
# windows are up, takes a picture of the whole screen into screenshots/<w>x<h>.png and closes it
# again by closing the keypad (with a sanitizer build, a leak at the end shows as a failed status).
# Usage: scripts/screenshots.sh <builddir>
set -euo pipefail

build=$(realpath "${1:?usage: $0 <builddir>}")
source "$(dirname "$0")/xvfb.sh"
screenshots_begin "$build/devodid" executable
# For a sanitizer build: the allocations system libraries keep are not ours.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$repo/.ci/lsan.supp:print_suppressions=0}
# A copy of the examples with their titles as its program library, so that the pictures change
# nothing in the checkout.
programs=$(mktemp -d)
trap 'rm -rf "$programs"' EXIT
cp "$repo"/programs/*.PGM "$repo/programs/TITLES" "$programs/"
(cd "$programs" && "$build/devodid_title" TITLES)

shoot() {
  local w=$1 h=$2 display=$3
  local out="$repo/screenshots/${w}x${h}.png"
  xvfb_start "$display" "${w}x${h}"
  local xvfb=$xvfb_pid
  wm_start "$display"
  local wm=$wm_pid
  (DISPLAY=":$display" QT_QPA_PLATFORM=xcb exec "$exe" --fresh "$programs") &
  local app=$!
  # The About window is the last one start-up shows; then the first paint lands.
  local up
  picture_when_up "$display" "About DEVOdid" 1 "$out" "DEVOdid did not come up at ${w}x${h}"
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
shoot 800 600 "$base"
shoot 1024 768 "$((base + 1))"
shoot 1920 1080 "$((base + 2))"
