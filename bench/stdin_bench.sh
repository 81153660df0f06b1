#!/usr/bin/env bash
# Standard input to standard output, as in a pipe: `qinghe-cli - <file >out`, one fresh process per
# run, against iconv on the same input. The input and the result go through temporary files
# ($TMPDIR, else /tmp) beyond a few MiB, so peak memory (max RSS, from one more run under
# /usr/bin/time) must not grow with the input: the goal is under 64 MiB. Each result is also
# checked against what qinghe-cli writes for the same file named on the command line, and against
# iconv's where that converts the same way. Runs are interleaved; the best of $RUNS counts.
#
#   bench/stdin_bench.sh [path/to/qinghe-cli] [megabytes...]     default size: 1000
#   RUNS=3 bench/stdin_bench.sh build/cli/qinghe-cli 40 1000
#
# Without a path, qinghe-cli is built in Release in build-bench/. The text is Debian's Simplified
# Chinese manual pages and fortunes, repeated (bench/text_data.sh); results go to bench/data/
# (git-ignored). 1 MB = 10^6 bytes.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh bench
if [[ $# -gt 0 && $1 != [0-9]* ]]; then
    cli=$(realpath "$1")
    shift
else
    cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQINGHE_BUILD_UI=OFF >/dev/null
    cmake --build build-bench -j2 --target qinghe-cli >/dev/null
    cli=$(realpath build-bench/cli/qinghe-cli)
fi
sizes=("$@")
((${#sizes[@]})) || sizes=(1000)
runs=${RUNS:-3}
out=bench/data/stdin-out
mkdir -p "$out"
trap 'rm -rf "$out"' EXIT

# The commands compared; each execs its program, so that its peak memory is the program's own.
ours() { echo "exec '$cli' $1 - <'$2' >'$out/qinghe.out'"; }
iconv_to() { echo "exec iconv -f $1 -t $2 <'$3' >'$out/iconv.out'"; }

seconds_of() {
    rm -f "$out"/*.out
    local start end
    start=$(date +%s%N)
    bash -c "$1"
    end=$(date +%s%N)
    awk -v ns=$((end - start)) 'BEGIN { printf "%.4f", ns / 1e9 }'
}
peak_mib_of() {
    local rss
    rss=$(mktemp)
    /usr/bin/time -f %M -o "$rss" bash -c "$1"
    awk '{ printf "%.0f", $1 / 1024 }' "$rss"
    rm -f "$rss"
}
min() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a < b) ? a : b }'; }

printf '%-16s %7s %9s %9s %8s %10s %9s\n' conversion MB "qinghe s" "iconv s" "x iconv" \
    "qinghe MiB" "iconv MiB"
for mb in "${sizes[@]}"; do
    bench/text_data.sh "$mb" >/dev/null
    # name | input | our options | iconv's names (none: a conversion iconv does not make)
    while IFS='|' read -r name input options ifrom ito; do
        path=bench/data/text-${mb}MB.$input
        cat "$path" >/dev/null # from the page cache for everyone
        best_q="" best_i=""
        for ((k = 0; k < runs; ++k)); do
            best_q=$(min "$(seconds_of "$(ours "$options" "$path")")" "$best_q")
            if [[ -n $ifrom ]]; then
                best_i=$(min "$(seconds_of "$(iconv_to "$ifrom" "$ito" "$path")")" "$best_i")
            fi
        done
        # The same bytes as the file converted by name, and as iconv's where it applies.
        bash -c "$(ours "$options" "$path")"
        bash -c "exec '$cli' -q $options -o '$out/named' '$path'"
        cmp -s "$out/qinghe.out" "$out/named/$(basename "$path")" ||
            echo "warning: $name: standard output differs from the file converted by name" >&2
        rm -rf "$out/named"
        peak_q=$(peak_mib_of "$(ours "$options" "$path")")
        peak_i=-
        if [[ -n $ifrom ]]; then
            bash -c "$(iconv_to "$ifrom" "$ito" "$path")"
            cmp -s "$out/qinghe.out" "$out/iconv.out" ||
                echo "warning: $name: qinghe-cli and iconv differ" >&2
            peak_i=$(peak_mib_of "$(iconv_to "$ifrom" "$ito" "$path")")
        fi
        awk -v n="$name" -v mb="$mb" -v q="$best_q" -v i="$best_i" -v pq="$peak_q" \
            -v pi="$peak_i" 'BEGIN {
            printf "%-16s %7d %9.3f %9s %8s %10d %9s\n", n, mb, q,
                i == "" ? "-" : sprintf("%.3f", i), i == "" ? "-" : sprintf("%.2fx", i / q),
                pq, pi }'
    done <<'EOF'
GBK->UTF-8|gbk|--from ansi --to utf8 --no-bom|GBK|UTF-8
UTF-8->GBK|utf8|--from utf8 --to ansi|UTF-8|GBK
GBK->UTF-16LE|gbk|--from ansi --to utf16le --no-bom|GBK|UTF-16LE
detected->UTF-8|gbk|--to utf8 --no-bom|GBK|UTF-8
s2t detected|gbk|--script s2t||
EOF
done
echo "best of $runs interleaved runs; x: how many times faster than iconv; MiB: peak memory" \
    "(goal < 64 MiB for qinghe-cli)"
