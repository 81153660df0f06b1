#!/usr/bin/env bash
# Converts 10,000 small GBK files (2-8 KB of real Chinese text) to UTF-8 and prints the times and
# ratios: qinghe-cli into another folder and in place, a shell loop calling iconv per file, one
# python3 process, and cp -r of the same folder (the floor: the cost of creating 10,000 files).
# rm -rf of such a folder is shown too: in place every replaced file is freed, which on a file
# system mounted with online discard waits for the disk as removing them does.
#   bench/batch_bench.sh [path/to/qinghe-cli]     (default: build/cli/qinghe-cli)
# QINGHE_BENCH_RUNS rounds (3); in each round every contender runs once, so that load from other
# programs falls on all of them alike, and the best of the rounds counts. QINGHE_BENCH_BASELINE
# names another qinghe-cli (an older build copied aside) timed in the same rounds;
# QINGHE_BENCH_WORK the scratch folder (bench/data/out), for runs side by side.
# Needs `scripts/deps.sh bench` (manpages-zh, fortunes-zh, python3). The data is made once, in
# bench/data/ (ignored by git); the results go to a scratch folder beside it.
set -euo pipefail
cd "$(dirname "$0")/.."
cli="$(realpath "${1:-build/cli/qinghe-cli}")"
count=${QINGHE_BENCH_FILES:-10000}
data=bench/data/gbk-$count
work=${QINGHE_BENCH_WORK:-bench/data/out}
baseline=${QINGHE_BENCH_BASELINE:+$(realpath "$QINGHE_BENCH_BASELINE")}

make_data() {
    local corpus=bench/data/corpus.gbk
    mkdir -p bench/data
    {
        for page in /usr/share/man/zh_CN/man*/*.gz; do zcat "$page"; done
        # The fortunes colour their titles with escape sequences; only the text is wanted.
        sed 's/\x1b\[[0-9;]*m//g' /usr/share/games/fortunes/{chinese,tang300,song100}
    } | iconv -f UTF-8 -t GBK -c > "$corpus"
    rm -rf "$data.tmp" && mkdir -p "$data.tmp"
    # Pieces of 2 to 8 KB cut at line ends, so that no double-byte character is split.
    python3 - "$corpus" "$data.tmp" "$count" <<'PY'
import random, sys
corpus, folder, count = open(sys.argv[1], "rb").read(), sys.argv[2], int(sys.argv[3])
random.seed(936)
at = 0
for i in range(count):
    size = random.randint(2048, 8192)
    if at + size * 2 >= len(corpus):
        at = corpus.find(b"\n", random.randint(0, len(corpus) // 2)) + 1  # start at a line
    end = corpus.rfind(b"\n", at + 2048, at + size) + 1 or corpus.find(b"\n", at + size) + 1
    with open(f"{folder}/{i:05d}.txt", "wb") as f:
        f.write(corpus[at:end])
    at = end
PY
    mv "$data.tmp" "$data"
}

[[ -d $data ]] || make_data
du -sh "$data" | sed 's/\t.*//; s/^/data: /; s/$/ in '"$count"' files/'
cat "$data"/* > /dev/null  # read once, so every contender starts from a warm cache

TIMEFORMAT=%R
seconds_of() {  # command...: the wall-clock seconds of one run
    { time "$@" > /dev/null 2>&1; } 2>&1
}
fresh() { rm -rf "$work" && mkdir -p "$work" && sync; }
# Each contender makes its results in a fresh folder, after a sync.
into_folder() {  # cli
    fresh
    seconds_of "$1" --from ansi --to utf8 -f '*.txt' -q -o "$work" "$data"
    local made
    made=$(find "$work" -type f | wc -l)
    ((made == count)) || echo "warning: $1 made $made files instead of $count" >&2
}
# In place on a copy of the folder; the copy is made before the clock starts.
in_place() {  # cli
    rm -rf "$work" && mkdir -p "$work" && cp -r "$data" "$work/copy" && sync
    seconds_of "$1" --from ansi --to utf8 -f '*.txt' -q -i "$work/copy"
}
copy_tree() { fresh; seconds_of cp -r "$data" "$work/copy"; }
copy_and_sync() { fresh; seconds_of sh -c 'cp -r "$1" "$2/copy" && sync -f "$2"' sh "$data" "$work"; }
remove_tree() {
    rm -rf "$work" && mkdir -p "$work" && cp -r "$data" "$work/copy" && sync
    seconds_of rm -rf "$work/copy"
}
iconv_loop() {
    fresh
    seconds_of bash -c 'for f in "$1"/*.txt; do iconv -f GBK -t UTF-8 "$f" > "$2/${f##*/}"; done' \
        bash "$data" "$work"
}
python_once() {
    fresh
    seconds_of python3 - "$data" "$work" <<'PY'
import os, sys
src, dst = sys.argv[1], sys.argv[2]
for name in os.listdir(src):
    with open(os.path.join(src, name), "rb") as f:
        text = f.read().decode("gbk")
    with open(os.path.join(dst, name), "wb") as f:
        f.write(text.encode("utf-8"))
PY
}

runs=${QINGHE_BENCH_RUNS:-3}
declare -A best
keep() {  # name seconds: the shortest so far
    best[$1]=$(python3 -c "print(f'{min(float(\"$2\"), float(\"${best[$1]:-inf}\")):.3f}')")
}
for ((i = 0; i < runs; ++i)); do
    keep qinghe "$(into_folder "$cli")"
    keep in_place "$(in_place "$cli")"
    if [[ -n $baseline ]]; then
        keep baseline "$(into_folder "$baseline")"
        keep baseline_in_place "$(in_place "$baseline")"
    fi
    keep cp "$(copy_tree)"
    keep cp_sync "$(copy_and_sync)"
    keep rm "$(remove_tree)"
    keep python "$(python_once)"
done
keep iconv "$(iconv_loop)" # tens of seconds: once is enough

ratio() { python3 -c "print(f'{$1 / $2:.2f}')"; }
echo "best of $runs rounds (iconv: one run); load average $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-30s %8s s\n' "qinghe-cli into a folder" "${best[qinghe]}" \
    "qinghe-cli in place" "${best[in_place]}" "iconv per file" "${best[iconv]}" \
    "python3, one process" "${best[python]}" "cp -r" "${best[cp]}" \
    "cp -r + sync -f" "${best[cp_sync]}" "rm -rf of the folder" "${best[rm]}"
if [[ -n $baseline ]]; then
    printf '%-30s %8s s\n' "baseline into a folder" "${best[baseline]}" \
        "baseline in place" "${best[baseline_in_place]}"
fi
echo "iconv loop / qinghe-cli:      $(ratio "${best[iconv]}" "${best[qinghe]}")x   (goal >= 20)"
echo "python3 / qinghe-cli:         $(ratio "${best[python]}" "${best[qinghe]}")x   (goal > 1)"
echo "qinghe-cli / cp -r:           $(ratio "${best[qinghe]}" "${best[cp]}")x   (goal <= 1.2)"
echo "in place / cp -r:             $(ratio "${best[in_place]}" "${best[cp]}")x   (goal <= 1.5)"
echo "qinghe-cli / (cp -r + sync):  $(ratio "${best[qinghe]}" "${best[cp_sync]}")x"
if [[ -n $baseline ]]; then
    echo "into a folder / baseline:     $(ratio "${best[qinghe]}" "${best[baseline]}")x"
    echo "in place / baseline:          $(ratio "${best[in_place]}" "${best[baseline_in_place]}")x"
fi
rm -rf "$work"
