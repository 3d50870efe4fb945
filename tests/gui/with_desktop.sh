#!/usr/bin/env bash
# Runs a command on a private X display with a window manager (openbox) and
# a notification area (trayer), as a shop PC's desktop would have them.
# Usage: with_desktop.sh COMMAND [ARGS...]
set -uo pipefail

if [ -z "${IN_PRIVATE_DISPLAY:-}" ]; then
  export IN_PRIVATE_DISPLAY=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$0" "$@"
fi

cleanup() {
  for pid in ${tray_pid:-} ${wm_pid:-}; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
}
trap cleanup EXIT

openbox --sm-disable >/dev/null 2>&1 &
wm_pid=$!
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.05
done
trayer --edge bottom --align right --widthtype pixel --width 120 --height 28 --SetDockType true \
  >/dev/null 2>&1 &
tray_pid=$!

# The command waits for the tray itself (wxTaskBarIcon::IsAvailable).
"$@"
