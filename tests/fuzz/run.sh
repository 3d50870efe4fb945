#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while.
#   tests/fuzz/run.sh [seconds per target, default 20] [build dir, default build/fuzz]
#   tests/fuzz/run.sh --long [build dir]
# The long mode (not for CI) runs each target for 10 million executions or
# one hour, whichever comes first, and keeps the inputs that reached new
# coverage in tests/fuzz/corpus/<target> (libFuzzer's merge, which keeps the
# smallest input for each feature). TARGETS="a b" picks targets by name
# (without fuzz_). Each line of the summary: executions, coverage, outcome.
set -euo pipefail
cd "$(dirname "$0")/../.."
long=0
if [ "${1:-}" = "--long" ]; then long=1; shift; fi
LONG_RUNS=10000000
LONG_SECONDS=3600
seconds=${1:-20}
build=${2:-build/fuzz}
[ $long = 1 ] && build=${1:-build/fuzz}
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DENABLE_FUZZ=ON -DENABLE_TESTS=OFF -DENABLE_GUI=OFF >/dev/null
cmake --build "$build"
status=0
for target in "$build"/tests/fuzz/fuzz_*; do
  name=$(basename "$target"); name=${name#fuzz_}
  if [ -n "${TARGETS:-}" ] && ! [[ " $TARGETS " == *" $name "* ]]; then continue; fi
  seeds="tests/fuzz/corpus/$name"
  work=$(mktemp -d)
  [ -d "$seeds" ] && cp -r "$seeds"/. "$work"/
  log=$(mktemp)
  if [ $long = 1 ]; then
    limits=(-runs=$LONG_RUNS -max_total_time=$LONG_SECONDS)
  else
    limits=(-max_total_time="$seconds")
  fi
  if "$target" "${limits[@]}" -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$build/crash-$name-" "$work" >"$log" 2>&1; then
    runs=$(grep -Eo 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -Eo '[0-9]+$' || echo "?")
    cov=$(grep -Eo 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -1 || echo "cov: ?")
    kept=""
    if [ $long = 1 ]; then
      mkdir -p "$seeds"
      before=$(ls "$seeds" | wc -l)
      "$target" -merge=1 "$seeds" "$work" >/dev/null 2>&1
      kept=", $(( $(ls "$seeds" | wc -l) - before )) new inputs kept"
    fi
    echo "fuzz $name: $runs executions, $cov, no failure$kept"
  else
    echo "fuzz $name: FAILED"; tail -40 "$log"; status=1
  fi
  rm -rf "$work" "$log"
done
exit $status
