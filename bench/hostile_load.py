#!/usr/bin/env python3
"""Hostile clients against a running service on loopback, bounded in count and time.

Hostile addresses (127.0.0.2 on, --addresses of them) open CONNECTIONS
connections at once (default 5,000), spread evenly. A share of them (--slow)
send a request's header lines one every few seconds and never end them; a
share (--kept) make a request every KEPT_EVERY seconds on a kept-alive
connection; the rest connect and stay idle. Meanwhile ordinary
requests from another address (127.0.0.1) are timed. Prints what became of the
hostile connections (answered 503 at once, cut off by the service, still open
past 30 s), the latency percentiles of the ordinary requests and the
service's peak memory (VmHWM).

    bench/hostile_load.py PORT [PID] [--connections 5000] [--slow 1000] [--kept 0] [--addresses 1] [--seconds 40]

The slow connections from many addresses, each within its share:

    bench/hostile_load.py PORT PID --addresses 8 --connections 512 --slow 512
    bench/hostile_load.py PORT PID --addresses 8 --connections 512 --slow 0 --kept 512

Start the service first (e.g. tools/start_demo.sh build/release FOLDER PORT).
Mind the test's own descriptors: ulimit -n must exceed CONNECTIONS.
"""
import argparse
import asyncio
import time

HOST = "127.0.0.1"
HOSTILE = "127.0.0.2"
LINE_EVERY = 3  # seconds between trickled header lines
KEPT_EVERY = 4  # seconds between the requests of a kept-alive connection
OPEN_PAST = 30  # seconds: connections still open after this count as held


async def hostile_client(port, source, slow, kept, seconds, fate):
    try:
        reader, writer = await asyncio.open_connection(HOST, port, local_addr=(source, 0))
    except OSError:
        fate["no connection"] += 1
        return
    begun = time.monotonic()
    end = begun + seconds
    outcome = "held to the end"
    try:
        if slow:
            writer.write(b"GET /photo/phone HTTP/1.1\r\n")
        n = 0
        while kept and time.monotonic() < end:
            writer.write(b"GET /progress HTTP/1.1\r\nHost: x\r\n\r\n")
            await writer.drain()
            got = await asyncio.wait_for(reader.readuntil(b"\r\n\r\n"), timeout=30)
            if not got.startswith(b"HTTP/1.1 200"):
                outcome, end = "kept: answered " + got[9:12].decode(), 0
                break
            length = [l for l in got.split(b"\r\n") if l.lower().startswith(b"content-length:")]
            await reader.readexactly(int(length[0].split(b":")[1]) if length else 0)
            await asyncio.sleep(KEPT_EVERY)
        while time.monotonic() < end:
            try:
                got = await asyncio.wait_for(reader.read(256), timeout=LINE_EVERY)
            except asyncio.TimeoutError:
                if slow:
                    writer.write(b"X-Line-%d: x\r\n" % n)
                    n += 1
                    await writer.drain()
                continue
            if got.startswith(b"HTTP/1.1 503"):
                outcome = "answered 503 at once" if time.monotonic() - begun < 2 else "answered 503 later"
            elif got.startswith(b"HTTP/1.1 400"):
                outcome = "cut off with 400"
            else:
                outcome = "closed by the service"
            break
    except (OSError, asyncio.IncompleteReadError, asyncio.TimeoutError):
        outcome = "reset by the service"
    if time.monotonic() - begun > OPEN_PAST:
        fate["open past 30 s"] += 1
    fate[outcome] = fate.get(outcome, 0) + 1
    writer.close()


async def timed_requests(port, seconds, times, failures):
    await asyncio.sleep(1)  # once the hostile connections are in
    end = time.monotonic() + seconds - 2
    while time.monotonic() < end:
        t = time.perf_counter()
        try:
            reader, writer = await asyncio.open_connection(HOST, port, local_addr=(HOST, 0))
            writer.write(b"GET /progress HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
            await writer.drain()
            answer = await reader.read()
            writer.close()
            if not answer.startswith(b"HTTP/1.1 200"):
                failures.append(answer[:40])
        except OSError as e:
            failures.append(str(e))
        times.append((time.perf_counter() - t) * 1000)
        await asyncio.sleep(0.02)


def memory_mb(pid, field):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1]) / 1024
    except OSError:
        return None


async def sample_threads(pid, seconds, peak):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            with open(f"/proc/{pid}/status") as f:
                for line in f:
                    if line.startswith("Threads:"):
                        peak[0] = max(peak[0], int(line.split()[1]))
        except OSError:
            return
        await asyncio.sleep(0.5)


async def main(args):
    fate = {"no connection": 0, "open past 30 s": 0}
    times, failures, threads = [], [], [0]
    sources = [f"127.0.0.{2 + i % args.addresses}" for i in range(args.connections)]
    tasks = [hostile_client(args.port, sources[i], i < args.slow, args.slow <= i < args.slow + args.kept, args.seconds, fate)
             for i in range(args.connections)]
    tasks.append(timed_requests(args.port, args.seconds, times, failures))
    if args.pid:
        tasks.append(sample_threads(args.pid, args.seconds, threads))
    await asyncio.gather(*tasks)
    times.sort()
    pct = lambda p: times[min(len(times) - 1, int(len(times) * p))]
    hostile = HOSTILE if args.addresses == 1 else f"{args.addresses} addresses from {HOSTILE}"
    print(f"hostile connections from {hostile}: {args.connections} ({args.slow} trickling a header line every {LINE_EVERY} s, "
          f"{args.kept} kept alive with a request every {KEPT_EVERY} s), {args.seconds} s")
    for outcome, n in sorted(fate.items()):
        print(f"  {outcome}: {n}")
    print(f"ordinary requests from {HOST}: {len(times)}, failed {len(failures)}, "
          f"median {pct(0.5):.1f} ms, p99 {pct(0.99):.1f} ms, worst {times[-1]:.1f} ms")
    if args.pid:
        print(f"service peak memory (VmHWM): {memory_mb(args.pid, 'VmHWM'):.0f} MB, "
              f"now {memory_mb(args.pid, 'VmRSS'):.0f} MB; peak threads {threads[0]}")


if __name__ == "__main__":
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("port", type=int)
    p.add_argument("pid", type=int, nargs="?")
    p.add_argument("--connections", type=int, default=5000)
    p.add_argument("--slow", type=int, default=1000)
    p.add_argument("--kept", type=int, default=0)
    p.add_argument("--addresses", type=int, default=1)
    p.add_argument("--seconds", type=int, default=40)
    asyncio.run(main(p.parse_args()))
