#!/usr/bin/env bash
# Runs the cross-built test programs under wine, in a wine prefix of the
# build's own (build/windows/wine; made at the first run, about 10 s).
#   tools/windows/run_tests.sh [gtest arguments...]
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
OUT=$ROOT/build/windows
export WINEPREFIX=$OUT/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Wine reports a missing 32-bit loader; the programs are 64-bit.
export WINEARCH=win64
if [ ! -d "$WINEPREFIX/drive_c" ]; then
  wineboot -i >/dev/null 2>&1
fi
# A wine session keeps the display it started with: in a session started
# without one (wineboot's, a console program's) no window can be made, and
# the toolkit stops at an assertion of its tab control. Ended here, so that
# the programs below start it on their private display.
wineserver -k 2>/dev/null || true

# Each program's output is kept, so that what failed can be repeated at
# the end, below everything the later steps print.
LOGS=$OUT/test-logs
mkdir -p "$LOGS"
failed=()
for program in $(cat "$OUT/test-programs.txt"); do
  echo "== $program (wine)"
  # The programs read the source tree by its Unix path: wine maps / to Z:,
  # the drive the programs start on.
  # On a private display, where wine's consoles can be read back.
  status=0
  (cd "$ROOT" && xvfb-run -a -s "-nolisten tcp" wine "$OUT/cmake/tests/$program.exe" --gtest_brief=1 "$@" 2>&1 |
    tee "$LOGS/$program.txt") || status=$?
  if [ "$status" -ne 0 ]; then
    failed+=("$program")
    # A program that ends abnormally loses what it had not yet flushed.
    echo "$program ended with status $status" | tee -a "$LOGS/$program.txt"
  fi
  # Its session ends with it: a session outliving its display makes no
  # window for the next program. The next program starts once the old
  # server is gone, not while it is going.
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
done

# The Windows program's own parts with their fixtures: COM ports on a pty
# pair, a private CUPS, the update swap under wine's cmd.
echo "== test_windows (wine, tests/windows/run.sh)"
if ! "$ROOT/tests/windows/run.sh" "$OUT/cmake"; then
  failed+=(test_windows)
fi
# Authenticode: the programs signed with a throwaway test CA and verified.
echo "== authenticode (osslsigncode, wine)"
if ! "$ROOT/tests/windows/authenticode.sh"; then
  failed+=(authenticode)
fi
# The window's four tabs and the setup's pages in the four languages, pictures in
# build/windows/cmake/window-shots.
echo "== window pictures (wine, Xvfb)"
if ! "$ROOT/tests/windows/window_shots.sh" "$OUT/cmake"; then
  failed+=(window_shots)
fi
if [ ${#failed[@]} -gt 0 ]; then
  for program in "${failed[@]}"; do
    [ -f "$LOGS/$program.txt" ] || continue
    echo "== what failed in $program"
    # Wine ends the programs' lines with CR LF.
    said=$(tr -d '\r' <"$LOGS/$program.txt")
    grep -E -A8 ': Failure$' <<<"$said" | head -60 || true
    grep -F '[  FAILED  ]' <<<"$said" || true
    grep -F 'ended with status' <<<"$said" || true
  done
  echo "failed under wine: ${failed[*]}"
  exit 1
fi
echo "all Windows test programs passed under wine"
