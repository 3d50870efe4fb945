#!/usr/bin/env bash
# The soak: the release build under mixed traffic from a fixed set of
# loopback clients, sampled every 10 s (bench/soak_traffic.py says what the
# clients do and what passes). Loopback only; nothing else runs.
#   bench/soak.sh [--quick] [seconds, default 3600] [build-dir, default build/release]
# --quick: 5 minutes, the level taken after the first minute instead of five.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=3600
settle=300
if [ "${1:-}" = "--quick" ]; then seconds=300; settle=60; shift; fi
[ -n "${1:-}" ] && seconds=$1
build=${2:-build/release}
[ -x "$build/corvanta" ] && [ -x "$build/tools/standin" ] || { echo "build $build first (corvanta and standin)"; exit 1; }

folder=$(mktemp -d)
port=${SOAK_PORT:-5097}
stop() {
  for p in corvanta standin; do
    [ -f "$folder/$p.pid" ] && kill "$(cat "$folder/$p.pid")" 2>/dev/null || true
  done
  sleep 0.5
  rm -rf "$folder"
}
trap stop EXIT
echo bench-pass | tools/start_demo.sh "$build" "$folder" "$port" >/dev/null
echo "soak: $seconds s on port $port, program $(cat "$folder/corvanta.pid")"
python3 bench/soak_traffic.py "$port" "$(cat "$folder/corvanta.pid")" "$folder" "$seconds" "$settle"
