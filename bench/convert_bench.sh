#!/usr/bin/env bash
# Large files end to end, as a user converts them: one fresh qinghe-cli process per file, file to
# file, the write and its flush to disk included, against iconv (and uconv where it applies) on
# the same file in the same run. Runs are interleaved and the best of $RUNS counts for each
# program; peak memory (max RSS) is taken from one more run under /usr/bin/time.
# iconv and uconv leave their output in the page cache; qinghe-cli's run ends when its output is
# on the disk. Beside them: "iconv+sync", iconv followed by `sync -f` of its folder, and "dd",
# dd copying qinghe-cli's output file (from the page cache) to a new file and flushing it: what
# merely putting those bytes on this disk takes, with no conversion.
#
#   bench/convert_bench.sh [path/to/qinghe-cli] [megabytes...]     default sizes: 40 1000
#   RUNS=5 bench/convert_bench.sh build/cli/qinghe-cli 40
#   CONVERSIONS=code-pages RUNS=5 bench/convert_bench.sh build/cli/qinghe-cli 40
#
# Without a path, qinghe-cli is built in Release in build-bench/. The text is Debian's Simplified
# Chinese manual pages and fortunes, repeated (bench/text_data.sh), and the same in UTF-16 LE with
# a byte-order mark; files and results go to bench/data/ (git-ignored). 1 MB = 10^6 bytes (of the
# GBK file, which the others hold the same text as).
# CONVERSIONS=code-pages times the other code pages instead, written and read: Traditional Chinese
# (Debian's reference manual and manual pages in Taiwan's script) in Big5 and GBK, Japanese manual
# pages in Shift_JIS and EUC-JP, Korean manual pages and FAQ in EUC-KR. Each text keeps only the
# lines that every encoding of its language holds exactly as iconv has it, so that both programs
# write the whole text; 1 MB is 10^6 bytes of its UTF-8 file.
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
((${#sizes[@]})) || sizes=(40 1000)
runs=${RUNS:-3}
conversions=${CONVERSIONS:-unicode}
out=bench/data/convert-out
mkdir -p "$out"
trap 'rm -rf "$out"' EXIT

# The commands compared; each execs its program, so that its peak memory is the program's own.
ours() { echo "exec '$cli' -q --from $1 --to $2 --no-bom -o '$out' '$3'"; }
iconv_to() { echo "exec iconv -f $1 -t $2 '$3' >'$out/iconv.out'"; }
iconv_sync_to() { echo "iconv -f $1 -t $2 '$3' >'$out/iconv.out' && exec sync -f '$out'"; }
# Writes the bytes at $1 (kept outside the emptied folder) durably, as fast as dd can.
dd_of() { echo "exec dd if='$1' of='$out/dd.out' bs=4M conv=fdatasync status=none"; }
uconv_to() { echo "exec uconv -f $1 -t $2 '$3' >'$out/uconv.out'"; }

# Wall seconds of one run of a command, its output folder emptied first (untimed).
seconds_of() {
    rm -rf "${out:?}"/* && sync
    local start end
    start=$(date +%s%N)
    bash -c "$1" >/dev/null
    end=$(date +%s%N)
    awk -v ns=$((end - start)) 'BEGIN { printf "%.4f", ns / 1e9 }'
}
peak_mib_of() {
    rm -rf "${out:?}"/*
    local rss
    rss=$(mktemp)
    /usr/bin/time -f %M -o "$rss" bash -c "$1" >/dev/null
    awk '{ printf "%.0f", $1 / 1024 }' "$rss"
    rm -f "$rss"
}
min() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a < b) ? a : b }'; }

# bench/data/text-<MB>MB.<language>.utf8 and the same text in each encoding given as iconv's
# name:file ending, made once.
language_text() {
    local mb=$1 language=$2 encodings=$3
    local path=bench/data/text-${mb}MB.$language sources
    [[ -s $path.utf8 ]] && return
    case $language in
    hant) sources=(/usr/share/debian-reference/debian-reference.zh-tw.txt.gz
                   /usr/share/man/zh_TW/man*/*.gz) ;;
    ja) sources=(/usr/share/man/ja/man*/*.gz) ;;
    ko) sources=(/usr/share/man/ko/man*/*.gz /usr/share/doc/debian/FAQ/debian-faq.ko.txt.gz) ;;
    esac
    python3 - "$path" "$((mb * 1000000))" "$encodings" "${sources[@]}" <<'PY'
import gzip, re, subprocess, sys
path, want = sys.argv[1], int(sys.argv[2])
encodings = [e.split(":") for e in sys.argv[3].split()]
text = b""
for source in sys.argv[4:]:
    raw = gzip.open(source).read().replace(b"\0", b"").replace(b"\x1a", b"")
    raw = re.sub(rb"(?m)^[.'].*\n", b"", raw)  # running text: no formatting requests
    text += re.sub(rb"\\f[BIRP1-4]", b"", raw).replace(b"\\-", b"-")

def iconv(data, source, target):
    return subprocess.run(["iconv", "-c", "-f", source, "-t", target], input=data,
                          capture_output=True).stdout

lines = text.split(b"\n")
exact = [True] * len(lines)
for name, _ in encodings + [("UTF-8", "")]:
    back = iconv(iconv(text, "UTF-8", name), name, "UTF-8").split(b"\n")
    exact = [e and len(back) == len(lines) and a == b for e, a, b in zip(exact, lines, back)]
sample = b"".join(line + b"\n" for line, e in zip(lines, exact) if e)
out = sample * (want // len(sample))
out += sample[:sample.rfind(b"\n", 0, want - len(out)) + 1]
for name, ending in encodings:
    open(f"{path}.{ending}", "wb").write(iconv(out, "UTF-8", name))
open(path + ".utf8", "wb").write(out)
PY
}

printf '%-16s %5s %9s %9s %11s %9s %9s %8s %10s %8s %10s %9s %9s\n' conversion "MB" \
    "qinghe s" "iconv s" "iconv+sync" "uconv s" "dd s" "x iconv" "x +sync" "x uconv" \
    "qinghe MiB" "iconv MiB" "uconv MiB"
# name | input (its file's ending) | our names | iconv's names | uconv's names
unicode_conversions='GBK->UTF-8|gbk|ansi|utf8|GBK|UTF-8|GBK|UTF-8
UTF-8->GBK|utf8|utf8|ansi|UTF-8|GBK|UTF-8|GBK
GBK->UTF-16LE|gbk|ansi|utf16le|GBK|UTF-16LE|GBK|UTF-16LE
UTF-8->UTF-16LE|utf8|utf8|utf16le|UTF-8|UTF-16LE|UTF-8|UTF-16LE
UTF-16LE->UTF-8|utf16le|utf16le|utf8|UTF-16|UTF-8|UTF-16|UTF-8'
code_page_conversions='GBK->Big5|hant.gbk|ansi|big5|GBK|CP950|windows-936-2000|windows-950-2000
UTF-8->Big5|hant.utf8|utf8|big5|UTF-8|CP950|UTF-8|windows-950-2000
Big5->UTF-8|hant.big5|big5|utf8|CP950|UTF-8|windows-950-2000|UTF-8
UTF-8->Shift_JIS|ja.utf8|utf8|sjis|UTF-8|CP932|UTF-8|ibm-943_P15A-2003
Shift_JIS->UTF-8|ja.sjis|sjis|utf8|CP932|UTF-8|ibm-943_P15A-2003|UTF-8
UTF-8->EUC-JP|ja.utf8|utf8|euc-jp|UTF-8|EUC-JP|UTF-8|EUC-JP
UTF-8->EUC-KR|ko.utf8|utf8|euc-kr|UTF-8|CP949|UTF-8|windows-949-2000
EUC-KR->UTF-8|ko.euckr|euc-kr|utf8|CP949|UTF-8|windows-949-2000|UTF-8'
for mb in "${sizes[@]}"; do
    if [[ $conversions == code-pages ]]; then
        language_text "$mb" hant "GBK:gbk CP950:big5"
        language_text "$mb" ja "CP932:sjis EUC-JP:eucjp"
        language_text "$mb" ko "CP949:euckr"
        table=$code_page_conversions
    else
        bench/text_data.sh "$mb" >/dev/null
        # The same text in UTF-16 LE with its byte-order mark, which goes in pieces too.
        utf16=bench/data/text-${mb}MB.utf16le
        if [[ ! -s $utf16 ]]; then
            { printf '\xFF\xFE'; iconv -f GBK -t UTF-16LE "bench/data/text-${mb}MB.gbk"; } \
                >"$utf16.tmp"
            mv "$utf16.tmp" "$utf16"
        fi
        table=$unicode_conversions
    fi
    while IFS='|' read -r name input from to ifrom ito ufrom uto; do
        path=bench/data/text-${mb}MB.$input
        cat "$path" >/dev/null # from the page cache for everyone
        # Our output, kept beside the folder for dd to copy.
        bash -c "$(ours "$from" "$to" "$path")"
        result=bench/data/convert-result
        mv "$out/$(basename "$path")" "$result"
        best_q="" best_i="" best_s="" best_u="" best_f=""
        for ((k = 0; k < runs; ++k)); do
            best_q=$(min "$(seconds_of "$(ours "$from" "$to" "$path")")" "$best_q")
            best_i=$(min "$(seconds_of "$(iconv_to "$ifrom" "$ito" "$path")")" "$best_i")
            best_s=$(min "$(seconds_of "$(iconv_sync_to "$ifrom" "$ito" "$path")")" "$best_s")
            best_u=$(min "$(seconds_of "$(uconv_to "$ufrom" "$uto" "$path")")" "$best_u")
            best_f=$(min "$(seconds_of "$(dd_of "$result")")" "$best_f")
        done
        rm -f "$result"
        # Both give the same bytes, or the comparison means nothing.
        bash -c "$(ours "$from" "$to" "$path")" && bash -c "$(iconv_to "$ifrom" "$ito" "$path")"
        cmp -s "$out/$(basename "$path")" "$out/iconv.out" ||
            echo "warning: $name: qinghe-cli and iconv differ" >&2
        peak_q=$(peak_mib_of "$(ours "$from" "$to" "$path")")
        peak_i=$(peak_mib_of "$(iconv_to "$ifrom" "$ito" "$path")")
        peak_u=$(peak_mib_of "$(uconv_to "$ufrom" "$uto" "$path")")
        awk -v n="$name" -v mb="$mb" -v q="$best_q" -v i="$best_i" -v s="$best_s" \
            -v u="$best_u" -v f="$best_f" -v pq="$peak_q" -v pi="$peak_i" -v pu="$peak_u" 'BEGIN {
            printf "%-16s %5d %9.3f %9.3f %11.3f %9.3f %9.3f %7.2fx %9.2fx %7.2fx %10d %9d %9d\n",
                n, mb, q, i, s, u, f, i / q, s / q, u / q, pq, pi, pu }'
    done <<<"$table"
done
echo "best of $runs interleaved runs; x: how many times faster than the peer (goal >= 3 against iconv);"
echo "dd: dd writing qinghe-cli's output to the disk (fdatasync), with no conversion"
