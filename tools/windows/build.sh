#!/usr/bin/env bash
# The Windows program in one command, from a clean machine (after
# `./deps.sh test`): the static library sysroot (built once, then cached
# under ~/.cache), Corvanta.exe and the test programs cross-built into
# build/windows/, and the zip a shop PC unpacks:
#   build/windows/Corvanta-<version>-win64.zip
# With a release key (an Ed25519 private key in PEM, see the README), the
# release manifest and its signature are written beside the zip:
#   tools/windows/build.sh [--sign release-key.pem]
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
OUT=$ROOT/build/windows
JOBS=${JOBS:-2}
# The test programs built for Windows and run under wine (run_tests.sh).
TEST_PROGRAMS=(test_base test_store test_devices test_outside test_update test_web test_app)
# The Windows program's own parts under wine with their fixtures
# (tests/windows/run.sh) and the window pictures (window_shots.sh).
WINE_TEST_TARGETS=(test_windows swap_standin show_tab)
SIGN_KEY=
while [ $# -gt 0 ]; do
  case $1 in
    --sign) SIGN_KEY=$(realpath "$2"); shift 2 ;;
    *) echo "usage: $0 [--sign release-key.pem]" >&2; exit 2 ;;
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
stage=$OUT/stage/$name
rm -rf "$OUT/stage" "$OUT/$name.zip"*
mkdir -p "$stage/db"
cp "$OUT/cmake/Corvanta.exe" "$ROOT/wx.ico" "$ROOT/settings.example.toml" "$stage/"
cp -r "$ROOT/templates" "$ROOT/static" "$stage/"
cp "$ROOT/db/schema.sql" "$stage/db/"
cp "$ROOT/tools/windows/README-windows.txt" "$stage/"
x86_64-w64-mingw32-strip "$stage/Corvanta.exe"
# Windows' own tools read the text files with CR LF line ends.
sed -i 's/$/\r/' "$stage/README-windows.txt"
(cd "$stage" && TZ=UTC zip -q -X -r "$OUT/$name.zip" .)
echo "windows: $OUT/$name.zip ($(stat -c %s "$OUT/$name.zip") bytes)"

if [ -n "$SIGN_KEY" ]; then
  # The release manifest and its detached Ed25519 signature, as the update
  # code checks them.
  zip=$OUT/$name.zip
  printf 'version=%s\nsize=%s\nsha256=%s\n' "$version" "$(stat -c %s "$zip")" \
    "$(sha256sum "$zip" | cut -d' ' -f1)" > "$zip.manifest"
  openssl pkeyutl -sign -rawin -inkey "$SIGN_KEY" -in "$zip.manifest" -out "$zip.manifest.sig"
  echo "windows: signed $zip.manifest"
fi
echo "windows: done ($((SECONDS - start)) s)"
