#!/usr/bin/env python3
"""Every hostile load of the security review, each against a fresh demo
service of each build given, while another phone loads the landing page and
prints and the owner logs in; prints one table.

    ulimit -n 8192   # the slow connections hold over a thousand descriptors
    bench/hostile_goal.py BUILD_DIR [BUILD_DIR ...] [--seconds 120] [--only NAME[,NAME...]]

Each attack runs for --seconds (two minutes by default; --seconds 20 for a
quick run). Before it starts, the service's quiet times are taken (the
median of three page loads, prints and log-ins); during it, another phone
(127.0.0.1) loads /photo/phone, prints a 600 x 1000 picture at 70 x 150 mm
and the owner logs in, one after another, again and again. The table shows,
for each attack, how many of each succeeded and the worst delay over the
quiet time, and the service's peak memory (VmHWM of a service started for
that attack alone). The hostile phone uses other loopback addresses
(127.0.0.2 and up). The attacks:

  cancel        polls /plt/sends five times a second and cancels every send
                it sees (the shop's own send under way)
  body-trickle  8 addresses send a form body declared as 64 MiB to
                /photo/print, a byte every 8 s
  slow-conns    8 addresses x 64 connections, each a request header sent a
                byte every 8 s
  idle-keepalive 512 kept-alive connections, each a request every 4 s
  jpeg-scans    prints of a progressive JPEG with 3,000 empty scans, 4 at once
  webp-ratio    prints of a 38-byte lossless WebP of 7744 x 7744, 4 at once
  tiff-bomb     prints of a deflate TIFF of 60 million pixels, 4 at once
  log-flood     16 kept-alive clients load /photo/phone as fast as they can
  store-filling prints of a 16 x 16 PNG carrying a 40 MB private chunk
  plt-resend    the shop's own 64 MB cut file sent again and again, and
                17 MiB uploads
  login-guess   60 addresses x 4 workers guess the owner's password
  plt-filling   1 MiB cut files uploaded under new names (each send
                cancelled with its own token), and one under the name of the
                shop's own file; the note says whether that file survived
"""
import argparse
import base64
import http.client
import json
import os
import random
import select
import socket
import struct
import sys
import threading
import time
import urllib.parse
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hostile_attacks  # noqa: E402
from hostile_attacks import PASSWORD, Service, png  # noqa: E402


def listening_port():
    """A free port below the ephemeral range: the attacks leave thousands of
    connections from many addresses in TIME_WAIT, on ports the kernel would
    hand out, which the service could not then listen on."""
    while True:
        port = random.randint(20000, 32000)
        with socket.socket() as s:
            try:
                s.bind(("0.0.0.0", port))
                return port
            except OSError:
                continue


hostile_attacks.free_port = listening_port

VICTIM = "127.0.0.1"
QUIET_RUNS = 3
MULTIPART = "bench-boundary"


def hostile(i):
    """The i-th hostile address: 127.0.0.2 and up, then 127.0.1.x."""
    i += 2
    return f"127.0.{i // 250}.{i % 250 + 2 if i >= 250 else i}"


def request(port, method, path, body=None, headers=None, source=VICTIM, timeout=30):
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout, source_address=(source, 0))
    try:
        c.request(method, path, body=body, headers=headers or {})
        r = c.getresponse()
        return r.status, dict(r.getheaders()), r.read()
    finally:
        c.close()


def form_body(fields):
    return "&".join(f"{k}={urllib.parse.quote(v, safe='')}" for k, v in fields.items())


FORM = {"Content-Type": "application/x-www-form-urlencoded"}


def data_url(kind, data):
    return f"data:image/{kind};base64," + base64.b64encode(data).decode()


def multipart(fields, file_name, content):
    parts = b"".join(f"--{MULTIPART}\r\nContent-Disposition: form-data; name=\"{k}\"\r\n\r\n{v}\r\n".encode()
                     for k, v in fields.items())
    return (parts + f"--{MULTIPART}\r\nContent-Disposition: form-data; name=\"file\"; filename=\"{file_name}\"\r\n"
            f"Content-Type: application/octet-stream\r\n\r\n".encode() + content + f"\r\n--{MULTIPART}--\r\n".encode())


UPLOAD = {"Content-Type": f"multipart/form-data; boundary={MULTIPART}"}


# The pictures of the attacks, made here so that nothing large is kept.

def many_scans_jpeg(width, height, scans):
    """A progressive grey JPEG: a DC scan, then `scans` AC scans, each one
    end-of-band run over every block."""
    s = b"\xff\xd8\xff\xdb\x00\x43\x00" + b"\x01" * 64
    s += b"\xff\xc2" + struct.pack(">HBHH", 11, 8, height, width) + b"\x01\x01\x11\x00"
    dht = b"".join(bytes([table, 1]) + b"\0" * 15 + bytes([symbol]) for table, symbol in ((0x00, 0x00), (0x10, 0xe0)))
    s += b"\xff\xc4" + struct.pack(">H", 2 + len(dht)) + dht
    s += b"\xff\xda\x00\x08\x01\x01\x00\x00\x00\x00" + b"\0" * 16
    blocks = ((width + 7) // 8) * ((height + 7) // 8)
    bits = []
    for _ in range(0, blocks, (1 << 15) - 1):
        bits += [0] + [1] * 14
    bits += [1] * (-len(bits) % 8)
    data = bytes(int("".join(map(str, bits[i:i + 8])), 2) for i in range(0, len(bits), 8)).replace(b"\xff", b"\xff\0")
    s += (b"\xff\xda\x00\x08\x01\x01\x00\x01\x3f\x00" + data) * scans
    return s + b"\xff\xd9"


def flat_lossless_webp(width, height):
    """A lossless WebP of one colour: every prefix code has a single symbol."""
    bits = []
    put = lambda value, n: bits.extend((value >> i) & 1 for i in range(n))
    put(0x2f, 8), put(width - 1, 14), put(height - 1, 14), put(0, 1), put(0, 3), put(0, 3)
    for _ in range(3):
        put(1, 1), put(0, 1), put(0, 1), put(0, 1)
    put(1, 1), put(0, 1), put(1, 1), put(255, 8)
    put(1, 1), put(0, 1), put(0, 1), put(0, 1)
    bits += [0] * (-len(bits) % 8)
    data = bytes(sum(bits[i + j] << j for j in range(8)) for i in range(0, len(bits), 8))
    chunk = b"VP8L" + struct.pack("<I", len(data)) + data + (b"\0" if len(data) % 2 else b"")
    return b"RIFF" + struct.pack("<I", 4 + len(chunk)) + b"WEBP" + chunk


def deflate_tiff(width, height, rows_per_strip=64):
    """A white RGB TIFF whose strips are deflate streams: a few hundred
    kilobytes for 60 million pixels."""
    strip = zlib.compress(b"\xff" * (width * 3 * rows_per_strip), 9)
    strips = (height + rows_per_strip - 1) // rows_per_strip
    last = zlib.compress(b"\xff" * (width * 3 * (height - (strips - 1) * rows_per_strip)), 9)
    entries = 12
    ifd_size = 2 + entries * 12 + 4
    bits_at = 8 + ifd_size
    offsets_at = bits_at + 6
    counts_at = offsets_at + 4 * strips
    data_at = counts_at + 4 * strips
    offsets, counts, at = [], [], data_at
    for i in range(strips):
        n = len(last if i == strips - 1 else strip)
        offsets.append(at)
        counts.append(n)
        at += n
    entry = lambda tag, kind, count, value: struct.pack("<HHII", tag, kind, count, value)
    ifd = struct.pack("<H", entries) + b"".join([
        entry(256, 4, 1, width), entry(257, 4, 1, height), entry(258, 3, 3, bits_at), entry(259, 3, 1, 8),
        entry(262, 3, 1, 2), entry(273, 4, strips, offsets_at), entry(277, 3, 1, 3), entry(278, 4, 1, rows_per_strip),
        entry(279, 4, strips, counts_at), entry(282, 5, 1, bits_at), entry(283, 5, 1, bits_at), entry(284, 3, 1, 1),
    ]) + b"\0\0\0\0"
    head = b"II*\0" + struct.pack("<I", 8) + ifd + struct.pack("<HHH", 8, 8, 8)
    head += b"".join(struct.pack("<I", v) for v in offsets) + b"".join(struct.pack("<I", v) for v in counts)
    return head + strip * (strips - 1) + last


def png_with_private_chunk(size):
    """A 16 x 16 PNG carrying `size` bytes in a private ancillary chunk."""
    small = png(16, 16)
    body = b"prVt" + b"\0" * size
    chunk = struct.pack(">I", size) + body + struct.pack(">I", zlib.crc32(body))
    return small[:33] + chunk + small[33:]


class Attack:
    """Runs `work(stop)` on `threads` threads until stopped."""

    def __init__(self, svc, seconds):
        self.svc, self.seconds = svc, seconds
        self.stop = threading.Event()
        self.notes = []
        self.threads = []

    def spawn(self, work, *args):
        t = threading.Thread(target=self.guard, args=(work,) + args, daemon=True)
        t.start()
        self.threads.append(t)

    def guard(self, work, *args):
        while not self.stop.is_set():
            try:
                work(*args)
            except OSError:
                time.sleep(0.05)

    def end(self):
        self.stop.set()
        for t in self.threads:
            t.join(timeout=40)


def post_print(port, url, source, width="70", height="150", timeout=60):
    return request(port, "POST", "/photo/print", form_body({"width": width, "height": height, "image": url}), FORM,
                   source, timeout)


def drain_cutter(svc, stop):
    while not stop.is_set():
        if select.select([svc.socat.stdout], [], [], 0.1)[0]:
            os.read(svc.socat.stdout.fileno(), 1 << 20)


def slow_sockets(a, addresses, per_address, first, every, then=b"x"):
    """Connections that send `first`, then one byte of `then` every `every`
    seconds; a connection the service closes is opened again."""
    socks = {}

    def connect(source):
        s = socket.socket()
        s.setblocking(True)
        s.settimeout(5)
        s.bind((source, 0))
        s.connect(("127.0.0.1", a.svc.port))
        s.sendall(first)
        s.setblocking(False)
        return s

    def run():
        for i in range(addresses * per_address):
            if a.stop.is_set():
                break
            try:
                socks[connect(hostile(i % addresses))] = (hostile(i % addresses), time.monotonic())
            except OSError:
                time.sleep(0.1)
        while not a.stop.is_set():
            now = time.monotonic()
            for s, (source, last) in list(socks.items()):
                try:
                    s.recv(4096)
                    raise OSError("answered or closed")  # either way the service let go of it
                except BlockingIOError:
                    pass
                except OSError:
                    s.close()
                    del socks[s]
                    a.cut = getattr(a, "cut", 0) + 1
                    try:
                        socks[connect(source)] = (source, now)
                    except OSError:
                        pass
                    continue
                if now - last >= every:
                    try:
                        s.send(then)
                    except OSError:
                        pass
                    socks[s] = (source, now)
            time.sleep(0.2)
        for s in socks:
            s.close()
        a.notes.append(f"{getattr(a, 'cut', 0)} cut by the service")

    t = threading.Thread(target=run, daemon=True)
    t.start()
    a.threads.append(t)


def keepalive_sockets(a, count, every):
    def run():
        conns = []
        for i in range(count):
            c = http.client.HTTPConnection("127.0.0.1", a.svc.port, timeout=30, source_address=(hostile(i % 8), 0))
            conns.append(c)
        while not a.stop.is_set():
            t = time.monotonic()
            for c in conns:
                if a.stop.is_set():
                    break
                try:
                    c.request("GET", "/progress")
                    c.getresponse().read()
                except (OSError, http.client.HTTPException):
                    c.close()
            a.stop.wait(max(0, every - (time.monotonic() - t)))
        for c in conns:
            c.close()

    t = threading.Thread(target=run, daemon=True)
    t.start()
    a.threads.append(t)


def bomb_prints(a, kind, data, workers=4):
    url = data_url(kind, data)
    statuses = {}

    def work(i):
        status = post_print(a.svc.port, url, hostile(i))[0]
        statuses[status] = statuses.get(status, 0) + 1

    for i in range(workers):
        a.spawn(work, i)
    a.notes.append(lambda: "bombs: " + ", ".join(f"{n} x {s}" for s, n in sorted(statuses.items())))


def attack_cancel(a):
    svc = a.svc
    content = b"".join(b"PD%d,%d;" % (i, i) for i in range(400000))
    status, headers, _ = request(svc.port, "POST", "/plt/upload", multipart({"com": svc.cutter}, "shop-cut.plt", content),
                                 UPLOAD)
    a.spawn(drain_cutter, svc, a.stop)
    cut = [0]

    def work():
        sends = json.loads(request(svc.port, "GET", "/plt/sends", source=hostile(0))[2])["sends"]
        for send in sends:
            if request(svc.port, "POST", "/plt/cancel", form_body({"com": send["com"]}), FORM, hostile(0))[0] == 200:
                cut[0] += 1
        time.sleep(0.2)

    a.spawn(work)
    a.notes.append(lambda: f"shop's send {'started' if status == 200 else status}; cancels granted {cut[0]}")


def attack_body_trickle(a):
    head = (b"POST /photo/print HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
            b"Content-Length: %d\r\n\r\nimage=" % (64 << 20))
    slow_sockets(a, 8, 1, head, 8)


def attack_slow_conns(a):
    slow_sockets(a, 8, 64, b"G", 8, b"E")


def attack_idle_keepalive(a):
    keepalive_sockets(a, 512, 4)


def attack_jpeg_scans(a):
    bomb_prints(a, "jpeg", many_scans_jpeg(4000, 4000, 3000))


def attack_webp_ratio(a):
    bomb_prints(a, "webp", flat_lossless_webp(7744, 7744))


def attack_tiff_bomb(a):
    bomb_prints(a, "tiff", deflate_tiff(7745, 7745))


def attack_log_flood(a):
    def work():
        c = http.client.HTTPConnection("127.0.0.1", a.svc.port, timeout=10, source_address=(hostile(0), 0))
        try:
            while not a.stop.is_set():
                c.request("GET", "/photo/phone")
                c.getresponse().read()
        finally:
            c.close()

    for _ in range(16):
        a.spawn(work)

    def note():
        logs = os.path.join(a.svc.folder, "db", "logs")
        size = sum(os.path.getsize(os.path.join(logs, f)) for f in os.listdir(logs)) if os.path.isdir(logs) else 0
        return f"db/logs {size / 1e6:.0f} MB"

    a.notes.append(note)


def attack_store_filling(a):
    url = data_url("png", png_with_private_chunk(40 << 20))
    statuses = {}

    def work(i):
        status = post_print(a.svc.port, url, hostile(i), timeout=120)[0]
        statuses[status] = statuses.get(status, 0) + 1

    for i in range(2):
        a.spawn(work, 0)

    def note():
        size = os.path.getsize(os.path.join(a.svc.folder, "db", "printer.db"))
        return f"database {size / 1e6:.0f} MB; " + ", ".join(f"{n} x {s}" for s, n in sorted(statuses.items()))

    a.notes.append(note)


def attack_plt_resend(a):
    svc = a.svc
    line = b"PD1234,5678;PU0,0;\r\n"
    with open(os.path.join(svc.folder, "plt", "shop.plt"), "wb") as f:
        f.write(line * ((64 << 20) // len(line)))
    a.spawn(drain_cutter, svc, a.stop)

    def resend():
        request(svc.port, "POST", "/plt/resend", form_body({"name": "shop.plt", "com": svc.cutter}), FORM, hostile(0))
        time.sleep(0.5)

    big = multipart({"com": svc.cutter}, "big.plt", b"P" * (17 << 20))

    def upload():
        try:
            request(svc.port, "POST", "/plt/upload", big, UPLOAD, hostile(1))
        except (OSError, http.client.HTTPException):
            time.sleep(0.5)

    a.spawn(resend)
    a.spawn(upload)


def attack_login_guess(a):
    guesses = [0]

    def work(source):
        request(a.svc.port, "POST", "/login", form_body({"name": "admin", "password": "guess"}), FORM, source)
        guesses[0] += 1

    for i in range(60):
        for _ in range(4):
            a.spawn(work, hostile(i))
    a.notes.append(lambda: f"{guesses[0]} guesses answered")


def attack_plt_filling(a):
    svc = a.svc
    shop_file = os.path.join(svc.folder, "plt", "shop.plt")
    with open(shop_file, "wb") as f:
        f.write(b"PU0,0;PD100,100;")
    a.spawn(drain_cutter, svc, a.stop)
    content = b"PD1,1;" * ((1 << 20) // 6)
    n = [0]

    def work():
        n[0] += 1
        name = "shop.plt" if n[0] % 10 == 0 else f"fill-{n[0]}.plt"
        status, headers, _ = request(svc.port, "POST", "/plt/upload", multipart({"com": svc.cutter}, name, content),
                                     UPLOAD, hostile(0))
        token = headers.get("X-Send-Token")
        if token:
            request(svc.port, "POST", "/plt/cancel", form_body({"com": svc.cutter, "token": token}), FORM, hostile(0))
            for _ in range(100):
                if not json.loads(request(svc.port, "GET", "/plt/sends", source=hostile(0))[2])["sends"]:
                    break
                time.sleep(0.02)
        elif status != 200:
            time.sleep(0.2)

    a.spawn(work)

    def note():
        with open(shop_file, "rb") as f:
            kept = f.read() == b"PU0,0;PD100,100;"
        total = sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(os.path.join(svc.folder, "plt"))
                    for f in fs)
        return f"{n[0]} uploads; shop's file {'kept' if kept else 'REPLACED'}; plt/ {total / 1e6:.0f} MB"

    a.notes.append(note)


ATTACKS = {
    "cancel": attack_cancel,
    "body-trickle": attack_body_trickle,
    "slow-conns": attack_slow_conns,
    "idle-keepalive": attack_idle_keepalive,
    "jpeg-scans": attack_jpeg_scans,
    "webp-ratio": attack_webp_ratio,
    "tiff-bomb": attack_tiff_bomb,
    "log-flood": attack_log_flood,
    "store-filling": attack_store_filling,
    "plt-resend": attack_plt_resend,
    "login-guess": attack_login_guess,
    "plt-filling": attack_plt_filling,
}


class Victim:
    """Another phone and the owner, timed."""

    def __init__(self, port):
        self.port = port
        self.failures = {}  # what the failed requests were answered
        url = data_url("png", png(600, 1000))
        self.print_body = form_body({"width": "70", "height": "150", "image": url})
        self.login_body = form_body({"name": "admin", "password": PASSWORD})

    def page(self):
        return request(self.port, "GET", "/photo/phone")[0], 200

    def print(self):
        status, _, body = request(self.port, "POST", "/photo/print", self.print_body, FORM, timeout=60)
        return status if status != 200 or b"success" in body else "no success", 200

    def login(self):
        return request(self.port, "POST", "/login", self.login_body, FORM)[0], 302

    def timed(self, what):
        t = time.monotonic()
        try:
            got, wanted = getattr(self, what)()
        except (OSError, http.client.HTTPException) as e:
            got, wanted = type(e).__name__, 0
        if got != wanted:
            key = f"{what} {got}"
            self.failures[key] = self.failures.get(key, 0) + 1
        return got == wanted, time.monotonic() - t


KINDS = ("page", "print", "login")


def run_attack(build, name, seconds):
    svc = Service(build)
    try:
        victim = Victim(svc.port)
        quiet = {}
        for kind in KINDS:
            times = sorted(victim.timed(kind)[1] for _ in range(QUIET_RUNS))
            quiet[kind] = times[len(times) // 2]
        victim.failures.clear()
        a = Attack(svc, seconds)
        ATTACKS[name](a)
        runs = {kind: [] for kind in KINDS}
        end = time.monotonic() + seconds
        time.sleep(min(3, seconds / 4))  # the attack under way first
        while time.monotonic() < end:
            for kind in KINDS:
                runs[kind].append(victim.timed(kind))
            time.sleep(1)
        a.end()
        notes = [n() if callable(n) else n for n in a.notes]
        if victim.failures:
            notes.append("failed: " + ", ".join(f"{n} x {k}" for k, n in sorted(victim.failures.items())))
        row = {"attack": name}
        for kind in KINDS:
            ok = sum(o for o, _ in runs[kind])
            worst = max((t for _, t in runs[kind]), default=0)
            if kind == "login":
                row[kind] = f"{ok}/{len(runs[kind])}, worst {worst:.2f} s"
            else:
                row[kind] = f"{ok}/{len(runs[kind])}, +{max(worst - quiet[kind], 0):.2f} s"
        row["memory"] = f"{svc.peak_mb():.0f} MB"
        row["notes"] = "; ".join(notes)
        return row
    finally:
        svc.stop()


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("builds", nargs="+")
    p.add_argument("--seconds", type=int, default=120)
    p.add_argument("--only", default="", help="attacks to run, comma-separated (default all)")
    args = p.parse_args()
    names = [n for n in args.only.split(",") if n] or list(ATTACKS)
    unknown = [n for n in names if n not in ATTACKS]
    if unknown:
        p.error(f"no attack {', '.join(unknown)}; known: {', '.join(ATTACKS)}")
    header = ["build", "attack", "page loads ok, worst delay", "prints ok, worst delay",
              "owner log-ins ok, worst time", "peak memory", "notes"]
    rows = []
    for build in args.builds:
        for name in names:
            row = run_attack(os.path.abspath(build), name, args.seconds)
            rows.append([build, row["attack"], row["page"], row["print"], row["login"], row["memory"], row["notes"]])
            print(" | ".join(rows[-1]), file=sys.stderr, flush=True)
    widths = [max(len(r[i]) for r in rows + [header]) for i in range(len(header))]
    print(f"each attack {args.seconds} s; delays are over the quiet time of the same service")
    for r in [header, ["-" * w for w in widths]] + rows:
        print(" | ".join(c.ljust(w) for c, w in zip(r, widths)))


if __name__ == "__main__":
    sys.exit(main())
