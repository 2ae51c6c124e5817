# Sourced by the screenshot scripts: a virtual X screen, a wait for a window, a stop.

# xvfb_start <display> <w>x<h>: starts Xvfb, sets xvfb_pid and waits until it answers.
xvfb_start() {
  Xvfb ":$1" -screen 0 "${2}x24" -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do
    DISPLAY=":$1" xdpyinfo >/dev/null 2>&1 && return 0
    sleep 0.1
  done
}

# wait_for_window <display> <title>: true once a window of that title is up (10 s at most).
wait_for_window() {
  local tree
  for _ in $(seq 100); do
    # Read the whole tree before matching: a grep ending early would fail the pipe. In UTF-8
    # whatever the caller's locale, or a title like "ƒ(x) = ..." is written as escapes.
    tree=$(LC_ALL=C.UTF-8 DISPLAY=":$1" xwininfo -root -tree 2>/dev/null || true)
    [[ $tree == *"\"$2\""* ]] && return 0
    sleep 0.1
  done
  return 1
}

# stop <pid>: ends a process started here and reaps it.
stop() {
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

# screenshots_begin <program> <what it is>: sets repo (the checkout these scripts are in) and exe,
# fails unless the program is there, and makes the screenshots folder.
screenshots_begin() {
  repo=$(cd "$(dirname "$0")/.." && pwd)
  exe=$1
  [ -x "$exe" ] || { echo "no $2 at $exe" >&2; exit 1; }
  mkdir -p "$repo/screenshots"
}

# wm_start <display>: starts openbox, when there is one, to draw the title bars and borders as on
# a desktop; sets wm_pid (empty without openbox).
wm_start() {
  wm_pid=
  command -v openbox >/dev/null || return 0
  DISPLAY=":$1" openbox >/dev/null 2>&1 &
  wm_pid=$!
  sleep 0.5
}

# picture_when_up <display> <title> <seconds> <out> <complaint>: waits for a window of that title,
# lets the seconds pass and takes a picture of the whole screen into out; the complaint when the
# window never came. Sets up to 1 when it came, else 0.
picture_when_up() {
  up=0
  wait_for_window "$1" "$2" && up=1
  sleep "$3"
  if [ $up = 1 ]; then
    DISPLAY=":$1" import -window root "$4"
    echo "wrote $4"
  else
    echo "$5" >&2
  fi
}
