#!/usr/bin/env bash
# Installs what is missing, builds a Release build, prepares the program
# folder (this folder) and starts the program. Extra arguments go to the
# program, e.g. ./run.sh --headless
#
# ./run.sh --demo [PORT] tries everything offline instead: the stand-in outside
# services with sample data, the simulated printer (pages land in
# build/demo/photo/printed) and a program folder of its own in build/demo.
set -euo pipefail
cd "$(dirname "$0")"

./deps.sh run
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DENABLE_TESTS=OFF >/dev/null
cmake --build build/release

if [ "${1:-}" = "--demo" ]; then
  port="${2:-5000}"
  folder="$PWD/build/demo"
  stop() {
    for p in corvanta standin; do
      [ -f "$folder/$p.pid" ] && kill "$(cat "$folder/$p.pid")" 2>/dev/null || true
    done
  }
  trap stop EXIT INT TERM
  tools/start_demo.sh build/release "$folder" "$port"
  echo
  echo "Demo running. Open http://127.0.0.1:$port/photo/print_page (or /photo/phone, /login)."
  echo "Printed pages: $folder/photo/printed   Stop with Ctrl+C."
  # The program is not this shell's child; wait in the background so that a
  # signal reaches the trap at once.
  tail -f /dev/null --pid "$(cat "$folder/corvanta.pid")" &
  wait $!
  exit 0
fi

mkdir -p templates static db photo/net_img photo/ico_img plt
[ -f settings.toml ] || cp settings.example.toml settings.toml
# A new database prints its generated administrator password once.
[ -f db/printer.db ] || build/release/corvanta --init-db </dev/null
exec build/release/corvanta "$@"
