#!/usr/bin/env python3
"""Hostile clients against a running service on loopback, bounded in count and time.

One hostile address (127.0.0.2) opens CONNECTIONS connections at once (default
5,000). A share of them (--slow) send a request's header lines one every few
seconds and never end them; the rest connect and stay idle. Meanwhile ordinary
requests from another address (127.0.0.1) are timed. Prints what became of the
hostile connections (answered 503 at once, cut off by the service, still open
past 30 s), the latency percentiles of the ordinary requests and the
service's peak memory (VmHWM).

    bench/hostile_load.py PORT [PID] [--connections 5000] [--slow 1000] [--seconds 40]

Start the service first (e.g. tools/start_demo.sh build/release FOLDER PORT).
Mind the test's own descriptors: ulimit -n must exceed CONNECTIONS.
"""
import argparse
import asyncio
import time

HOST = "127.0.0.1"
HOSTILE = "127.0.0.2"
LINE_EVERY = 3  # seconds between trickled header lines
OPEN_PAST = 30  # seconds: connections still open after this count as held


async def hostile_client(port, slow, seconds, fate):
    try:
        reader, writer = await asyncio.open_connection(HOST, port, local_addr=(HOSTILE, 0))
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
    except OSError:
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
    tasks = [hostile_client(args.port, i < args.slow, args.seconds, fate) for i in range(args.connections)]
    tasks.append(timed_requests(args.port, args.seconds, times, failures))
    if args.pid:
        tasks.append(sample_threads(args.pid, args.seconds, threads))
    await asyncio.gather(*tasks)
    times.sort()
    pct = lambda p: times[min(len(times) - 1, int(len(times) * p))]
    print(f"hostile connections from {HOSTILE}: {args.connections} ({args.slow} trickling a header line every {LINE_EVERY} s), {args.seconds} s")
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
    p.add_argument("--seconds", type=int, default=40)
    asyncio.run(main(p.parse_args()))
