#!/usr/bin/env python3
"""The soak's traffic and its samples (run by bench/soak.sh, which starts the program).

A fixed set of loopback clients, each a thread looping over its kind of
request for the whole run:
  preview    previews of the stand-in store's cut files (/api/phone/pltfile)
  print      held prints (/photo/print) ...
  confirm    ... confirmed from the management list (/manage, /photo/confirm)
  manage     management pages and job pictures, logged in (a reader that never stops)
  upload     cut files uploaded and sent to the cutter, a pty pair (/plt/upload)
  static     static files and /progress
  slow       requests whose header lines come one a second (within the deadline)
  slow-read  a large answer read a few KiB at a time
  db-reader  a database connection of its own, open throughout, reading
Every SAMPLE seconds: resident memory, descriptors, threads, database and WAL
sizes, errors and latency percentiles of the interval. At the end: pass/fail
(memory, descriptors and threads: the median of each three minutes within
10 % of the first three minutes' from SETTLE seconds on; no unexpected error; integrity_check ok; the WAL bounded).

    bench/soak_traffic.py PORT PID FOLDER SECONDS [SETTLE]
"""
import base64
import http.client
import os
import pty
import re
import socket
import statistics
import sqlite3
import sys
import threading
import time
import tty
import urllib.parse

HOST = "127.0.0.1"
SAMPLE = 10
WAL_BOUND_MB = 64  # never more than this, whatever the readers do
TOLERANCE = 0.10
WINDOW = 18  # samples: three minutes

port, pid, folder, seconds = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], int(sys.argv[4])
settle = int(sys.argv[5]) if len(sys.argv) > 5 else 300
end = time.monotonic() + seconds
lock = threading.Lock()
latencies = []  # of the current interval, ms
counts = {}  # kind -> [requests, unexpected errors]
errors_seen = []


def record(kind, ms, ok, what=""):
    with lock:
        latencies.append(ms)
        c = counts.setdefault(kind, [0, 0])
        c[0] += 1
        if not ok:
            c[1] += 1
            if len(errors_seen) < 20:
                errors_seen.append(f"{kind}: {what}")


def request(kind, method, path, body=None, headers=None, expect=(200,), conn=None):
    t = time.perf_counter()
    own = conn is None
    try:
        c = conn or http.client.HTTPConnection(HOST, port, timeout=30)
        c.request(method, path, body=body, headers=headers or {})
        r = c.getresponse()
        data = r.read()
        ok = r.status in expect
        record(kind, (time.perf_counter() - t) * 1000, ok, f"{method} {path[:60]} -> {r.status}")
        if own:
            c.close()
        return r, data
    except Exception as e:  # a failed request is an error of the run
        record(kind, (time.perf_counter() - t) * 1000, False, f"{method} {path[:60]}: {e}")
        return None, b""


FORM = {"Content-Type": "application/x-www-form-urlencoded"}


def log_in():
    c = http.client.HTTPConnection(HOST, port, timeout=30)
    c.request("POST", "/login", body="name=admin&password=bench-pass", headers=FORM)
    r = c.getresponse()
    r.read()
    cookie = r.getheader("Set-Cookie", "").split(";")[0]
    c.close()
    if not cookie:
        sys.exit("cannot log in")
    return {"Cookie": cookie}


def preview():
    files = sorted(f for f in os.listdir(os.path.join(folder, "data", "model")))
    i = 0
    while time.monotonic() < end:
        name = files[i % len(files)]
        request("preview", "GET", f"/api/phone/pltfile?file={name}&width=102&height=157")
        i += 1


PICTURE = "data:image/png;base64," + base64.b64encode(
    open(os.path.join(folder, "data", "photo.png"), "rb").read()).decode()


def print_held():
    body = urllib.parse.urlencode({"width": 60, "height": 90, "image": PICTURE})
    while time.monotonic() < end:
        request("print", "POST", "/photo/print", body=body, headers=FORM)
        time.sleep(0.5)


def confirm(admin):
    while time.monotonic() < end:
        r, page = request("confirm", "GET", "/manage", headers=admin)
        ids = sorted(set(int(x) for x in re.findall(rb"/manage/image/([0-9]+)", page)))
        for job in ids[-3:]:
            request("confirm", "POST", "/photo/confirm", body=f"print_id={job}", headers={**admin, **FORM})
        time.sleep(2)


def manage(admin):
    conn = http.client.HTTPConnection(HOST, port, timeout=30)
    while time.monotonic() < end:
        r, page = request("manage", "GET", "/manage", headers=admin, conn=conn)
        if r is None:
            conn = http.client.HTTPConnection(HOST, port, timeout=30)
            continue
        for job in re.findall(rb"/manage/image/([0-9]+)", page)[:5]:
            request("manage", "GET", f"/manage/image/{int(job)}", headers=admin, conn=conn)


def cutter():
    master, slave = pty.openpty()
    tty.setraw(slave)
    link = os.path.join(folder, "cutter")
    if os.path.lexists(link):
        os.unlink(link)
    os.symlink(os.ttyname(slave), link)

    def drain():
        while True:
            try:
                os.read(master, 65536)
            except OSError:
                return
    threading.Thread(target=drain, daemon=True).start()
    return link


def upload(link):
    cut = b"IN;" + b"".join(b"PU%d,%d;PD%d,%d;" % (i, i, i + 40, i + 80) for i in range(0, 400, 4))
    boundary = "SoakXyZ"
    parts = [
        f'--{boundary}\r\nContent-Disposition: form-data; name="file"; filename="soak.plt"\r\n'
        f"Content-Type: application/octet-stream\r\n\r\n".encode() + cut + b"\r\n",
        f'--{boundary}\r\nContent-Disposition: form-data; name="com"\r\n\r\n{link}\r\n'.encode(),
        f'--{boundary}\r\nContent-Disposition: form-data; name="boderate"\r\n\r\n115200\r\n'.encode(),
        f"--{boundary}--\r\n".encode(),
    ]
    body = b"".join(parts)
    while time.monotonic() < end:
        request("upload", "POST", "/plt/upload", body=body,
                headers={"Content-Type": f"multipart/form-data; boundary={boundary}"})
        # The send to the cutter goes on after the answer; wait for it.
        while time.monotonic() < end:
            r, p = request("upload", "GET", "/progress")
            if p.strip() in (b"0", b"100", b""):
                break
            time.sleep(0.5)
        time.sleep(1)


def static():
    conn = http.client.HTTPConnection(HOST, port, timeout=30)
    while time.monotonic() < end:
        for path in ("/static/css/site.css", "/progress", "/photo/phone", "/photo/print_number"):
            r, _ = request("static", "GET", path, conn=conn)
            if r is None:
                conn = http.client.HTTPConnection(HOST, port, timeout=30)
        time.sleep(0.05)


def slow():
    while time.monotonic() < end:
        t = time.perf_counter()
        try:
            s = socket.create_connection((HOST, port), timeout=30)
            lines = [b"GET /progress HTTP/1.1\r\n", b"Host: x\r\n", b"X-Slow: 1\r\n", b"Connection: close\r\n", b"\r\n"]
            for line in lines:
                time.sleep(1)
                s.sendall(line)
            t = time.perf_counter()  # the answer's time counts from the last line
            answer = read_to_end(s, 4096)
            ok = answer.startswith(b"HTTP/1.1 200")
            record("slow", (time.perf_counter() - t) * 1000, ok, answer[:30])
        except OSError as e:
            record("slow", 0, False, str(e))


def read_to_end(s, size, pause=0.0):
    """What the server sends until it closes, read `size` bytes at a time; closes `s`."""
    answer = b""
    while True:
        got = s.recv(size)
        if not got:
            break
        answer += got
        if pause:
            time.sleep(pause)
    s.close()
    return answer


def slow_read():
    while time.monotonic() < end:
        t = time.perf_counter()
        try:
            s = socket.create_connection((HOST, port), timeout=30)
            s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
            s.sendall(b"GET /photo/print_page HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
            answer = read_to_end(s, 2048, pause=0.01)
            record("slow-read", 0, answer.startswith(b"HTTP/1.1 200"), answer[:30])
        except OSError as e:
            record("slow-read", 0, False, str(e))
        time.sleep(1)


def db_reader():
    # A connection that stays open and reads without pause: the WAL file is
    # never removed, and only checkpoints keep it small.
    db = sqlite3.connect(os.path.join(folder, "db", "printer.db"), timeout=30)
    while time.monotonic() < end:
        t = time.perf_counter()
        try:
            db.execute("select count(*), max(number) from printer").fetchone()
            record("db-reader", (time.perf_counter() - t) * 1000, True)
        except sqlite3.Error as e:
            record("db-reader", 0, False, str(e))
        time.sleep(0.01)
    db.close()


def proc_figures():
    with open(f"/proc/{pid}/status") as f:
        status = dict(line.split(":", 1) for line in f)
    rss = int(status["VmRSS"].split()[0]) / 1024
    threads = int(status["Threads"])
    fds = len(os.listdir(f"/proc/{pid}/fd"))
    return rss, fds, threads


def size_mb(path):
    try:
        return os.path.getsize(path) / 2 ** 20
    except OSError:
        return 0.0


def main():
    admin = log_in()
    # Prints are held for confirmation.
    request("confirm", "POST", "/manage/change_mode", body="mode=0", headers={**admin, **FORM}, expect=(200, 302))
    link = cutter()
    clients = [preview, print_held, lambda: confirm(admin), lambda: manage(admin), lambda: upload(link),
               static, slow, slow_read, db_reader]
    threads = [threading.Thread(target=c, daemon=True) for c in clients]
    for t in threads:
        t.start()
    db = os.path.join(folder, "db", "printer.db")
    print(f"{'time':>6} {'rss MB':>7} {'fds':>5} {'thr':>4} {'db MB':>7} {'wal MB':>7} "
          f"{'reqs':>6} {'errs':>5} {'p50 ms':>7} {'p99 ms':>7} {'max ms':>8}", flush=True)
    samples = []
    begun = time.monotonic()
    while time.monotonic() < end:
        time.sleep(min(SAMPLE, max(0.0, end - time.monotonic())))
        with lock:
            lat = sorted(latencies)
            latencies.clear()
            errs = sum(c[1] for c in counts.values())
            reqs = sum(c[0] for c in counts.values())
        try:
            rss, fds, thr = proc_figures()
        except OSError:
            print("the program has gone")
            return 1
        pct = lambda p: lat[min(len(lat) - 1, int(len(lat) * p))] if lat else 0
        s = dict(t=time.monotonic() - begun, rss=rss, fds=fds, thr=thr, db=size_mb(db), wal=size_mb(db + "-wal"),
                 reqs=reqs, errs=errs)
        samples.append(s)
        print(f"{s['t']:6.0f} {rss:7.1f} {fds:5d} {thr:4d} {s['db']:7.2f} {s['wal']:7.2f} "
              f"{reqs:6d} {errs:5d} {pct(0.5):7.1f} {pct(0.99):7.1f} {(lat[-1] if lat else 0):8.1f}", flush=True)
    for t in threads:
        t.join(timeout=40)

    print("\nrequests by client (all, unexpected errors):")
    for kind, (n, e) in sorted(counts.items()):
        print(f"  {kind:10} {n:7d} {e:5d}")
    for e in errors_seen:
        print("  error:", e)
    verdicts = []
    base = next((s for s in samples if s["t"] >= settle), samples[0])
    after = [s for s in samples if s["t"] >= base["t"]]
    # A level is the median of three minutes of samples, so that the
    # connections in flight at a sample's moment do not count as growth: with
    # a dozen descriptors, two more in flight are already 15 %, and a minute's
    # six samples were seen to have a median three above the level.
    windows = [after[i:i + WINDOW] for i in range(0, len(after), WINDOW) if len(after[i:i + WINDOW]) >= WINDOW // 2]
    for key, name in (("rss", "memory"), ("fds", "descriptors"), ("thr", "threads")):
        levels = [statistics.median(s[key] for s in w) for w in windows] or [base[key]]
        slack = max(levels[0] * TOLERANCE, 1)
        ok = all(abs(level - levels[0]) <= slack for level in levels)
        verdicts.append((ok, f"{name}: level {levels[0]:.1f} from {base['t']:.0f} s, 3-minute levels "
                             f"{min(levels):.1f} to {max(levels):.1f}, samples {min(s[key] for s in after):.1f} "
                             f"to {max(s[key] for s in after):.1f}"))
    errs = samples[-1]["errs"]
    verdicts.append((errs == 0, f"unexpected errors: {errs}"))
    with sqlite3.connect(db) as check:
        integrity = check.execute("pragma integrity_check").fetchone()[0]
    verdicts.append((integrity == "ok", f"integrity_check: {integrity}"))
    wal_max = max(s["wal"] for s in samples)
    wal_late = max(s["wal"] for s in after)
    verdicts.append((wal_max <= WAL_BOUND_MB and wal_late <= max(2 * base["wal"], 4.0),
                     f"WAL: largest {wal_max:.2f} MB, after the level {wal_late:.2f} MB (bound {WAL_BOUND_MB} MB)"))
    print()
    for ok, text in verdicts:
        print(("pass " if ok else "FAIL ") + text)
    return 0 if all(ok for ok, _ in verdicts) else 1


if __name__ == "__main__":
    sys.exit(main())
