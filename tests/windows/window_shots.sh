#!/bin/bash
# Pictures of the Windows program's window under wine on a private X display:
# its four tabs in each of the four languages, written to
# BUILD_DIR/window-shots/window-<zh|en|es|pt>-tab<0-3>.png. Chinese needs a
# CJK font: wine's font linking is pointed at WenQuanYi Micro Hei
# (fonts-wqy-microhei), without which it draws boxes.
# usage: tests/windows/window_shots.sh BUILD_DIR   (the cross build, with
# Corvanta.exe and tests/windows/show_tab.exe)
set -euo pipefail

if [ -z "${IN_PRIVATE_DISPLAY:-}" ]; then
  export IN_PRIVATE_DISPLAY=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$0" "$@"
fi

build=$(cd "$1" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$build/wineprefix} WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
show_tab=$build/tests/windows/show_tab.exe
out=$build/window-shots
work=$(mktemp -d)
# No wineserver may be left to stop: that is no failure.
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
# wine's own output is kept quiet; a step that fails says which it was.
trap 'echo "window-shots: failed at line $LINENO: $BASH_COMMAND" >&2' ERR
mkdir -p "$out"

quiet() {  # command...: its output only when it fails
  local said
  if ! said=$("$@" 2>&1); then
    printf '%s\n' "$said" | tail -20 >&2
    return 1
  fi
}

[ -f "$WINEPREFIX/system.reg" ] || quiet wine wineboot --init
link='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink'
for face in Tahoma "MS Shell Dlg" "MS Shell Dlg 2" "Microsoft Sans Serif" "Segoe UI"; do
  quiet wine reg add "$link" /v "$face" /t REG_MULTI_SZ /d 'wqy-microhei.ttc,WenQuanYi Micro Hei' /f
done

# show_tab answers 1 while the window is not up yet, or its notebook has
# not taken the tab: ask again for up to a minute.
show() {  # tab
  local try
  for try in $(seq 120); do
    if wine "$show_tab" "$1" >/dev/null 2>&1; then
      # Tab 0 waits for the window to come up; the others should not wait.
      if [ "$1" -gt 0 ] && [ "$try" -gt 1 ]; then echo "window-shots: tab $1 taken at try $try"; fi
      return 0
    fi
    sleep 0.5
  done
  return 1
}

codes=(zh en es pt)
for lang in 0 1 2 3; do
  program=$work/program-$lang
  mkdir -p "$program/db"
  cp "$build/Corvanta.exe" "$program/"
  cp -r "$src/templates" "$src/static" "$program/"
  cp "$src/db/schema.sql" "$program/db/"
  sqlite3 "$program/db/printer.db" <"$src/db/schema.sql" >/dev/null
  sqlite3 "$program/db/printer.db" "UPDATE tab_config SET lang = $lang"
  (cd "$program" && exec wine Corvanta.exe --port $((5200 + lang)) >"$work/program-$lang.log" 2>&1) &
  for tab in 0 1 2 3; do
    if ! show "$tab"; then
      echo "window-shots: tab $tab not shown in ${codes[$lang]}; the program said:" >&2
      cat "$work/program-$lang.log" >&2
      exit 1
    fi
    sleep 1
    import -window root "$out/window-${codes[$lang]}-tab$tab.png"
  done
  wineserver -k >/dev/null 2>&1 || true
  wait
done
echo "window-shots: $(ls "$out" | wc -l) pictures in $out"
