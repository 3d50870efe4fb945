#!/bin/bash
# Runs the Windows test program under wine with its fixtures:
#   - a pseudo-terminal pair linked as COM5 and COM6 in the prefix,
#   - a private CUPS scheduler (root only) with two file: queues, PHOTO (the
#     default, the test photo PPD) and DRAFT, reached through CUPS_SERVER;
#     the page printed on PHOTO is measured here, as the Linux CUPS test
#     measures its own, within 0.2 mm,
#   - the update swap once more under the Cyrillic code pages (1251/866) when
#     the ru_RU locale can be built into a private folder,
#   - the setup build.sh made (CORVANTA_TEST_SETUP), installed silently,
#   - a private X display (xvfb-run) for the installed program's windows.
# usage: tests/windows/run.sh BUILD_DIR   (the cross build's folder)
# WINEPREFIX may be given; by default the build's own is used.
set -euo pipefail

build=$(cd "$1" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
exe=$build/tests/windows/test_windows.exe
export WINEPREFIX=${WINEPREFIX:-$build/wineprefix} WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
work=$(mktemp -d "$build/wine-tests.XXXXXX")
chmod 755 "$work"  # cupsd's filters run as lp
socat_pid= cupsd_pid=

stop() {
  [ -n "$socat_pid" ] && kill "$socat_pid" 2>/dev/null
  [ -n "$cupsd_pid" ] && kill "$cupsd_pid" 2>/dev/null
  rm -f "$WINEPREFIX/dosdevices/com5" "$WINEPREFIX/dosdevices/com6"
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap stop EXIT

[ -f "$WINEPREFIX/system.reg" ] || wine wineboot --init >/dev/null 2>&1
# wine links the desktop to the home folder: the setup's shortcut stays in the prefix.
for desktop in "$WINEPREFIX"/drive_c/users/*/Desktop; do
  if [ -L "$desktop" ]; then rm "$desktop" && mkdir "$desktop"; fi
done

# Serial: the two ends of one pty pair.
socat pty,raw,echo=0,link="$work/ttyA" pty,raw,echo=0,link="$work/ttyB" 2>"$work/socat.log" &
socat_pid=$!
for _ in $(seq 100); do [ -e "$work/ttyA" ] && [ -e "$work/ttyB" ] && break; sleep 0.05; done
ln -sf "$work/ttyA" "$WINEPREFIX/dosdevices/com5"
ln -sf "$work/ttyB" "$WINEPREFIX/dosdevices/com6"
export CORVANTA_TEST_COM_PAIR=COM5,COM6

# Printing: a scheduler of our own; never the machine's, never discovery.
if [ "$(id -u)" = 0 ] && [ -x /usr/sbin/cupsd ]; then
  cups=$work/cups
  mkdir -p "$cups"/{spool,tmp,cache,state,log,out}
  chmod 755 "$cups"; chmod 710 "$cups/spool"; chmod 1777 "$cups/tmp" "$cups/out"
  cat >"$cups/cupsd.conf" <<CONF
LogLevel info
Listen $cups/socket
Browsing No
DefaultAuthType None
WebInterface No
<Location />
  Order allow,deny
  Allow localhost
</Location>
<Location /admin>
  Order allow,deny
  Allow localhost
</Location>
CONF
  cat >"$cups/cups-files.conf" <<CONF
FileDevice Yes
ServerRoot $cups
RequestRoot $cups/spool
TempDir $cups/tmp
CacheDir $cups/cache
StateDir $cups/state
ErrorLog $cups/log/error_log
AccessLog $cups/log/access_log
PageLog $cups/log/page_log
Printcap $cups/printcap
ServerBin /usr/lib/cups
DataDir /usr/share/cups
SystemGroup root
User lp
Group lp
CONF
  /usr/sbin/cupsd -f -c "$cups/cupsd.conf" -s "$cups/cups-files.conf" >"$cups/log/cupsd.out" 2>&1 &
  cupsd_pid=$!
  for _ in $(seq 200); do [ -S "$cups/socket" ] && break; sleep 0.05; done
  export CUPS_SERVER=$cups/socket
  for queue in PHOTO DRAFT; do
    lpadmin -p "$queue" -E -v "file://$cups/out/$queue" -P "$src/tests/data/test-photo.ppd"
  done
  lpadmin -d PHOTO
fi

# The setup build.sh made beside the build folder, for the installer tests.
setup=$(ls -t "$build"/../Corvanta-*-setup.exe 2>/dev/null | head -1 || true)
if [ -n "$setup" ]; then
  export CORVANTA_TEST_SETUP=$(winepath -w "$setup" 2>/dev/null)
fi

echo "== wine: $(wine --version 2>/dev/null), code pages of the prefix's default locale"
# Bounded: a test that hangs fails the run instead of holding it. On a
# private display, for the installed program's windows: wine's session
# (ended here) keeps the display it started with, and a session started
# without one, as winepath's above, cannot make a window.
wineserver -k >/dev/null 2>&1 || true
timeout 900 xvfb-run -a -s "-nolisten tcp" wine "$exe"

if [ -n "${CUPS_SERVER:-}" ]; then
  echo "== the page printed on PHOTO"
  for _ in $(seq 400); do [ -z "$(lpstat -o 2>/dev/null)" ] && break; sleep 0.05; done
  # 254 dpi: ten pixels a millimetre. The Linux test's numbers: 50 x 30 mm at
  # 300 dpi is 590 x 354 units, placed 305 + 35 units from the left edge and
  # 47 from the top (the PPD's margins are 3 and 4 mm).
  pdftoppm -r 254 -gray -singlefile "$cups/out/PHOTO" "$work/page"
  read -r size box < <(convert "$work/page.pgm" -threshold 75% -format '%wx%h %@\n' info:)
  echo "page ${size} px, ink ${box} (px at 254 dpi)"
  awk -v size="$size" -v box="$box" 'BEGIN {
    unit = 25.4 / 300; px = 25.4 / 254; tol = 0.2
    split(size, s, "x"); split(box, b, "[x+]")
    want["width"] = 590 * unit; got["width"] = b[1] * px
    want["height"] = 354 * unit; got["height"] = b[2] * px
    want["left"] = (305 + 35) * unit; got["left"] = b[3] * px
    want["top"] = 47 * unit; got["top"] = b[4] * px
    bad = (s[1] != 1016 || s[2] != 1524)
    if (bad) print "the page is not the 4 x 6 inch paper"
    for (k in want) {
      d = got[k] - want[k]; if (d < 0) d = -d
      printf "%-6s %7.2f mm (expected %7.2f)%s\n", k, got[k], want[k], (d > tol ? "  WRONG" : "")
      if (d > tol) bad = 1
    }
    exit bad
  }'
fi

# The same swap with the Cyrillic code pages: ANSI 1251, OEM 866.
mkdir -p "$work/locale"
if localedef -i ru_RU -f UTF-8 "$work/locale/ru_RU.UTF-8" >/dev/null 2>&1; then
  echo "== the update swap under code pages 1251/866"
  LOCPATH=$work/locale LC_ALL=ru_RU.UTF-8 wine "$exe" --gtest_filter='UpgradeSwap.*'
fi
