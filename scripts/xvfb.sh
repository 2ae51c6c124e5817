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
    # Read the whole tree before matching: a grep ending early would fail the pipe.
    tree=$(DISPLAY=":$1" xwininfo -root -tree 2>/dev/null || true)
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
