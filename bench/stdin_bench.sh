#!/usr/bin/env bash
# qinghe-cli - on a large standard input, one fresh process per run, in two forms: files for its
# standard streams (`qinghe-cli - <in >out`, read and written in place) and pipes
# (`cat in | qinghe-cli - | cat >out`, which go through temporary files in $TMPDIR, else /tmp,
# beyond a few MiB). Beside them: the same file converted by name (-o), and iconv <in >out; with
# OLD=path, another qinghe-cli in the file form too (an earlier build, say). Peak memory (max
# RSS, from one more run under /usr/bin/time; for the pipe the largest process of it, which is
# qinghe-cli) must not grow with the input: the goal is under 64 MiB. Each result is checked
# against what qinghe-cli writes for the file named on the command line, and against iconv's
# where that converts the same way. Runs are interleaved; the best of $RUNS counts.
#
#   bench/stdin_bench.sh [path/to/qinghe-cli] [megabytes...]     default size: 1000
#   RUNS=3 OLD=/tmp/qinghe-old bench/stdin_bench.sh build/cli/qinghe-cli 40 1000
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
old=${OLD:+$(realpath "$OLD")}
sizes=("$@")
((${#sizes[@]})) || sizes=(1000)
runs=${RUNS:-3}
out=bench/data/stdin-out
mkdir -p "$out"
trap 'rm -rf "$out"' EXIT

# The commands compared: program, its options, input. Each execs its program where it can, so
# that its peak memory is the program's own.
as_files() { echo "exec '$1' $2 - <'$3' >'$out/qinghe.out'"; }
as_pipes() { echo "cat '$3' | '$1' $2 - | cat >'$out/qinghe.out'"; }
by_name() { echo "exec '$1' -q $2 -o '$out/named' '$3'"; }
iconv_to() { echo "exec iconv -f $1 -t $2 <'$3' >'$out/iconv.out'"; }

seconds_of() {
    rm -rf "$out"/*.out "$out/named"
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

uptime
printf '%-16s %5s %8s %8s %8s %8s %8s %8s %6s %6s %6s %6s\n' conversion MB "files s" "pipes s" \
    "name s" "iconv s" "old s" "x iconv" "f MiB" "p MiB" "i MiB" "o MiB"
for mb in "${sizes[@]}"; do
    bench/text_data.sh "$mb" >/dev/null
    # name | input | our options | iconv's names (none: a conversion iconv does not make)
    while IFS='|' read -r name input options ifrom ito; do
        path=bench/data/text-${mb}MB.$input
        cat "$path" >/dev/null # from the page cache for everyone
        best_f="" best_p="" best_n="" best_i="" best_o=""
        for ((k = 0; k < runs; ++k)); do
            best_f=$(min "$(seconds_of "$(as_files "$cli" "$options" "$path")")" "$best_f")
            best_p=$(min "$(seconds_of "$(as_pipes "$cli" "$options" "$path")")" "$best_p")
            best_n=$(min "$(seconds_of "$(by_name "$cli" "$options" "$path")")" "$best_n")
            if [[ -n $ifrom ]]; then
                best_i=$(min "$(seconds_of "$(iconv_to "$ifrom" "$ito" "$path")")" "$best_i")
            fi
            if [[ -n $old ]]; then
                best_o=$(min "$(seconds_of "$(as_files "$old" "$options" "$path")")" "$best_o")
            fi
        done
        # The same bytes in both forms as the file converted by name, and as iconv's where it
        # applies.
        rm -rf "$out/named"
        bash -c "$(by_name "$cli" "$options" "$path")"
        named=$out/named/$(basename "$path")
        for form in as_files as_pipes; do
            bash -c "$($form "$cli" "$options" "$path")"
            cmp -s "$out/qinghe.out" "$named" ||
                echo "warning: $name: standard output ($form) differs from the file converted by name" >&2
        done
        peak_f=$(peak_mib_of "$(as_files "$cli" "$options" "$path")")
        peak_p=$(peak_mib_of "$(as_pipes "$cli" "$options" "$path")")
        peak_i=- peak_o=-
        if [[ -n $ifrom ]]; then
            bash -c "$(iconv_to "$ifrom" "$ito" "$path")"
            cmp -s "$named" "$out/iconv.out" ||
                echo "warning: $name: qinghe-cli and iconv differ" >&2
            peak_i=$(peak_mib_of "$(iconv_to "$ifrom" "$ito" "$path")")
        fi
        if [[ -n $old ]]; then
            peak_o=$(peak_mib_of "$(as_files "$old" "$options" "$path")")
        fi
        awk -v n="$name" -v mb="$mb" -v f="$best_f" -v p="$best_p" -v nm="$best_n" \
            -v i="$best_i" -v o="$best_o" -v pf="$peak_f" -v pp="$peak_p" -v pi="$peak_i" \
            -v po="$peak_o" 'BEGIN {
            printf "%-16s %5d %8.3f %8.3f %8.3f %8s %8s %8s %6d %6d %6s %6s\n", n, mb, f, p, nm,
                i == "" ? "-" : sprintf("%.3f", i), o == "" ? "-" : sprintf("%.3f", o),
                i == "" ? "-" : sprintf("%.2fx", i / f), pf, pp, pi, po }'
    done <<'EOF'
GBK->UTF-8|gbk|--from ansi --to utf8 --no-bom|GBK|UTF-8
UTF-8->GBK|utf8|--from utf8 --to ansi|UTF-8|GBK
GBK->UTF-16LE|gbk|--from ansi --to utf16le --no-bom|GBK|UTF-16LE
detected->UTF-8|gbk|--to utf8 --no-bom|GBK|UTF-8
s2t detected|gbk|--script s2t||
EOF
done
uptime
echo "best of $runs interleaved runs, in seconds: files <in >out, pipes cat | - | cat, the file by" \
    "name (-o), iconv <in >out, OLD <in >out; x iconv: how many times faster than iconv the files" \
    "form is; MiB: peak memory (goal < 64 MiB for qinghe-cli)"
