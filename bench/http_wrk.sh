#!/usr/bin/env bash
# Throughput of the HTTP service with wrk, and the latency of one request
# while 500 idle keep-alive connections are open. Loopback only.
#   bench/http_wrk.sh [build-dir]     (default build/release; wrk from Debian's wrk package)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
command -v wrk >/dev/null || { echo "wrk is missing: apt-get install wrk"; exit 1; }
[ -x "$build/corvanta" ] || { echo "build $build first"; exit 1; }

dir=$(mktemp -d)
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null; rm -rf "$dir"' EXIT
mkdir -p "$dir/db" "$dir/plt" "$dir/photo/net_img" "$dir/photo/ico_img"
cp db/schema.sql "$dir/db/"
ln -s "$PWD/templates" "$dir/templates"
ln -s "$PWD/static" "$dir/static"
port=5099
(cd "$dir" && echo bench-pass | "$OLDPWD/$build/corvanta" --init-db >/dev/null)
(cd "$dir" && XDG_RUNTIME_DIR="$dir" exec "$OLDPWD/$build/corvanta" --headless --port $port >/dev/null) &
pid=$!
for _ in $(seq 100); do curl -s -o /dev/null "http://127.0.0.1:$port/static/css/site.css" && break; sleep 0.05; done

for path in /photo/phone /progress; do
  code=$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port$path")
  [ "$code" = 200 ] || { echo "$path: $code, skipped"; continue; }
  echo "== wrk -t2 -c64 -d10s $path"
  wrk -t2 -c64 -d10s "http://127.0.0.1:$port$path" | grep -E "Requests/sec|Latency|Non-2xx|Socket errors" || true
done

echo "== one request while 500 idle keep-alive connections are open"
python3 - "$port" <<'PY'
import socket, sys, time
port = int(sys.argv[1])
idle = []
for _ in range(500):
    s = socket.create_connection(("127.0.0.1", port))
    s.sendall(b"GET /static/css/site.css HTTP/1.1\r\nHost: x\r\n\r\n")
    idle.append(s)
for s in idle:
    s.recv(65536)
times = []
for _ in range(20):
    t = time.perf_counter()
    c = socket.create_connection(("127.0.0.1", port))
    c.sendall(b"GET /photo/phone HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
    while c.recv(65536):
        pass
    c.close()
    times.append((time.perf_counter() - t) * 1000)
times.sort()
print(f"median {times[len(times)//2]:.1f} ms, worst {times[-1]:.1f} ms over {len(times)} requests")
for s in idle:
    s.close()
PY
