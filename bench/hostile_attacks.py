#!/usr/bin/env python3
"""The attacks of the security review, each against a fresh demo service of
every build given, on loopback; prints one table, a column per build (an
older build first gives the before/after table).

    bench/hostile_attacks.py BUILD_DIR [BUILD_DIR ...] [--trickle-seconds 90]

Each build runs in a program folder of its own (tools/start_demo.sh), with a
pseudo-terminal (socat) for the cutter. The attacks:
  resend   the shop's own 64 MB cut file in plt/ is sent again (the cutter
           read meanwhile): the service's memory growth; a 17 MiB upload
  small    a print of width -11; /manage/jobs with a
           before that is no number; 8 cross-site log-in guesses, then the
           owner's own log-in
  cancel   a plotter send is started by one phone; another phone (no token,
           not logged in) asks /plt/cancel for it
  trickle  a form body declared as 64 MiB goes to /photo/print from
           127.0.0.2 at a byte every 5 s; meanwhile another phone
           (127.0.0.1) prints 4 times and the owner logs in 4 times, one
           after another
"""
import argparse
import base64
import http.client
import json
import os
import select
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
PASSWORD = "bench-admin-pass"
HOSTILE = "127.0.0.2"
DECLARED = 64 << 20
ROUNDS = 4
TRICKLE_EVERY = 5  # seconds


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def png(width, height):
    rows = b"".join(b"\0" + bytes([10, 20, 200]) * width for _ in range(height))
    chunk = lambda kind, data: struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


class Service:
    """A demo service of one build, with a cutter whose reading is held."""

    def __init__(self, build):
        self.folder = tempfile.mkdtemp(prefix="corvanta-attacks-")
        self.port = free_port()
        subprocess.run([os.path.join(ROOT, "tools", "start_demo.sh"), build, self.folder, str(self.port)],
                       input=PASSWORD + "\n", text=True, check=True, stdout=subprocess.DEVNULL)
        with open(os.path.join(self.folder, "corvanta.pid")) as f:
            self.pid = int(f.read())
        self.cutter = os.path.join(self.folder, "cutter")
        # Nobody reads socat's output: once the pipe is full the send waits.
        self.socat = subprocess.Popen(["socat", "-u", f"pty,raw,echo=0,link={self.cutter}", "STDOUT"],
                                      stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        for _ in range(100):
            if os.path.exists(self.cutter):
                break
            time.sleep(0.05)

    def stop(self):
        self.socat.kill()
        for name in ("corvanta.pid", "standin.pid"):
            try:
                with open(os.path.join(self.folder, name)) as f:
                    os.kill(int(f.read()), 15)
            except (OSError, ValueError):
                pass
        time.sleep(0.5)
        shutil.rmtree(self.folder, ignore_errors=True)

    def peak_mb(self):
        return memory_kb(self.pid, "VmHWM") / 1024

    def request(self, method, path, body=None, headers=None, timeout=30):
        c = http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)
        try:
            c.request(method, path, body=body, headers=headers or {})
            r = c.getresponse()
            return r.status, r.getheaders(), r.read()
        finally:
            c.close()

    def form(self, path, fields, headers=None):
        body = "&".join(f"{k}={v}" for k, v in fields.items())
        h = {"Content-Type": "application/x-www-form-urlencoded"}
        h.update(headers or {})
        return self.request("POST", path, body, h)


def memory_kb(pid, field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def attack_resend(svc):
    """The shop's own 64 MB cut file sent again; the cutter is read meanwhile."""
    line = b"PD1234,5678;PU0,0;\r\n"
    with open(os.path.join(svc.folder, "plt", "shop.plt"), "wb") as f:
        f.write(line * ((64 << 20) // len(line)))
    reading = threading.Event()
    reading.set()

    def drain():
        while reading.is_set():
            if select.select([svc.socat.stdout], [], [], 0.1)[0]:
                os.read(svc.socat.stdout.fileno(), 1 << 20)

    reader = threading.Thread(target=drain)
    reader.start()
    before = memory_kb(svc.pid, "VmRSS")
    peak = before
    status, _, _ = svc.form("/plt/resend", {"name": "shop.plt", "com": svc.cutter})
    end = time.monotonic() + 120
    while time.monotonic() < end:
        peak = max(peak, memory_kb(svc.pid, "VmRSS"))
        if not json.loads(svc.request("GET", "/plt/sends")[2])["sends"]:
            break
        time.sleep(0.01)
    rows = {"64 MB file sent again": f"{status}, memory +{(peak - before) / 1024:.0f} MB"}
    boundary = "bench-boundary"
    big = (f"--{boundary}\r\nContent-Disposition: form-data; name=\"com\"\r\n\r\n{svc.cutter}\r\n"
           f"--{boundary}\r\nContent-Disposition: form-data; name=\"file\"; filename=\"big.plt\"\r\n"
           f"Content-Type: application/octet-stream\r\n\r\n").encode() + b"P" * (17 << 20) + f"\r\n--{boundary}--\r\n".encode()
    try:
        status = svc.request("POST", "/plt/upload", big, {"Content-Type": f"multipart/form-data; boundary={boundary}"})[0]
    except OSError as e:
        status = f"cut off ({e.__class__.__name__})"
    rows["17 MiB .plt upload"] = str(status)
    while time.monotonic() < end and json.loads(svc.request("GET", "/plt/sends")[2])["sends"]:
        time.sleep(0.05)
    reading.clear()
    reader.join()
    return rows


def attack_small(svc):
    """The low findings, each one request."""
    rows = {}
    picture = "data:image/png;base64," + base64.b64encode(png(30, 20)).decode()
    picture = picture.replace("+", "%2B").replace("/", "%2F").replace("=", "%3D")
    status, _, body = svc.form("/photo/print", {"width": "-11", "height": "20", "image": picture})
    rows["print of width -11"] = f"{status}{' (printed)' if b'success' in body else ''}"
    status, headers, _ = svc.form("/login", {"name": "admin", "password": PASSWORD})
    cookie = dict(headers).get("Set-Cookie", "").split(";")[0]
    rows["/manage/jobs?before=abc"] = str(svc.request("GET", "/manage/jobs?before=abc", headers={"Cookie": cookie})[0])
    cross = {"Origin": "http://elsewhere.example", "Sec-Fetch-Site": "cross-site"}
    statuses = {svc.form("/login", {"name": "admin", "password": "guess"}, cross)[0] for _ in range(8)}
    t = time.monotonic()
    own = svc.form("/login", {"name": "admin", "password": PASSWORD})[0]
    rows["8 cross-site guesses, then own log-in"] = (f"{'/'.join(map(str, sorted(statuses)))}, own {own} "
                                                     f"in {time.monotonic() - t:.2f} s")
    return rows


def attack_cancel(svc):
    content = b"".join(b"PD%d,%d;" % (i, i) for i in range(120000))
    boundary = "bench-boundary"
    body = (f"--{boundary}\r\nContent-Disposition: form-data; name=\"com\"\r\n\r\n{svc.cutter}\r\n"
            f"--{boundary}\r\nContent-Disposition: form-data; name=\"file\"; filename=\"big.plt\"\r\n"
            f"Content-Type: application/octet-stream\r\n\r\n").encode() + content + f"\r\n--{boundary}--\r\n".encode()
    status, _, _ = svc.request("POST", "/plt/upload", body, {"Content-Type": f"multipart/form-data; boundary={boundary}"})
    if status != 200:
        return {"another phone's cancel": f"upload failed ({status})"}
    refused, _, _ = svc.form("/plt/cancel", {"com": svc.cutter})
    sends = json.loads(svc.request("GET", "/plt/sends")[2])["sends"]
    going = bool(sends) and not sends[0]["cancelling"]
    return {"another phone's cancel": f"{refused}, send {'goes on' if going else 'cut'}"}


def attack_trickle(svc, seconds):
    sock = socket.socket()
    sock.bind((HOSTILE, 0))
    sock.connect(("127.0.0.1", svc.port))
    sock.sendall((f"POST /photo/print HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                  f"Content-Length: {DECLARED}\r\n\r\nimage=").encode())
    begun = time.monotonic()
    cut = []

    def trickle():
        # A byte every TRICKLE_EVERY seconds, well within any read time-out,
        # until the service answers or closes.
        sock.settimeout(TRICKLE_EVERY)
        while time.monotonic() - begun < seconds:
            try:
                sock.sendall(b"x")
                sock.recv(4096)  # an answer or the end: the service let go of it
                cut.append(time.monotonic() - begun)
                return
            except socket.timeout:
                continue
            except OSError:
                cut.append(time.monotonic() - begun)
                return

    trickler = threading.Thread(target=trickle)
    trickler.start()
    time.sleep(1)
    picture = "data:image/png;base64," + base64.b64encode(png(30, 20)).decode()
    picture = picture.replace("+", "%2B").replace("/", "%2F").replace("=", "%3D")
    prints, logins = [], []
    for _ in range(ROUNDS):
        t = time.monotonic()
        status, _, body = svc.form("/photo/print", {"width": "30", "height": "20", "image": picture})
        prints.append((status == 200 and b"success" in body, time.monotonic() - t))
        t = time.monotonic()
        status, _, _ = svc.form("/login", {"name": "admin", "password": PASSWORD})
        logins.append((status == 302, time.monotonic() - t))
    trickler.join()
    sock.close()
    summary = lambda runs: f"{sum(ok for ok, _ in runs)}/{len(runs)}, worst {max(s for _, s in runs):.2f} s"
    return {"prints beside the trickle": summary(prints), "owner log-ins beside it": summary(logins),
            "trickled body": f"cut after {cut[0]:.0f} s" if cut else f"still open after {seconds} s"}


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("builds", nargs="+")
    p.add_argument("--trickle-seconds", type=int, default=90)
    args = p.parse_args()
    columns = []
    for build in args.builds:
        svc = Service(os.path.abspath(build))
        try:
            rows = attack_resend(svc)
            rows.update(attack_small(svc))
            rows.update(attack_cancel(svc))
            rows.update(attack_trickle(svc, args.trickle_seconds))
            rows["service peak memory (VmHWM)"] = f"{svc.peak_mb():.0f} MB"
        finally:
            svc.stop()
        columns.append((build, rows))
    names = list(columns[0][1])
    width = max(map(len, names)) + 2
    cell = max(max(len(v) for v in list(rows.values()) + [build]) for build, rows in columns) + 2
    print("attack".ljust(width) + "".join(b.ljust(cell) for b, _ in columns))
    for name in names:
        print(name.ljust(width) + "".join(rows.get(name, "").ljust(cell) for _, rows in columns))


if __name__ == "__main__":
    sys.exit(main())
