#!/bin/bash
# Pictures of the Windows program's window under wine on a private X display,
# in each of the four languages: the first start's password dialog (in the
# language the setup was run in), the window's four tabs and the settings
# dialog, written to BUILD_DIR/window-shots/window-<zh|en|es|pt>-first-start.png,
# -tab<0-3>.png and -settings.png, and the window's firewall warning
# (-firewall.png); and the setup's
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

# A top-level window titled exactly $1, cut to itself (wine draws no frame
# without a window manager) into $2.
window_shot() {  # title file
  local id=
  for _ in $(seq 60); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1) && [ -n "$id" ] && break
    sleep 0.5
  done
  if [ -z "$id" ]; then
    echo "window-shots: no window \"$1\"" >&2
    return 1
  fi
  sleep 1
  import -window "$id" "$2"
}

# Whether the X window $1 was given wx.ico's 32-pixel picture as its icon,
# the one a taskbar shows (not wine's default): within a few levels a
# channel, as the edges' partly transparent pixels are rounded.
has_program_icon() {  # window id
  xprop -id "$1" -notype 32c _NET_WM_ICON >"$work/icon.prop"
  convert "$src/wx.ico[1]" -depth 8 rgba:- | od -An -v -tu1 >"$work/icon.ref"
  awk 'function abs(x) { return x < 0 ? -x : x }
    FNR == NR { for (i = 1; i <= NF; i++) want[n++] = $i; next }
    { sub(/^[^=]*=/, ""); gsub(/,/, " "); for (i = 1; i <= NF; i++) got[m++] = $i }
    END {
      # The property holds width, height and ARGB pixels, for each size.
      for (at = 0; at < m && !(got[at] == 32 && got[at + 1] == 32); at += 2 + got[at] * got[at + 1]) {}
      if (at >= m || n != 4 * 32 * 32) exit 1
      for (p = 0; p < 32 * 32; p++) {
        v = got[at + 2 + p]
        split(int(v / 65536) % 256 " " int(v / 256) % 256 " " v % 256 " " int(v / 16777216) % 256, c, " ")
        for (k = 0; k < 4; k++) d += abs(c[k + 1] - want[4 * p + k])
      }
      exit !(d / n < 8)
    }' "$work/icon.ref" "$work/icon.prop"
}

codes=(zh en es pt)
frame_titles=("打印服务器" "Corvanta" "Servidor de Impresora" "Programa de impressão")
lang_ids=(2052 1033 1034 1046)  # as the setup keeps them: SimpChinese English Spanish PortugueseBR
first_titles=("第一次启动" "First start" "Primer inicio" "Primeiro início")
settings_titles=("设置" "Settings" "Configuración" "Configurações")
setup_language='HKCU\Software\Corvanta'
for lang in 0 1 2 3; do
  program=$work/program-$lang
  mkdir -p "$program/db"
  cp "$build/Corvanta.exe" "$src/wx.ico" "$src/settings.example.toml" "$program/"
  cp -r "$src/templates" "$src/static" "$program/"
  cp "$src/db/schema.sql" "$program/db/"
  # The first start of a new installation, as the setup in that language
  # leaves it; ended at its password dialog.
  quiet wine reg add "$setup_language" /v "Installer Language" /t REG_SZ /d "${lang_ids[$lang]}" /f
  (cd "$program" && exec wine Corvanta.exe --port $((5200 + lang)) >"$work/first-$lang.log" 2>&1) &
  if ! window_shot "${first_titles[$lang]}" "$out/window-${codes[$lang]}-first-start.png"; then
    cat "$work/first-$lang.log" >&2
    exit 1
  fi
  wineserver -k >/dev/null 2>&1 || true
  wait
  quiet wine reg delete "$setup_language" /v "Installer Language" /f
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
  frame=$(xdotool search --onlyvisible --name "^${frame_titles[$lang]}    " | head -1)
  if ! has_program_icon "$frame"; then
    echo "window-shots: the window's icon in ${codes[$lang]} is not wx.ico" >&2
    exit 1
  fi
  # The settings button of the language tab.
  wine "$show_tab" 3 click >/dev/null 2>&1
  window_shot "${settings_titles[$lang]}" "$out/window-${codes[$lang]}-settings.png"
  wineserver -k >/dev/null 2>&1 || true
  wait
  # The warning when the firewall keeps the phones out (wine's own answers
  # nothing: the program's test answer says blocked), over the event list
  # that also tells it.
  echo blocked >"$work/firewall-$lang.txt"
  (cd "$program" && CORVANTA_TEST_FIREWALL=$(winepath -w "$work/firewall-$lang.txt" 2>/dev/null) \
    exec wine Corvanta.exe --port $((5200 + lang)) >"$work/firewall-$lang.log" 2>&1) &
  if ! show 0 || ! show 1; then
    echo "window-shots: no window with the firewall warning in ${codes[$lang]}; the program said:" >&2
    cat "$work/firewall-$lang.log" >&2
    exit 1
  fi
  sleep 1
  import -window root "$out/window-${codes[$lang]}-firewall.png"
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
