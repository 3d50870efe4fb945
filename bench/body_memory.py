#!/usr/bin/env python3
"""Memory of the service while many large request bodies arrive at once, on loopback.

Sends SENDERS bodies of MB megabytes at the same time, first to /login (a small
form) and then to /photo/print (a picture route; the width is no number, so
nothing is printed or stored), and prints each answer's status and the
service's resident memory: at the start, the highest seen while sampling, and
at the end.

    bench/body_memory.py PORT PID [SENDERS] [MB]      (start the service first, e.g. as bench/http_wrk.sh does)
"""
import socket
import sys
import threading
import time
from collections import Counter

HOST = "127.0.0.1"
PIECE = b"A" * (1 << 20)


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def send(port, path, total, statuses):
    prefix = b"width=x&height=1&image="
    head = (f"POST {path} HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
            f"Content-Type: application/x-www-form-urlencoded\r\nContent-Length: {total}\r\n\r\n").encode()
    status = "no answer"
    try:
        s = socket.create_connection((HOST, port))
        s.settimeout(60)
        s.sendall(head + prefix)
        left = total - len(prefix)

        def body():
            nonlocal left
            try:
                while left > 0:
                    n = min(left, len(PIECE))
                    s.sendall(PIECE[:n])
                    left -= n
            except OSError:
                pass

        sender = threading.Thread(target=body)
        sender.start()
        answer = b""
        while b"\r\n" not in answer:
            chunk = s.recv(4096)
            if not chunk:
                break
            answer += chunk
        if answer:
            status = answer.split(b"\r\n")[0].decode(errors="replace")
        try:
            s.shutdown(socket.SHUT_RDWR)  # ends a sender the service no longer reads
        except OSError:
            pass
        sender.join()
        s.close()
    except OSError as e:
        status = f"error {e.errno}"
    statuses.append(status)


def run(port, pid, path, senders, mb):
    statuses = []
    start = rss_kib(pid)
    peak = [start]
    done = threading.Event()

    def sample():
        while not done.is_set():
            peak[0] = max(peak[0], rss_kib(pid))
            time.sleep(0.005)

    sampler = threading.Thread(target=sample)
    sampler.start()
    t = time.perf_counter()
    threads = [threading.Thread(target=send, args=(port, path, mb * 1000 * 1000, statuses)) for _ in range(senders)]
    for th in threads:
        th.start()
    for th in threads:
        th.join()
    seconds = time.perf_counter() - t
    done.set()
    sampler.join()
    print(f"{path}: {senders} x {mb} MB in {seconds:.1f} s; answers {dict(Counter(statuses))}")
    print(f"  RSS start {start // 1024} MiB, peak {peak[0] // 1024} MiB, end {rss_kib(pid) // 1024} MiB")


def main():
    port, pid = int(sys.argv[1]), int(sys.argv[2])
    senders = int(sys.argv[3]) if len(sys.argv) > 3 else 20
    mb = int(sys.argv[4]) if len(sys.argv) > 4 else 60
    for path in ("/login", "/photo/print"):
        run(port, pid, path, senders, mb)


if __name__ == "__main__":
    main()
