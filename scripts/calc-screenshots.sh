#!/usr/bin/env bash
# Pictures of the calculator after a calculation, on virtual X screens of two sizes:
# screenshots/calc-<dec|hex>-<w>x<h>.png. Usage: scripts/calc-screenshots.sh <builddir>
set -euo pipefail

build=$(realpath "${1:?usage: $0 <builddir>}")
source "$(dirname "$0")/xvfb.sh"
screenshots_begin "$build/tests/calc/calc_screenshot_driver" driver

# Key command ids: 1 2 + 7 = MIn, then register button 3; HEX F F * 1 0 = MIn, register 5.
dec_keys=(41 42 60 47 71 34 R3)
hex_keys=(2 10 10 57 41 40 71 34 R5)

shoot() {
  local w=$1 h=$2 display=$3 name=$4
  shift 4
  local out="$repo/screenshots/calc-$name-${w}x${h}.png"
  xvfb_start "$display" "${w}x${h}"
  local xvfb=$xvfb_pid
  DISPLAY=":$display" QT_QPA_PLATFORM=xcb "$exe" "$@" &
  local app=$!
  # Time for the keys and the first paints.
  local up
  picture_when_up "$display" "DEVOdid Memory Regs" 1.5 "$out" "DEVOdid did not come up at ${w}x${h}"
  stop "$app"
  stop "$xvfb"
  [ $up = 1 ]
}

base=$((120 + $$ % 100))
shoot 1024 768 "$base" dec "${dec_keys[@]}"
shoot 1024 768 "$((base + 1))" hex "${hex_keys[@]}"
shoot 1920 1080 "$((base + 2))" dec "${dec_keys[@]}"
shoot 1920 1080 "$((base + 3))" hex "${hex_keys[@]}"
