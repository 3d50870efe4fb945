#!/usr/bin/env bash
# Builds and runs the plotter-send benchmark; prints the medians and the
# ratio of the sender to a plain 4 KiB write loop measured in the same run.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DENABLE_TESTS=ON -DENABLE_BENCH=ON >/dev/null
cmake --build build/bench --target plt_send_bench
build/bench/bench/plt_send_bench --benchmark_format=json --benchmark_out=build/bench/plt_send.json \
  --benchmark_out_format=json >/dev/null
python3 - build/bench/plt_send.json <<'PY'
import json, sys
runs = {r["run_name"]: r for r in json.load(open(sys.argv[1]))["benchmarks"] if r.get("aggregate_name") == "median"}
mb = lambda r: r["bytes_per_second"] / 1e6
for name, r in runs.items():
    # One iteration sends one file of about 1 MB.
    print(f"{name:22s} {mb(r):8.1f} MB/s  wall {r['real_time']:7.1f} ms/file  cpu {r['cpu_time']:7.1f} ms/file")
pick = lambda prefix: next(r for n, r in runs.items() if n.startswith(prefix))
send, plain = pick("BM_PltProcSend"), pick("BM_Plain4KiBWrites")
print(f"sender / plain throughput: {mb(send) / mb(plain):.3f}   cpu ratio: {send['cpu_time'] / plain['cpu_time']:.1f}x")
PY
