#!/usr/bin/env python3
"""Script conversion speed beside the opencc program, on the same ~100 MB of real Chinese text:
modes 1 and 2 of script_bench on the code page 936 form, `opencc -c s2tw.json` and
`opencc -c tw2s.json` on the UTF-8 form.

    bench/script_speed.py [build folder]     (default: build; needs its bench/script_bench)

Makes the data with bench/make_script_data.py when it is missing. MB are 10^6 bytes of each
program's own input; the ratio compares the times for the same text.
"""
import json
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
DATA = os.path.join(HERE, "data")

RUNS = [  # benchmark, our input, opencc configuration, opencc input
    ("BM_Mode/SimplifiedToTraditional/real_time", "hans.big.gbk", "s2tw.json", "hans.big.utf8"),
    ("BM_Mode/TraditionalToSimplified/real_time", "hant.big.gbk", "tw2s.json", "hant.big.utf8"),
]


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build")
    bench = os.path.join(build, "bench", "script_bench")
    if not os.path.exists(bench):
        sys.exit(f"missing {bench}: build the script_bench target first")
    if not all(os.path.exists(os.path.join(DATA, run[1])) for run in RUNS):
        subprocess.run([sys.executable, os.path.join(HERE, "make_script_data.py")], check=True)

    names = "|".join(run[0].split("/real_time")[0] for run in RUNS)
    result = subprocess.run(
        [bench, f"--benchmark_filter=^({names})", "--benchmark_min_time=3",
         "--benchmark_format=json"],
        env=dict(os.environ, QINGHE_BENCH_DATA=DATA), capture_output=True, text=True, check=True)
    sys.stderr.write(result.stderr)  # the first-use times
    ours = {b["name"]: b["real_time"] / 1000 for b in json.loads(result.stdout)["benchmarks"]}

    print(f"{'':28} {'ours MB/s':>10} {'opencc MB/s':>12} {'ours s':>8} {'opencc s':>9}"
          f" {'ratio':>7}")
    for name, gbk, config, utf8 in RUNS:
        gbk_size = os.path.getsize(os.path.join(DATA, gbk))
        utf8_size = os.path.getsize(os.path.join(DATA, utf8))
        start = time.perf_counter()
        subprocess.run(["opencc", "-c", config, "-i", os.path.join(DATA, utf8), "-o", os.devnull],
                       check=True)
        theirs = time.perf_counter() - start
        mine = ours[name]  # seconds per conversion (the benchmark's unit is ms)
        label = name.split("/")[1] + " vs " + config
        print(f"{label:28} {gbk_size / mine / 1e6:10.1f} {utf8_size / theirs / 1e6:12.2f} "
              f"{mine:8.3f} {theirs:9.2f} {theirs / mine:6.1f}x")


if __name__ == "__main__":
    main()
