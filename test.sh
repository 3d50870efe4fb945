#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: the main build (all
# tests), the unit and HTTP tests again under AddressSanitizer +
# UndefinedBehaviorSanitizer, the concurrency tests under ThreadSanitizer, and
# each fuzz target briefly. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"

./deps.sh test
# These would override the default printer the tests set up.
unset PRINTER LPDEST
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
# Paths relative to the clone and no build folder in the hash: a clone in
# another folder (CI's) reuses what an earlier one compiled.
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1

configure() {  # build-dir, extra cmake arguments...
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DENABLE_TESTS=ON "$@" >/dev/null
  cmake --build "$dir"
}

section() { printf '\n==== %s\n' "$*"; }

section "main build and every test"
configure build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DENABLE_GUI=ON
# Browser tests: playwright-core as the lock file pins it (node_modules is not kept in git).
(cd tests/browser && npm ci --no-audit --no-fund --loglevel=error)
ctest --test-dir build/test --output-on-failure -j2 --timeout 300

section "AddressSanitizer + UndefinedBehaviorSanitizer: unit and HTTP tests"
configure build/asan -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=address -DENABLE_GUI=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan --output-on-failure -j2 --timeout 600 -L 'base|store|devices|outside|update|shop|web|app'

section "ThreadSanitizer: concurrency tests"
configure build/tsan -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=thread -DENABLE_GUI=OFF
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp" \
  ctest --test-dir build/tsan --output-on-failure -j2 --timeout 600 -R 'Concurrent'

section "Windows: Corvanta.exe, its zip and the test programs under wine"
# The library sysroot is built once and kept under ~/.cache (see the README).
nice tools/windows/build.sh
tools/windows/run_tests.sh

section "fuzz targets, briefly"
tests/fuzz/run.sh "${FUZZ_SECONDS:-10}"

echo
echo "all test suites passed"
