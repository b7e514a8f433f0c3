#!/usr/bin/env python3
"""How much faster N threads sum N large buffers than one thread sums them
in turn, for rawbytes.fold, rawbytes.crc32 and, as the anchor, zlib.crc32.
A benchmark, not a test: it prints figures for this machine.

    python3 python/bench/threads.py [--threads 4] [--mib 64] [--rounds 1] [--repeat 7]

Each thread sums its buffer --rounds times; small buffers with many rounds
stay in the caches and show the threads' scaling apart from the memory's.
"""
import argparse
import os
import threading
import time
import zlib

import rawbytes


def best_time(function, buffers, threads, repeat, rounds):
    def run(buffer):
        for _ in range(rounds):
            function(buffer)

    best = float("inf")
    for _ in range(repeat):
        if threads == 1:
            start = time.perf_counter()
            for buffer in buffers:
                run(buffer)
        else:
            workers = [threading.Thread(target=run, args=(b,)) for b in buffers]
            start = time.perf_counter()
            for worker in workers:
                worker.start()
            for worker in workers:
                worker.join()
        best = min(best, time.perf_counter() - start)
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--threads", type=int, default=4)
    parser.add_argument("--mib", type=int, default=64, help="MiB in each buffer")
    parser.add_argument("--rounds", type=int, default=1, help="sums of each buffer per thread")
    parser.add_argument("--repeat", type=int, default=7)
    args = parser.parse_args()
    buffers = [os.urandom(args.mib << 20) for _ in range(args.threads)]
    total = args.threads * (args.mib << 20) * args.rounds
    print(f"kernel {rawbytes.kernel()}, {args.threads} buffers of {args.mib} MiB, "
          f"{args.rounds} rounds, {os.cpu_count()} CPUs, best of {args.repeat}")
    for name, function in [("rawbytes.fold", rawbytes.fold), ("rawbytes.crc32", rawbytes.crc32),
                           ("zlib.crc32", zlib.crc32)]:
        one = best_time(function, buffers, 1, args.repeat, args.rounds)
        many = best_time(function, buffers, args.threads, args.repeat, args.rounds)
        print(f"{name:15s} 1 thread {total / one / 1e9:6.2f} GB/s, {args.threads} threads "
              f"{total / many / 1e9:6.2f} GB/s: {one / many:.2f}x")


if __name__ == "__main__":
    main()
