#!/usr/bin/env bash
# The crash tests with thousands of cut points (not for CI): run as root in a
# build folder made with ENABLE_TESTS=ON. POINTS defaults to 3000 per workload.
#   tests/powercut/long_run.sh build/test [POINTS]
set -euo pipefail
build=${1:?usage: long_run.sh BUILD_DIR [POINTS]}
start=$(date +%s)
POWERCUT_POINTS=${2:-3000} "$build/tests/test_powercut" --gtest_filter='PowerCut.*'
echo "long run: $(( $(date +%s) - start )) s"
