#!/usr/bin/env bash
# The main print page's weight and its time from navigation to usable in
# headless Chromium, with the stand-in services, all on loopback inside a
# private network namespace.
#   bench/print_page.sh [build-dir]    (default build/release; RUNS=15)
# Needs tests/browser/node_modules (npm ci there) and Debian's chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
[ -x "$build/corvanta" ] && [ -x "$build/tools/standin" ] || { echo "build $build first"; exit 1; }
exec tests/browser/run.sh "$build" ../../bench/print_page.mjs
