#!/usr/bin/env bash
# Starts the program with the stand-in outside services and sample data, in a
# program folder of its own:
#   tools/start_demo.sh BUILD_DIR FOLDER PORT [LANG_INDEX]
# Makes FOLDER (templates and static from this tree, a new database whose
# administrator password is read from standard input, sample data, a settings
# file pointing at the stand-in and at the simulated printer), starts both
# programs in the background (their process ids in FOLDER/standin.pid and
# FOLDER/corvanta.pid, their output in FOLDER/*.log) and returns once the
# service answers. The caller stops them by those ids.
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "$1" && pwd)"
folder="$2"
port="$3"
lang="${4:-}"
READY_TRIES=200       # of 50 ms each
mkdir -p "$folder"
folder="$(cd "$folder" && pwd)"

mkdir -p "$folder/db" "$folder/photo/net_img" "$folder/photo/ico_img" "$folder/plt"
ln -sfn "$src/templates" "$folder/templates"
ln -sfn "$src/static" "$folder/static"
cp "$src/db/schema.sql" "$folder/db/schema.sql"
rm -f "$folder/db/printer.db"
(cd "$folder" && "$build/corvanta" --init-db)
if [ -n "$lang" ]; then sqlite3 "$folder/db/printer.db" "UPDATE tab_config SET lang = $lang"; fi

# A fresh key for this demo's encrypted cut files.
blt_key="$(head -c 6 /dev/urandom | base64 | tr '+/' 'xy')"
rm -rf "$folder/data" "$folder/standin.ready"
mkdir -p "$folder/data"
# One port for all three host settings: it takes https and http alike.
"$build/tools/standin" --data "$folder/data" --demo --blt-key "$blt_key" --port 0 \
  --port-file "$folder/standin.ready" >"$folder/standin.log" 2>&1 &
echo $! >"$folder/standin.pid"
for _ in $(seq $READY_TRIES); do [ -s "$folder/standin.ready" ] && break; sleep 0.05; done
outside="127.0.0.1:$(sed 's/.* port=\([0-9]*\).*/\1/' "$folder/standin.ready")"

cat >"$folder/settings.toml" <<TOML
BLT_KEY = "$blt_key"
IMG_API_HOST = "$outside"
CATALOGUE_API_HOST = "$outside"
MODEL_STORE_HOST = "$outside"
PROBE_HOST = "127.0.0.1"
CA_FILE = "$folder/data/cert.pem"
# A pseudo-terminal linked here (socat) stands in for a cutter.
PLOTTER_PORTS = ["$folder/cutter"]

[printer]
backend = "simulated"
dpi = [300, 300]
page = [2480, 3508]
offset = [50, 50]
output = "photo/printed"
TOML

# The single-instance lock lives in XDG_RUNTIME_DIR: give the demo its own.
mkdir -p "$folder/run"
(cd "$folder" && XDG_RUNTIME_DIR="$folder/run" exec "$build/corvanta" --headless --port "$port" \
  --settings "$folder/settings.toml" --log-level info >"$folder/corvanta.log" 2>&1) &
echo $! >"$folder/corvanta.pid"
for _ in $(seq $READY_TRIES); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && exit 0
  sleep 0.05
done
echo "the service did not start; see $folder/corvanta.log" >&2
exit 1
