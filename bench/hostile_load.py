#!/usr/bin/env python3
"""Hostile clients against a running service on loopback, bounded in count and time.

Opens 1,000 connections at once, 200 of which send their request headers one
byte a second; meanwhile ordinary requests are timed. Prints the connections
held, the latency percentiles of the ordinary requests and the service's
memory.

    bench/hostile_load.py PORT [PID]      (start the service first, e.g. via bench/http_wrk.sh's set-up)
"""
import asyncio
import sys
import time

HOST = "127.0.0.1"
CONNECTIONS = 1000
SLOW = 200
SECONDS = 15


async def slow_client(port, held):
    try:
        reader, writer = await asyncio.open_connection(HOST, port)
    except OSError:
        return
    held[0] += 1
    request = b"GET /photo/phone HTTP/1.1\r\nHost: x\r\n\r\n"
    try:
        for byte in request[:SECONDS]:
            writer.write(bytes([byte]))
            await writer.drain()
            await asyncio.sleep(1)
    except OSError:
        pass
    writer.close()


async def idle_client(port, held):
    try:
        reader, writer = await asyncio.open_connection(HOST, port)
    except OSError:
        return
    held[0] += 1
    await asyncio.sleep(SECONDS)
    writer.close()


async def timed_requests(port, times):
    end = time.monotonic() + SECONDS - 2
    while time.monotonic() < end:
        t = time.perf_counter()
        reader, writer = await asyncio.open_connection(HOST, port)
        writer.write(b"GET /progress HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
        await writer.drain()
        await reader.read()
        writer.close()
        times.append((time.perf_counter() - t) * 1000)
        await asyncio.sleep(0.02)


def rss_mb(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) / 1024
    except OSError:
        return None


async def main(port, pid):
    held = [0]
    times = []
    tasks = [slow_client(port, held) for _ in range(SLOW)]
    tasks += [idle_client(port, held) for _ in range(CONNECTIONS - SLOW)]
    tasks.append(timed_requests(port, times))
    await asyncio.gather(*tasks)
    times.sort()
    pct = lambda p: times[min(len(times) - 1, int(len(times) * p))]
    print(f"connections held: {held[0]} of {CONNECTIONS} ({SLOW} slow)")
    print(f"ordinary requests: {len(times)}, median {pct(0.5):.1f} ms, p99 {pct(0.99):.1f} ms, worst {times[-1]:.1f} ms")
    if pid:
        print(f"service peak memory: {rss_mb(pid):.0f} MB")


if __name__ == "__main__":
    asyncio.run(main(int(sys.argv[1]), int(sys.argv[2]) if len(sys.argv) > 2 else None))
