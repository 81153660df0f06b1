#!/usr/bin/env bash
# Converts 10,000 small GBK files (2-8 KB of real Chinese text) to UTF-8 and prints the times and
# ratios: qinghe-cli into another folder and in place, a shell loop calling iconv per file, one
# python3 process, and cp -r of the same folder (the floor: the cost of creating 10,000 files).
#   bench/batch_bench.sh [path/to/qinghe-cli]     (default: build/cli/qinghe-cli)
# Needs `scripts/deps.sh bench` (manpages-zh, fortunes-zh, python3). The data is made once, in
# bench/data/ (ignored by git); the results go to a scratch folder beside it.
set -euo pipefail
cd "$(dirname "$0")/.."
cli="$(realpath "${1:-build/cli/qinghe-cli}")"
count=${QINGHE_BENCH_FILES:-10000}
data=bench/data/gbk-$count
work=bench/data/out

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
measure() {  # command...: prints the wall-clock seconds of one run into a fresh folder
    rm -rf "$work" && mkdir -p "$work"
    sync
    local seconds made
    seconds=$( { time "$@" > /dev/null 2>&1; } 2>&1 )
    made=$(find "$work" -type f | wc -l)
    ((made == count)) || echo "warning: $1 made $made files instead of $count" >&2
    printf '%s\n' "$seconds"
}

iconv_loop() {
    for f in "$data"/*.txt; do iconv -f GBK -t UTF-8 "$f" > "$work/${f##*/}"; done
}
python_once() {
    python3 - "$data" "$work" <<'PY'
import os, sys
src, dst = sys.argv[1], sys.argv[2]
for name in os.listdir(src):
    with open(os.path.join(src, name), "rb") as f:
        text = f.read().decode("gbk")
    with open(os.path.join(dst, name), "wb") as f:
        f.write(text.encode("utf-8"))
PY
}
copy_tree() { cp -r "$data" "$work/copy"; }
copy_and_sync() { cp -r "$data" "$work/copy" && sync -f "$work"; }
qinghe() { "$cli" --from ansi --to utf8 -f '*.txt' -q -o "$work" "$data"; }
# In place on a copy of the folder; the copy is made before the clock starts.
in_place_measured() {
    rm -rf "$work" && mkdir -p "$work" && cp -r "$data" "$work/copy" && sync
    local seconds
    seconds=$( { time "$cli" --from ansi --to utf8 -f '*.txt' -q -i "$work/copy" > /dev/null 2>&1; } 2>&1 )
    printf '%s\n' "$seconds"
}

best_of() {  # runs, command...: the shortest of several runs, against noise from other load
    local best=
    for ((i = 0; i < $1; ++i)); do
        local t
        t=$(measure "${@:2}")
        best=$(python3 -c "print(min(float('$t'), float('${best:-inf}')))")
    done
    printf '%.3f\n' "$best"
}

runs=${QINGHE_BENCH_RUNS:-3}
t_qinghe=$(best_of "$runs" qinghe)
t_in_place=
for ((i = 0; i < runs; ++i)); do
    t=$(in_place_measured)
    t_in_place=$(python3 -c "print(f'{min(float(\"$t\"), float(\"${t_in_place:-inf}\")):.3f}')")
done
t_iconv=$(best_of 1 iconv_loop)  # tens of seconds: once is enough
t_python=$(best_of "$runs" python_once)
t_cp=$(best_of "$runs" copy_tree)
t_cp_sync=$(best_of "$runs" copy_and_sync)

ratio() { python3 -c "print(f'{$1 / $2:.2f}')"; }
echo "best of $runs runs (iconv: one run)"
printf '%-30s %8s s\n' "qinghe-cli into a folder" "$t_qinghe" "qinghe-cli in place" "$t_in_place" \
    "iconv per file" "$t_iconv" "python3, one process" "$t_python" "cp -r" "$t_cp" \
    "cp -r + sync -f" "$t_cp_sync"
echo "iconv loop / qinghe-cli:      $(ratio "$t_iconv" "$t_qinghe")x   (goal >= 20)"
echo "python3 / qinghe-cli:         $(ratio "$t_python" "$t_qinghe")x   (goal > 1)"
echo "qinghe-cli / cp -r:           $(ratio "$t_qinghe" "$t_cp")x   (goal <= 1.2)"
echo "in place / cp -r:             $(ratio "$t_in_place" "$t_cp")x   (goal <= 1.5)"
echo "qinghe-cli / (cp -r + sync):  $(ratio "$t_qinghe" "$t_cp_sync")x"
rm -rf "$work"
