#!/usr/bin/env bash
# Runs one browser test against the real service and the stand-in outside
# services, all inside a private network namespace where only loopback
# exists, so nothing the browser tries can leave the machine.
#   tests/browser/run.sh BUILD_DIR TEST.mjs [LANG_INDEX]
# The test gets BASE_URL, PROGRAM_DIR (the service's program folder),
# ADMIN_PASSWORD and BUILD_DIR in its environment. KEEP_FOLDER=1 keeps the program folder.
set -euo pipefail
if [ "${CORVANTA_IN_NETNS:-}" != 1 ]; then
  exec env CORVANTA_IN_NETNS=1 unshare -n -- "$0" "$@"
fi
ip link set lo up

here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "$1" && pwd)"
test_file="$2"
lang="${3:-}"
PORT=5000   # free in the fresh namespace
ADMIN_PASSWORD="browser-test-pass"

folder="$(mktemp -d "${TMPDIR:-/tmp}/corvanta-browser-XXXXXX")"
cleanup() {
  for p in corvanta standin; do
    [ -f "$folder/$p.pid" ] && kill "$(cat "$folder/$p.pid")" 2>/dev/null || true
  done
  if [ "${KEEP_FOLDER:-}" = 1 ]; then echo "program folder kept: $folder"; else rm -rf "$folder"; fi
}
trap cleanup EXIT

echo "$ADMIN_PASSWORD" | "$here/../../tools/start_demo.sh" "$build" "$folder" "$PORT" "$lang" >/dev/null
cd "$here"
status=0
BASE_URL="http://127.0.0.1:$PORT" PROGRAM_DIR="$folder" ADMIN_PASSWORD="$ADMIN_PASSWORD" LANG_INDEX="${lang:-0}" \
  BUILD_DIR="$build" \
  ARTIFACT_DIR="$build/browser-artifacts" \
  node "$test_file" || status=$?
if [ $status -ne 0 ]; then
  echo "--- service log"; tail -n 40 "$folder/corvanta.log" || true
  echo "--- stand-in log"; tail -n 20 "$folder/standin.log" || true
fi
exit $status
