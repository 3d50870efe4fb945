#!/usr/bin/env bash
# Installs what is missing, builds a Release build, prepares the program
# folder (this folder) and starts the program. Extra arguments go to the
# program, e.g. ./run.sh --headless
set -euo pipefail
cd "$(dirname "$0")"

./deps.sh run
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DENABLE_TESTS=OFF >/dev/null
cmake --build build/release

mkdir -p templates static db photo/net_img photo/ico_img plt
[ -f settings.toml ] || cp settings.example.toml settings.toml
if [ ! -f db/printer.db ]; then
  build/release/corvanta --init-db </dev/tty 2>/dev/null || build/release/corvanta --init-db
fi
exec build/release/corvanta "$@"
