#!/usr/bin/env python3
"""Whole-process benchmark: pelcrop against cp of the same file.

Makes its own images, then runs pelcrop and cp in turn (A B A B ...) on each,
timing every process from start to exit and taking its peak memory from the
kernel's accounting (wait4). Prints medians and the median of the per-pair
ratios pelcrop/cp. Asserts nothing.

usage: bench/run.py [--tool build/bench/pelcrop] [--runs 40] [--batch-runs 7]
"""
import argparse
import os
import shutil
import statistics
import tempfile
import time

W, H = 9999, 9999
BPR = (W + 7) // 8


def header(w, h):
    return b"%4dx%4d Bit Image Data     \r\n\x1a" % (w, h)


def make_images(d):
    rows = bytearray(BPR * H)
    cases = {}
    cases["9999x9999, every row blank"] = bytes(rows)
    band = bytearray(rows)
    for r in range(4000, 6000):
        band[r * BPR + r % BPR] = 0x55
    cases["9999x9999, content in a middle band"] = bytes(band)
    ends = bytearray(rows)
    ends[5] = 0x01
    ends[-7] = 0x80
    cases["9999x9999, content on first and last row"] = bytes(ends)
    small = bytearray(80 * 400)
    for r in range(100, 300):
        small[r * 80 + r % 80] = 0xF0
    paths = {}
    for i, (name, data) in enumerate(cases.items()):
        paths[name] = os.path.join(d, "big%d.bid" % i)
        with open(paths[name], "wb") as f:
            f.write(header(W, H) + data)
    paths["640x400"] = os.path.join(d, "small.bid")
    with open(paths["640x400"], "wb") as f:
        f.write(header(640, 400) + bytes(small))
    return paths


def peak_kib(argv, runs=5):
    """Peak resident memory of argv in KiB, by GNU time, the largest of runs.

    Taken apart from the timing: a child's peak as wait4 reports it also
    counts the memory of this interpreter that it started as."""
    with tempfile.NamedTemporaryFile("r") as report:
        peaks = []
        for _ in range(runs):
            timed(["/usr/bin/time", "-f", "%M", "-o", report.name] + argv)
            report.seek(0)
            peaks.append(int(report.read().split()[-1]))
        return max(peaks)


def timed(argv):
    """Runs argv with no output; returns wall seconds."""
    # posix_spawn, not fork: a forked copy of this interpreter would count
    # towards the child's peak memory.
    quiet = [(os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0),
             (os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0)]
    start = time.perf_counter_ns()
    pid = os.posix_spawnp(argv[0], argv, os.environ, file_actions=quiet)
    _, status = os.waitpid(pid, 0)
    wall = (time.perf_counter_ns() - start) / 1e9
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit("failed: %s" % " ".join(argv))
    return wall


def remove(path):
    if os.path.isdir(path):
        shutil.rmtree(path)
        os.mkdir(path)
    elif os.path.exists(path):
        os.remove(path)


def pair(a, b, a_out, b_out, runs, warmup=3):
    """Interleaves a and b; each output is removed before each run."""
    walls = {"a": [], "b": []}
    for i in range(warmup + runs):
        for key, argv, out in (("a", a, a_out), ("b", b, b_out)):
            remove(out)
            wall = timed(argv)
            if i >= warmup:
                walls[key].append(wall)
    ratios = [x / y for x, y in zip(walls["a"], walls["b"])]
    return (statistics.median(walls["a"]), statistics.median(walls["b"]),
            statistics.median(ratios), peak_kib(a) / 1024, peak_kib(b) / 1024)


def row(name, r, unit=1e3, fmt="%8.2f"):
    a, b, ratio, am, bm = r
    print("| %-42s | %s | %s | %5.2f | %6.1f | %6.1f |" %
          (name, fmt % (a * unit), fmt % (b * unit), ratio, am, bm))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--tool", default="build/bench/pelcrop")
    p.add_argument("--runs", type=int, default=40)
    p.add_argument("--batch-runs", type=int, default=7)
    args = p.parse_args()
    tool = os.path.abspath(args.tool)
    with tempfile.TemporaryDirectory(prefix="pelcrop-bench-") as d:
        paths = make_images(d)
        a_out, b_out = os.path.join(d, "a.bid"), os.path.join(d, "b.bid")
        print("| case | pelcrop ms | cp ms | ratio | pelcrop MiB | cp MiB |")
        print("|---|---:|---:|---:|---:|---:|")
        for name, path in paths.items():
            row(name, pair([tool, path, a_out], ["cp", path, b_out], a_out, b_out, args.runs))
        # A batch: one process per file, 1,000 small files.
        src = os.path.join(d, "batch")
        os.mkdir(src)
        for i in range(1000):
            shutil.copyfile(paths["640x400"], os.path.join(src, "f%04d.bid" % i))
        a_dir, b_dir = os.path.join(d, "a"), os.path.join(d, "b")
        os.mkdir(a_dir)
        os.mkdir(b_dir)
        loop = 'for f in "$1"/*.bid; do "$0" "$f" "$2/${f##*/}"; done'
        r = pair(["sh", "-c", loop, tool, src, a_dir], ["sh", "-c", loop, "cp", src, b_dir],
                 a_dir, b_dir, args.batch_runs, warmup=1)
        row("1,000 files of 640x400, one process each", r, unit=1, fmt="%7.3fs")


if __name__ == "__main__":
    main()
