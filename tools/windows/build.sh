#!/usr/bin/env bash
# The Windows program in one command, from a clean machine (after
# `./deps.sh test`): the static library sysroot (built once, then cached
# under ~/.cache), Corvanta.exe and the test programs cross-built into
# build/windows/, the setup a shop owner runs and the zip for those who
# unpack by hand (also the update archive), made from the same files:
#   build/windows/Corvanta-<version>-setup.exe
#   build/windows/Corvanta-<version>-win64.zip
# With a release key (an Ed25519 private key in PEM, see the README), the
# release manifest and its signature are written beside the zip; with a code
# signing certificate and its key (PEM), Corvanta.exe, the setup and its
# uninstaller carry an Authenticode signature:
#   tools/windows/build.sh [--sign release-key.pem] [--authenticode CERT KEY]
# PACKAGE_DIR puts the zip, the setup and their folder elsewhere (the tests'
# signed copies); the programs stay in build/windows/cmake.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
OUT=$ROOT/build/windows
PKG=${PACKAGE_DIR:-$OUT}
JOBS=${JOBS:-2}
# The test programs built for Windows and run under wine (run_tests.sh).
TEST_PROGRAMS=(test_base test_store test_devices test_outside test_update test_web test_app)
# The Windows program's own parts under wine with their fixtures
# (tests/windows/run.sh) and the window pictures (window_shots.sh).
WINE_TEST_TARGETS=(test_windows swap_standin netsh_standin show_tab)
SIGN_KEY= CODE_CERT= CODE_KEY=
while [ $# -gt 0 ]; do
  case $1 in
    --sign) SIGN_KEY=$(realpath "$2"); shift 2 ;;
    --authenticode) CODE_CERT=$(realpath "$2") CODE_KEY=$(realpath "$3"); shift 3 ;;
    *) echo "usage: $0 [--sign release-key.pem] [--authenticode CERT KEY]" >&2; exit 2 ;;
  esac
done

start=$SECONDS
mkdir -p "$OUT"
SYS=$(realpath "$("$ROOT/tools/windows/sysroot.sh")")
echo "windows: sysroot ready ($((SECONDS - start)) s)"

# A build folder configured with another sysroot keeps that one's libraries
# in its cache: configure it afresh.
if grep -so 'sysroot-[0-9a-f]*' "$OUT/cmake/CMakeCache.txt" | grep -qvx "$(basename "$SYS")"; then
  rm -f "$OUT/cmake/CMakeCache.txt"
fi
cmake -S "$ROOT" -B "$OUT/cmake" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64.cmake" \
  -DWINDOWS_SYSROOT="$SYS" -DCMAKE_BUILD_TYPE=Release -DENABLE_GUI=ON -DENABLE_TESTS=ON >/dev/null
cmake --build "$OUT/cmake" -j "$JOBS" --target corvanta standin "${TEST_PROGRAMS[@]}" "${WINE_TEST_TARGETS[@]}"
printf '%s\n' "${TEST_PROGRAMS[@]}" > "$OUT/test-programs.txt"
echo "windows: programs built ($((SECONDS - start)) s)"

# The zip: the program's folder with its files at the top level, as an
# update archive carries it.
version=$(sed -n 's/.*APP_VERSION_LABEL = "\(.*\)";/\1/p' "$OUT/cmake/generated/app_version.h")
name=Corvanta-$version-win64
stage=$PKG/stage/$name
setup=$PKG/Corvanta-$version-setup.exe
rm -rf "$PKG/stage" "$PKG/$name.zip"* "$setup"
mkdir -p "$stage/db" "$PKG"
cp "$OUT/cmake/Corvanta.exe" "$ROOT/wx.ico" "$ROOT/settings.example.toml" "$stage/"
cp -r "$ROOT/templates" "$ROOT/static" "$stage/"
cp "$ROOT/db/schema.sql" "$stage/db/"
cp "$ROOT/tools/windows/README-windows.txt" "$stage/"
x86_64-w64-mingw32-strip "$stage/Corvanta.exe"
authenticode=()
if [ -n "$CODE_CERT" ]; then
  authenticode=("$ROOT/tools/windows/authenticode.sh" "$CODE_CERT" "$CODE_KEY")
  "${authenticode[@]}" "$stage/Corvanta.exe"
fi
# Windows' own tools read the text files with CR LF line ends.
sed -i 's/$/\r/' "$stage/README-windows.txt"
(cd "$stage" && TZ=UTC zip -q -X -r "$PKG/$name.zip" .)
echo "windows: $PKG/$name.zip ($(stat -c %s "$PKG/$name.zip") bytes)"

# The setup, from the same folder. Its uninstaller removes the program's
# files by name and leaves the shop's data: the names come from the folder.
# db/ holds the database beside the schema, so its files go one by one.
files=$PKG/installer-files.nsh
{
  echo '!macro REMOVE_PROGRAM_FILES folder'
  (cd "$stage" && find . -mindepth 1 -maxdepth 1 -printf '%y %P\n' && find db -type f -printf 'f %p\n') |
    sort | while read -r kind path; do
      win=${path//\//\\}
      case $kind/$path in
        d/db) ;;
        d/*) echo "  RMDir /r \"\${folder}\\$win\"" ;;
        *) echo "  Delete \"\${folder}\\$win\"" ;;
      esac
    done
  echo '!macroend'
} >"$files"
# makensis wants the numbered form a.b.c.d for the version resource.
numbers=$(grep -o '^[0-9.]*[0-9]' <<<"$version" || echo 0)
while [ "$(tr -cd . <<<"$numbers" | wc -c)" -lt 3 ]; do numbers=$numbers.0; done
nsis=(-V2 -DVERSION="$version" -DVIVERSION="$numbers" -DSTAGE="$stage" -DFILES="$files" -DOUTFILE="$setup")
if [ -n "$CODE_CERT" ]; then
  nsis+=(-DSIGN_COMMAND="\"${authenticode[0]}\" \"$CODE_CERT\" \"$CODE_KEY\" \"%1\"")
fi
makensis "${nsis[@]}" "$ROOT/tools/windows/installer.nsi"
echo "windows: $setup ($(stat -c %s "$setup") bytes)"

if [ -n "$SIGN_KEY" ]; then
  # The release manifest and its detached Ed25519 signature, as the update
  # code checks them.
  zip=$PKG/$name.zip
  printf 'version=%s\nsize=%s\nsha256=%s\n' "$version" "$(stat -c %s "$zip")" \
    "$(sha256sum "$zip" | cut -d' ' -f1)" > "$zip.manifest"
  openssl pkeyutl -sign -rawin -inkey "$SIGN_KEY" -in "$zip.manifest" -out "$zip.manifest.sig"
  echo "windows: signed $zip.manifest"
fi
echo "windows: done ($((SECONDS - start)) s)"
