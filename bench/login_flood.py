#!/usr/bin/env python3
"""Log-in floods against the program on loopback: its memory, and how long an
unrelated route waits meanwhile.

Starts the program headless in a folder of its own, then:
  1. the time to refuse a known and an unknown name (each from an address of
     its own, so that no throttling applies), medians;
  2. wrong passwords one after the other from one address: guesses per second;
  3. FLOOD wrong log-ins sent at once from one address, then FLOOD at once from
     FLOOD different loopback addresses.
During 3, /photo/print_number is asked every 20 ms from a process of its own,
and the flood's client runs at a low priority (nice 10). Reports the peak memory of
the process (VmHWM, reset before each flood), the answer times of the flood and
the latencies of the other route (median, p99, worst).

    bench/login_flood.py BUILD_DIR [--flood 300] [--guess-seconds 8]

Mind the memory: a program without a bound on concurrent hashes takes 64 MiB
per log-in in flight.
"""
import argparse
import multiprocessing
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HOST = "127.0.0.1"
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def request(port, method, path, body=b"", source=None, timeout=300):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.settimeout(timeout)
    if source:
        s.bind((source, 0))
    s.connect((HOST, port))
    head = f"{method} {path} HTTP/1.1\r\nHost: {HOST}:{port}\r\nConnection: close\r\n"
    if method == "POST":
        head += f"Content-Type: application/x-www-form-urlencoded\r\nContent-Length: {len(body)}\r\n"
    s.sendall(head.encode() + b"\r\n" + body)
    data = b""
    while True:
        chunk = s.recv(65536)
        if not chunk:
            break
        data += chunk
    s.close()
    return int(data.split(b" ", 2)[1]) if data else 0


def timed(fn):
    t = time.perf_counter()
    result = fn()
    return result, time.perf_counter() - t


def status_of(pid, key):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1]) / 1024
    return 0.0


def reset_peak(pid):
    try:
        with open(f"/proc/{pid}/clear_refs", "w") as f:
            f.write("5")
    except OSError:
        pass


def pct(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, int(len(values) * p))]


def probe(port, stop, results):
    # A process of its own, so that the flood's threads do not delay its timing.
    times = []
    while not stop.is_set():
        _, dt = timed(lambda: request(port, "GET", "/photo/print_number"))
        times.append(dt * 1000)
        time.sleep(0.02)
    results.put(times)


def flood_client(port, n, sources, results):
    # The attackers' own work (threads, sockets) runs at a low priority: on
    # the shop's network it is done on the phones, not on the shop PC.
    os.nice(10)
    answers = []
    lock = threading.Lock()
    go = threading.Barrier(n + 1)

    def attempt(i):
        go.wait()
        try:
            status, dt = timed(lambda: request(port, "POST", "/login", b"name=admin&password=wrong", sources(i)))
        except OSError:
            status, dt = "error", 0.0
        with lock:
            answers.append((status, dt))

    workers = [threading.Thread(target=attempt, args=(i,)) for i in range(n)]
    for w in workers:
        w.start()
    start = time.perf_counter()
    go.wait()
    for w in workers:
        w.join()
    results.put((answers, time.perf_counter() - start))


def flood(port, pid, n, sources, label):
    reset_peak(pid)
    stop = multiprocessing.Event()
    probe_results = multiprocessing.Queue()
    prober = multiprocessing.Process(target=probe, args=(port, stop, probe_results))
    prober.start()
    time.sleep(0.2)
    flood_results = multiprocessing.Queue()
    client = multiprocessing.Process(target=flood_client, args=(port, n, sources, flood_results))
    client.start()
    answers, took = flood_results.get()
    client.join()
    time.sleep(0.2)
    stop.set()
    probes = probe_results.get()
    prober.join()
    times = [dt for s, dt in answers if s != "error"]
    codes = {}
    for s, _ in answers:
        codes[s] = codes.get(s, 0) + 1
    print(f"== {n} wrong log-ins at once, {label}")
    print(f"   all answered in {took:.1f} s; answers {codes}; answer time median {statistics.median(times):.2f} s, "
          f"worst {max(times):.2f} s")
    print(f"   peak memory (VmHWM) {status_of(pid, 'VmHWM'):.0f} MB")
    print(f"   /photo/print_number meanwhile: {len(probes)} requests, median {pct(probes, 0.5):.1f} ms, "
          f"p99 {pct(probes, 0.99):.1f} ms, worst {max(probes):.1f} ms")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--flood", type=int, default=300)
    ap.add_argument("--guess-seconds", type=float, default=8)
    args = ap.parse_args()
    program = os.path.abspath(os.path.join(args.build, "corvanta"))

    folder = tempfile.mkdtemp(prefix="login-flood-")
    for sub in ("db", "plt", "photo/net_img", "photo/ico_img"):
        os.makedirs(os.path.join(folder, sub), exist_ok=True)
    shutil.copy(os.path.join(ROOT, "db", "schema.sql"), os.path.join(folder, "db"))
    for sub in ("templates", "static"):
        os.symlink(os.path.join(ROOT, sub), os.path.join(folder, sub))
    subprocess.run([program, "--init-db"], cwd=folder, input=b"bench-pass\n", check=True, stdout=subprocess.DEVNULL)
    with socket.socket() as s:
        s.bind((HOST, 0))
        port = s.getsockname()[1]
    env = dict(os.environ, XDG_RUNTIME_DIR=folder)
    proc = subprocess.Popen([program, "--headless", "--port", str(port)], cwd=folder, env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        for _ in range(200):
            try:
                request(port, "GET", "/photo/print_number")
                break
            except OSError:
                time.sleep(0.05)
        print(f"service memory at rest: {status_of(proc.pid, 'VmRSS'):.0f} MB")

        known, unknown = [], []
        for i in range(10):
            known.append(timed(lambda: request(port, "POST", "/login", b"name=admin&password=wrong",
                                               f"127.0.1.{i + 1}"))[1])
            unknown.append(timed(lambda: request(port, "POST", "/login", b"name=nobody&password=wrong",
                                                 f"127.0.1.{i + 101}"))[1])
        print(f"== refusing a name: known {statistics.median(known) * 1000:.1f} ms, "
              f"unknown {statistics.median(unknown) * 1000:.1f} ms (medians of 10)")

        end = time.perf_counter() + args.guess_seconds
        guesses = 0
        start = time.perf_counter()
        while time.perf_counter() < end:
            request(port, "POST", "/login", f"name=admin&password=guess{guesses}".encode(), "127.0.3.1")
            guesses += 1
        print(f"== guessing from one address: {guesses / (time.perf_counter() - start):.1f} passwords/s "
              f"over {args.guess_seconds:.0f} s")

        flood(port, proc.pid, args.flood, lambda i: "127.0.0.1", "from one address")
        flood(port, proc.pid, args.flood, lambda i: f"127.0.{4 + i // 250}.{1 + i % 250}",
              f"from {args.flood} addresses")
    finally:
        proc.terminate()
        proc.wait()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
