#!/usr/bin/env python3
"""Whole-process benchmark: pelcrop against cp of the same file, and netpbm's
pnmcrop -white -top -bottom on the same image as raw PBM when it is installed
(netpbm 10.86 or later, for -blank-image).

Makes its own images, then runs the commands in turn (A B C A B C ...) on each,
timing every process from start to exit, each output removed before each run.
Prints medians, the median of the per-round ratios to cp, and peak memory
(GNU time's %M). Asserts nothing.

usage: bench/run.py [--tool build/bench/pelcrop] [--runs 40] [--batch-runs 7]
                    [--heights docs/speed.tsv]

--heights also times the three at width 9999, every row random, at heights
from 400 to 9999, and writes the medians as a table that docs/make-plot.sh
draws.
"""
import argparse
import os
import random
import shutil
import statistics
import tempfile
import time

W, H = 9999, 9999
BPR = (W + 7) // 8
PNMCROP = shutil.which("pnmcrop")
# An image without any set bit passes whole, as it does through pelcrop.
PNMCROP_ARGS = ["-white", "-top", "-bottom", "-blank-image=pass"]


def header(w, h):
    return b"%4dx%4d Bit Image Data     \r\n\x1a" % (w, h)


def write_image(d, name, w, h, rows):
    """The image as .bid and, for pnmcrop, as raw PBM with the same rows."""
    path = os.path.join(d, name + ".bid")
    with open(path, "wb") as f:
        f.write(header(w, h) + rows)
    with open(os.path.join(d, name + ".pbm"), "wb") as f:
        f.write(b"P4\n%d %d\n" % (w, h) + rows)
    return path


def make_images(d):
    rng = random.Random(20261220)
    blank = bytes(BPR * H)
    band = bytearray(blank)
    for r in range(4000, 6000):
        band[r * BPR + r % BPR] = 0x55
    ends = bytearray(blank)
    ends[5] = 0x01
    ends[-7] = 0x80
    inner = bytearray(blank)
    inner[BPR:BPR * 9998] = rng.randbytes(BPR * 9997)
    small = bytearray(80 * 400)
    for r in range(100, 300):
        small[r * 80 + r % 80] = 0xF0
    cases = [
        ("9999x9999, every row blank", W, H, blank),
        ("9999x9999, content in a middle band", W, H, bytes(band)),
        ("9999x9999, content on first and last row", W, H, bytes(ends)),
        ("9999x9999, every row random", W, H, rng.randbytes(BPR * H)),
        ("9999x9999, rows 1 to 9997 random", W, H, bytes(inner)),
        ("640x400", 640, 400, bytes(small)),
    ]
    return [(name, write_image(d, "case%d" % i, w, h, rows))
            for i, (name, w, h, rows) in enumerate(cases)]


def spawn(argv, stdout):
    actions = [(os.POSIX_SPAWN_OPEN, 1, stdout, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644),
               (os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0)]
    # posix_spawn, not fork: a forked copy of this interpreter would count
    # towards the child's peak memory.
    return os.posix_spawnp(argv[0], argv, os.environ, file_actions=actions)


def timed(argv, stdout=os.devnull):
    """Runs argv; returns wall seconds."""
    start = time.perf_counter_ns()
    _, status = os.waitpid(spawn(argv, stdout), 0)
    wall = (time.perf_counter_ns() - start) / 1e9
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit("failed: %s" % " ".join(argv))
    return wall


def peak_kib(argv, stdout, out, runs=5):
    """Peak resident memory of argv in KiB, by GNU time, the largest of runs.

    Taken apart from the timing: a child's peak as wait4 reports it also
    counts the memory of this interpreter that it started as."""
    with tempfile.NamedTemporaryFile("r") as report:
        peaks = []
        for _ in range(runs):
            remove(out)
            timed(["/usr/bin/time", "-f", "%M", "-o", report.name] + argv, stdout)
            report.seek(0)
            peaks.append(int(report.read().split()[-1]))
        return max(peaks)


def remove(path):
    if os.path.isdir(path):
        shutil.rmtree(path)
        os.mkdir(path)
    elif os.path.exists(path):
        os.remove(path)


class Command:
    """One command of a round: its argv, where its output goes, and whether
    it writes that output on its standard output."""

    def __init__(self, argv, out, to_stdout=False):
        self.argv, self.out, self.to_stdout = argv, out, to_stdout

    def run(self):
        remove(self.out)
        return timed(self.argv, self.out if self.to_stdout else os.devnull)

    def peak(self):
        return peak_kib(self.argv, self.out if self.to_stdout else os.devnull, self.out) / 1024


def rounds(commands, runs, warmup=3):
    """Interleaves the commands; returns each one's median wall seconds and
    the median of its per-round ratio to the last command (cp)."""
    walls = [[] for _ in commands]
    for i in range(warmup + runs):
        for k, c in enumerate(commands):
            wall = c.run()
            if i >= warmup:
                walls[k].append(wall)
    medians = [statistics.median(w) for w in walls]
    ratios = [statistics.median(a / b for a, b in zip(w, walls[-1])) for w in walls]
    return medians, ratios


def commands_for(tool, path, d):
    pbm = path[:-4] + ".pbm"
    cmds = [Command([tool, path, os.path.join(d, "a.bid")], os.path.join(d, "a.bid"))]
    if PNMCROP:
        cmds.append(Command([PNMCROP] + PNMCROP_ARGS + [pbm],
                            os.path.join(d, "c.pbm"), to_stdout=True))
    cmds.append(Command(["cp", path, os.path.join(d, "b.bid")], os.path.join(d, "b.bid")))
    return cmds


def print_row(name, cmds, medians, ratios, unit=1e3, fmt="%8.2f"):
    cells = [fmt % (m * unit) for m in medians]
    cells += ["%5.2f" % r for r in ratios[:-1]]
    cells += ["%6.1f" % c.peak() for c in cmds]
    print("| %-42s | %s |" % (name, " | ".join(cells)))


def batch(tool, d, small, runs):
    """One process per file, 1,000 small files."""
    src = os.path.join(d, "batch")
    os.mkdir(src)
    for i in range(1000):
        shutil.copyfile(small, os.path.join(src, "f%04d.bid" % i))
        shutil.copyfile(small[:-4] + ".pbm", os.path.join(src, "f%04d.pbm" % i))
    outs = {k: os.path.join(d, k) for k in ("a", "b", "c")}
    for o in outs.values():
        os.mkdir(o)
    loop = 'for f in "$1"/*.bid; do "$0" "$f" "$2/${f##*/}"; done'
    cmds = [Command(["sh", "-c", loop, tool, src, outs["a"]], outs["a"])]
    if PNMCROP:
        pnm = ('for f in "$1"/*.pbm; do "$0" %s "$f" > "$2/${f##*/}"; done'
               % " ".join(PNMCROP_ARGS))
        cmds.append(Command(["sh", "-c", pnm, PNMCROP, src, outs["c"]], outs["c"]))
    cmds.append(Command(["sh", "-c", loop, "cp", src, outs["b"]], outs["b"]))
    medians, ratios = rounds(cmds, runs, warmup=1)
    print_row("1,000 files of 640x400, one process each", cmds, medians, ratios,
              unit=1, fmt="%7.3fs")


def heights(tool, d, table, runs):
    rng = random.Random(9999)
    with open(table, "w") as t:
        t.write("# height\tpelcrop ms\tpnmcrop ms\tcp ms\n")
        for h in (400, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 9999):
            path = write_image(d, "h%d" % h, W, h, rng.randbytes(BPR * h))
            medians, _ = rounds(commands_for(tool, path, d), runs)
            if not PNMCROP:
                medians.insert(1, float("nan"))
            t.write("%d\t%s\n" % (h, "\t".join("%.3f" % (m * 1e3) for m in medians)))
            print("height %4d: %s ms" % (h, " ".join("%.2f" % (m * 1e3) for m in medians)))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--tool", default="build/bench/pelcrop")
    p.add_argument("--runs", type=int, default=40)
    p.add_argument("--batch-runs", type=int, default=7)
    p.add_argument("--heights", metavar="TABLE")
    args = p.parse_args()
    tool = os.path.abspath(args.tool)
    with tempfile.TemporaryDirectory(prefix="pelcrop-bench-") as d:
        cases = make_images(d)
        names = ["pelcrop"] + (["pnmcrop"] if PNMCROP else []) + ["cp"]
        print("| case | %s | %s | %s |" % (
            " | ".join(n + " ms" for n in names),
            " | ".join(n + "/cp" for n in names[:-1]),
            " | ".join(n + " MiB" for n in names)))
        print("|---|%s" % ("---:|" * (3 * len(names) - 1)))
        for name, path in cases:
            cmds = commands_for(tool, path, d)
            medians, ratios = rounds(cmds, args.runs)
            print_row(name, cmds, medians, ratios)
        batch(tool, d, cases[-1][1], args.batch_runs)
        if args.heights:
            heights(tool, d, os.path.abspath(args.heights), max(5, args.runs // 2))


if __name__ == "__main__":
    main()
