#!/bin/bash
# Pictures of the Windows program's window under wine on a private X display:
# its four tabs in each of the four languages, written to
# BUILD_DIR/window-shots/window-<zh|en|es|pt>-tab<0-3>.png; and the setup's
# pages (welcome, folder, components, finish; the uninstaller's confirmation
# and its data box) when build.sh has made it, in
# BUILD_DIR/window-shots/setup-<zh|en|es|pt>-<1-6>-<page>.png. Chinese needs a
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

# The setup in each language, driven by Enter (its default button): the
# language it remembers is set first, so that its language box stays away.
# The pictures are cut to the wizard (wine draws no frame without a window
# manager).
setup=$(ls -t "$build"/../Corvanta-*-setup.exe 2>/dev/null | head -1 || true)
shot() {  # name
  sleep 1.5
  import -window root "$work/shot.png"
  convert "$work/shot.png" -trim +repage "$out/setup-$1.png"
}
if [ -n "$setup" ]; then
  # A prefix of its own: the setup's Chinese pages ask for SimSun by its
  # Chinese name, and the window's toolkit stops on a prefix where SimSun
  # was ever replaced. wine links the desktop to the home folder: the
  # setup's shortcut stays in the prefix.
  export WINEPREFIX=$work/setup-prefix
  quiet wine wineboot --init
  for face in Tahoma "MS Shell Dlg" "MS Shell Dlg 2" "Microsoft Sans Serif" "Segoe UI"; do
    quiet wine reg add "$link" /v "$face" /t REG_MULTI_SZ /d 'wqy-microhei.ttc,WenQuanYi Micro Hei' /f
  done
  for face in "宋体" SimSun; do
    quiet wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /t REG_SZ /d 'WenQuanYi Micro Hei' /f
  done
  for desktop in "$WINEPREFIX"/drive_c/users/*/Desktop; do
    if [ -L "$desktop" ]; then rm "$desktop" && mkdir "$desktop"; fi
  done
  lang_ids=(2052 1033 1034 1046)  # SimpChinese English Spanish PortugueseBR
  for lang in 0 1 2 3; do
    code=${codes[$lang]}
    folder="C:\setup-shots\Corvanta-$code"
    quiet wine reg add 'HKCU\Software\Corvanta' /v "Installer Language" /t REG_SZ /d "${lang_ids[$lang]}" /f
    # Ended by wineserver -k below: a subshell keeps bash from reporting it.
    (wine "$setup" "/D=$folder" >"$work/setup-$lang.log" 2>&1 || true) &
    # The first page waits for the setup to come up.
    for _ in $(seq 60); do xdotool search --name Corvanta >/dev/null 2>&1 && break; sleep 0.5; done
    shot "$code-1-welcome"
    xdotool key Return; shot "$code-2-folder"
    xdotool key Return; shot "$code-3-components"
    xdotool key Return
    # The finish page has the dark picture at its left, the progress page
    # none: wait for it there.
    for _ in $(seq 60); do
      import -window root "$work/shot.png"
      [ "$(convert "$work/shot.png" -format '%[fx:int(255*p{40,150}.intensity)]' info:)" -lt 100 ] && break
      sleep 0.5
    done
    shot "$code-4-finish"
    # Installed: ended here, before Finish starts the program.
    wineserver -k >/dev/null 2>&1 || true
    wait
    (wine "$folder\Uninstall.exe" >/dev/null 2>&1 || true) &
    for _ in $(seq 60); do xdotool search --name Corvanta >/dev/null 2>&1 && break; sleep 0.5; done
    shot "$code-5-uninstall"
    xdotool key Return; shot "$code-6-uninstall-data"
    wineserver -k >/dev/null 2>&1 || true
    wait
    # Removed silently, data and all.
    uninstaller=$(winepath -u "$folder\\Uninstall.exe")
    quiet wine "$folder\Uninstall.exe" /S /REMOVEDATA
    for _ in $(seq 100); do [ -e "$uninstaller" ] || break; sleep 0.1; done
  done
  wineserver -k >/dev/null 2>&1 || true
fi
echo "window-shots: $(ls "$out" | wc -l) pictures in $out"
