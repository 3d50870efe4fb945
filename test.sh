#!/usr/bin/env bash
# Installs what is missing, builds and runs every test. Exits non-zero on any
# failure.
set -euo pipefail
cd "$(dirname "$0")"

./deps.sh test
unset PRINTER LPDEST

cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DENABLE_TESTS=ON >/dev/null
cmake --build build/test
# Browser tests: playwright-core as the lock file pins it (node_modules is not kept in git).
(cd tests/browser && npm ci --no-audit --no-fund --loglevel=error)
ctest --test-dir build/test --output-on-failure -j2 --timeout 300
