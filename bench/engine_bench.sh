#!/usr/bin/env bash
# The conversion code alone, in process: about 100 MB of real Chinese text (Debian's Simplified
# Chinese manual pages and fortunes, repeated) decoded and encoded in memory as the batch run does,
# with no process start-up and no write. A detail beside bench/convert_bench.sh, which compares
# whole runs with iconv; the iconv figure here is only for scale, not a fair comparison. Prints
# the engine's peak memory against the limit of 4 x the file + 64 MiB. The engine's figure is the
# best of the runs; "first" is the first run, into memory the process has not used before;
# "pieces" is the file converted in pieces on all cores as a run converts a large file
# (engine::ConvertStream), from memory to nowhere.
#
#   bench/engine_bench.sh [megabytes]        default 100
#   BUILD_DIR=build-x JOBS=2 RUNS=5 bench/engine_bench.sh
#
# The data goes to bench/data/ (git-ignored), the Release build to $BUILD_DIR (default build-bench).
# iconv reads the same file from the page cache and writes to /dev/null; the engine keeps its
# output in memory. Throughput is input bytes per second, 1 MB = 10^6 bytes.
set -euo pipefail
cd "$(dirname "$0")/.."
megabytes="${1:-100}"
build="${BUILD_DIR:-build-bench}"
data=bench/data

scripts/deps.sh bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQINGHE_BUILD_UI=OFF -DQINGHE_BUILD_BENCH=ON \
    >/dev/null
cmake --build "$build" -j "${JOBS:-2}" --target engine_bench >/dev/null

size_of() { stat -c %s "$1"; }

mkdir -p "$data"
if [[ ! -s $data/text.utf16be ]] || (($(size_of "$data/text.gbk") < megabytes * 1000000)); then
    echo "Preparing $megabytes MB of text in $data/ ..."
    sample=$(mktemp)
    trap 'rm -f "$sample"' EXIT
    # Running text: the manual pages without their formatting requests and font changes. What
    # GBK cannot hold is dropped, so that every form carries the same text.
    {
        for f in /usr/share/man/zh_CN/man*/*.gz; do zcat "$f"; done
        cat /usr/share/games/fortunes/*.u8
    } | sed -e "/^[.']/d" -e 's/\\f[BIRP1-4]//g' -e 's/\\-/-/g' | tr -d '\000\032' |
        iconv -f UTF-8 -t GBK -c >"$sample"
    : >"$data/text.gbk"
    while (($(size_of "$data/text.gbk") < megabytes * 1000000)); do
        cat "$sample" >>"$data/text.gbk"
    done
    iconv -f GBK -t UTF-8 "$data/text.gbk" >"$data/text.utf8"
    { printf '\xFE\xFF'; iconv -f GBK -t UTF-16BE "$data/text.gbk"; } >"$data/text.utf16be"
fi

# Both sides are timed $runs times and the best run counts: on a shared machine the best run is the
# one least disturbed by others.
runs="${RUNS:-5}"

# Best wall time of the iconv command, in seconds.
iconv_seconds() {
    local best="" start end t
    for ((k = 0; k < runs; ++k)); do
        start=$(date +%s%N)
        iconv -f "$1" -t "$2" "$3" >/dev/null
        end=$(date +%s%N)
        t=$(((end - start) / 1000)) # microseconds
        if [[ -z $best ]] || ((t < best)); then best=$t; fi
    done
    awk -v us="$best" 'BEGIN { printf "%.6f", us / 1e6 }'
}

printf '%-14s %9s %11s %10s %11s %11s %9s %9s\n' conversion "file MB" "engine MB/s" "first MB/s" \
    "pieces MB/s" "iconv MB/s" "peak MiB" "limit MiB"
status=0
# name | input file | iconv from | iconv to
while IFS='|' read -r name file from to; do
    path="$data/$file"
    bytes=$(size_of "$path")
    rss=$(mktemp)
    csv=$("/usr/bin/time" -f %M -o "$rss" "$build/bench/engine_bench" \
        --benchmark_filter="^Convert/$name/" --benchmark_format=csv \
        --benchmark_repetitions="$runs" --benchmark_min_time=0.01 2>/dev/null)
    peak_kib=$(tail -n 1 "$rss")
    rm -f "$rss"
    # One row per run (single conversions); the aggregates carry a suffix and are skipped.
    rows=$(grep "^\"Convert/$name/real_time\"," <<<"$csv" || true)
    if [[ -z $rows || $(cut -d, -f9 <<<"$rows" | sort -u) == *true* ]]; then
        echo "$name: engine_bench failed: $csv" >&2
        status=1
        continue
    fi
    engine_bps=$(cut -d, -f6 <<<"$rows" | sort -g | tail -n 1)
    # The first run converts into fresh memory, as the first file of a batch run does.
    first_bps=$(cut -d, -f6 <<<"$rows" | head -n 1)
    # In pieces, on all cores (ConvertStream), as a run converts a large file; best of the runs.
    pieces_bps=$("$build/bench/engine_bench" --benchmark_filter="^Stream/$name/" \
        --benchmark_format=csv --benchmark_repetitions="$runs" --benchmark_min_time=0.01 \
        2>/dev/null | grep "^\"Stream/$name/real_time\"," | cut -d, -f6 | sort -g | tail -n 1)
    seconds=$(iconv_seconds "$from" "$to" "$path")
    awk -v name="$name" -v bytes="$bytes" -v ebps="$engine_bps" -v fbps="$first_bps" -v s="$seconds" \
        -v pbps="${pieces_bps:-0}" -v peak="$peak_kib" 'BEGIN {
        engine = ebps / 1e6; iconv = bytes / s / 1e6
        peakMiB = peak / 1024; limitMiB = 4 * bytes / 1048576 + 64
        printf "%-14s %9.1f %11.0f %10.0f %11.0f %11.0f %9.0f %9.0f\n",
            name, bytes / 1e6, engine, fbps / 1e6, pbps / 1e6, iconv, peakMiB, limitMiB
    }'
done <<'EOF'
AnsiToUtf8|text.gbk|GBK|UTF-8
Utf8ToAnsi|text.utf8|UTF-8|GBK
AnsiToUtf16Le|text.gbk|GBK|UTF-16LE
Utf8ToUtf16Le|text.utf8|UTF-8|UTF-16LE
Utf16BeToAnsi|text.utf16be|UTF-16|GBK
EOF
exit $status
