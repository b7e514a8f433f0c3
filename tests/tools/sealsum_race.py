#!/usr/bin/env python3
"""Changes a file at random moments while sealsum reads it and counts wrong
verdicts: sums and OKs for a file that did not hold still.

    tests/tools/sealsum_race.py SEALSUM [--runs 100] [--mib 128] [--seed 1]

Each run rewrites the file to its first state, starts sealsum (plain, or
--check against a list of that state's sum) at -j 1 to 16 in turn, waits a
random moment within the time such a run takes, then shrinks, grows or
rewrites the file by one word or one page. Right after the change it looks
in /proc whether sealsum still has the file open: if so, the change came
before sealsum's last look at the file, and the run must end without a sum
or an OK.

A wrong sum is a printed sum for a file changed while open, or a sum that is
neither the first state's nor the second's. A wrong OK is an OK for a file
changed while open. In --check runs the file's last page is zeros, so that
a read past a new end (which shows zeros) cannot tell the file had shrunk.
"""
import argparse
import os
import random
import subprocess
import sys
import tempfile
import time
import zlib

PAGE = os.sysconf("SC_PAGE_SIZE")
CHANGES = [(how, by) for how in ("shrink", "grow", "rewrite") for by in ("word", "page")]


def word_order_sum(data):
    """The finished word-order CRC-32: the standard CRC-32 of the bytes with
    each word's four reversed."""
    words = bytearray(data)
    words[0::4], words[1::4], words[2::4], words[3::4] = (
        data[3::4], data[2::4], data[1::4], data[0::4])
    return zlib.crc32(bytes(words))


def sum_line(value, name):
    hexed = f"{value:08x}"
    return f"{hexed}  {' '.join(hexed[i:i + 2] for i in range(0, 8, 2))}  {name}\n"


def changed_state(data, how, by, rng):
    amount = 4 if by == "word" else PAGE
    if how == "shrink":
        return data[:-amount], None
    if how == "grow":
        return data + b"\x5a" * amount, None
    offset = rng.randrange(len(data) // amount) * amount
    return data[:offset] + bytes(b ^ 0xFF for b in data[offset:offset + amount]) + \
        data[offset + amount:], offset


def apply_change(path, how, by, offset, after):
    amount = 4 if by == "word" else PAGE
    fd = os.open(path, os.O_RDWR)
    try:
        if how == "shrink":
            os.ftruncate(fd, len(after))
        elif how == "grow":
            os.pwrite(fd, after[-amount:], len(after) - amount)
        else:
            os.pwrite(fd, after[offset:offset + amount], offset)
    finally:
        os.close(fd)


def holds_open(pid, path):
    try:
        for fd in os.listdir(f"/proc/{pid}/fd"):
            try:
                if os.readlink(f"/proc/{pid}/fd/{fd}") == path:
                    return True
            except OSError:
                pass
    except OSError:
        pass
    return False


def reset(path, data):
    with open(path, "wb") as f:
        f.write(data)
    # An hour back, so that the change gives the file a new time even where
    # file times are coarse.
    past = time.time() - 3600
    os.utime(path, (past, past))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("sealsum")
    parser.add_argument("--runs", type=int, default=100)
    parser.add_argument("--mib", type=int, default=128)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    work = tempfile.mkdtemp(prefix="sealsum_race.")
    path = os.path.join(work, "moving.bin")
    listing = os.path.join(work, "sums")
    noisy = rng.randbytes(args.mib << 20)
    zero_tail = noisy[:-PAGE] + bytes(PAGE)
    first_sums = {id(noisy): word_order_sum(noisy), id(zero_tail): word_order_sum(zero_tail)}

    # How long an undisturbed run takes at each -j, for the random moment.
    reset(path, noisy)
    duration = {}
    for jobs in range(1, 17):
        start = time.perf_counter()
        subprocess.run([args.sealsum, "-j", str(jobs), path], stdout=subprocess.DEVNULL,
                       check=True)
        duration[jobs] = time.perf_counter() - start

    counts = {"wrong sums": 0, "wrong OKs": 0, "changed while open": 0,
              "refused (error or FAILED)": 0, "sums": 0, "OKs": 0}
    for run in range(args.runs):
        jobs = run % 16 + 1
        check = run % 2 == 1
        how, by = CHANGES[rng.randrange(len(CHANGES))]
        before = zero_tail if check else noisy
        after, offset = changed_state(before, how, by, rng)
        reset(path, before)
        command = [args.sealsum, "-j", str(jobs)]
        if check:
            with open(listing, "w") as f:
                f.write(sum_line(first_sums[id(before)], path))
            command += ["--check", listing]
        else:
            command.append(path)
        delay = rng.uniform(0, duration[jobs])
        child = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        time.sleep(delay)
        apply_change(path, how, by, offset, after)
        during = holds_open(child.pid, path)
        out, _ = child.communicate()
        out = out.decode(errors="replace")
        counts["changed while open"] += during
        what = f"run {run}: -j {jobs} {'--check' if check else 'plain'} {how} by a {by}"
        if check:
            ok = out == f"{path}: OK\n"
            counts["OKs" if ok else "refused (error or FAILED)"] += 1
            if ok and during:
                counts["wrong OKs"] += 1
                print(f"{what}: OK for a file changed while open", file=sys.stderr)
        elif out:
            counts["sums"] += 1
            value = int(out[:8], 16)
            if during or value not in (first_sums[id(before)], word_order_sum(after)):
                counts["wrong sums"] += 1
                print(f"{what}: sum {out[:8]} for a file changed while open" if during else
                      f"{what}: sum {out[:8]} is neither state's", file=sys.stderr)
        else:
            counts["refused (error or FAILED)"] += 1
    os.unlink(path)
    if os.path.exists(listing):
        os.unlink(listing)
    os.rmdir(work)
    print(f"{args.runs} runs, {args.mib} MiB, -j 1 to 16, changes at random moments:")
    for name, count in counts.items():
        print(f"  {name}: {count}")
    return 1 if counts["wrong sums"] or counts["wrong OKs"] else 0


if __name__ == "__main__":
    sys.exit(main())
