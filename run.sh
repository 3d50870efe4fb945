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
# A new database prints its generated administrator password once.
[ -f db/printer.db ] || build/release/corvanta --init-db </dev/null
exec build/release/corvanta "$@"
