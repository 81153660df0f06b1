#!/usr/bin/env python3
"""Script conversion end to end, as a user runs it: a fresh qinghe-cli process, file to file,
beside the opencc program on the same text, best of several interleaved runs.

    bench/script_speed.py [path/to/qinghe-cli] [megabytes]     (defaults: build-bench, 4)

Two sizes of real text (Debian's manual pages, reference and fortunes; bench/make_script_data.py):
  - MEGABYTES of it in UTF-8, Simplified to Traditional against `opencc -c s2tw.json` and back
    against `opencc -c tw2s.json`; our code page 936 form (GBK to GBK) beside it as a detail;
  - a 1 KB file: the process time (user + system) of one conversion, against /bin/true's.
MB are 10^6 bytes of the input; ratios compare times for the same text.
"""
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
DATA = os.path.join(HERE, "data")
RUNS = int(os.environ.get("RUNS", "5"))


def piece(name, size):
    """The first `size` bytes of a text of bench/data, cut at a line end, in a file of its own."""
    path = os.path.join(DATA, f"{name}.{size}")
    if not os.path.exists(path):
        with open(os.path.join(DATA, name), "rb") as f:
            data = f.read(size)
        with open(path, "wb") as f:
            f.write(data[:data.rfind(b"\n") + 1])
    return path


def best_seconds(command, out):
    """Wall seconds of the fastest of RUNS runs, each into an empty folder."""
    best = float("inf")
    for _ in range(RUNS):
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)
        start = time.perf_counter()
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
        best = min(best, time.perf_counter() - start)
    return best


def process_ms(command, runs=40):
    """Mean user + system time of one run of a command, in milliseconds."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    for _ in range(runs):
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    used = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return used / runs * 1000


def main():
    cli = sys.argv[1] if len(sys.argv) > 1 else None
    megabytes = float(sys.argv[2]) if len(sys.argv) > 2 else 4
    if cli is None:
        subprocess.run(["cmake", "-S", ROOT, "-B", os.path.join(ROOT, "build-bench"),
                        "-DCMAKE_BUILD_TYPE=Release", "-DQINGHE_BUILD_UI=OFF"],
                       check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", os.path.join(ROOT, "build-bench"), "-j2",
                        "--target", "qinghe-cli"], check=True, stdout=subprocess.DEVNULL)
        cli = os.path.join(ROOT, "build-bench", "cli", "qinghe-cli")
    if not os.path.exists(os.path.join(DATA, "hant.big.gbk")):
        subprocess.run([sys.executable, os.path.join(HERE, "make_script_data.py")], check=True)
    size = int(megabytes * 1e6)
    work = tempfile.mkdtemp(prefix="script-speed-", dir=DATA)
    out = os.path.join(work, "out")
    try:
        print(f"{'':34} {'MB':>6} {'ours s':>8} {'opencc s':>9} {'x opencc':>9}")
        for script, config, text in (("s2t", "s2tw.json", "hans"), ("t2s", "tw2s.json", "hant")):
            utf8 = piece(f"{text}.big.utf8", size)
            gbk = piece(f"{text}.big.gbk", size)
            ours = best_seconds([cli, "-q", "--script", script, "--from", "utf8", "--to", "utf8",
                                 "--no-bom", "-o", out, utf8], out)
            native = best_seconds([cli, "-q", "--script", script, "--from", "ansi", "--to",
                                   "ansi", "-o", out, gbk], out)
            theirs = best_seconds(["opencc", "-c", config, "-i", utf8, "-o",
                                   os.path.join(out, "opencc.out")], out)
            mb = os.path.getsize(utf8) / 1e6
            print(f"{script + ' UTF-8 vs opencc ' + config:34} {mb:6.1f} {ours:8.3f} "
                  f"{theirs:9.3f} {theirs / ours:8.1f}x")
            print(f"{'  (' + script + ' GBK to GBK)':34} {os.path.getsize(gbk) / 1e6:6.1f} "
                  f"{native:8.3f}")
        small = piece("hans.big.utf8", 1000)
        ms = process_ms([cli, "-q", "--script", "s2t", "--from", "utf8", "--to", "utf8",
                         "--no-bom", "-o", out, small])
        floor = process_ms(["/bin/true"])
        print(f"1 KB s2t: {ms:.1f} ms of process time per run (goal < 5), /bin/true {floor:.1f} ms")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
