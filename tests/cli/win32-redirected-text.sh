#!/usr/bin/env bash
# win32-redirected-text.sh QINGHE_CLI_EXE
# qinghe-cli.exe under Wine as a Chinese Windows runs it (code page 936), its output redirected
# into files and pipes as cmd.exe users do (`> 列表.txt`, `| findstr 退出码`): the help and the
# lines of --detect come out in GBK, characters GBK lacks as their codes, and in UTF-8 with
# --utf8; the help's examples are as cmd.exe takes them; the bytes converted from standard input
# to standard output are never re-encoded. Wine's settings (WINEPREFIX and so on) come from the
# environment, as scripts/windows.sh sets them; the locale is set here.
set -euo pipefail
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR
cli=$(realpath "$1")
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
if ! locale -a | grep -qx 'zh_CN\.utf8'; then
    echo "needs the zh_CN.UTF-8 locale, from which Wine takes code page 936:" \
        "scripts/deps.sh windows makes it" >&2
    exit 1
fi
export LC_ALL=zh_CN.UTF-8
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
cli() { "$wine" "$cli" "$@"; }
gbk() { printf '%s' "$1" | iconv -f UTF-8 -t GBK; }

# The help into a file is GBK, 退出码 in it as findstr looks for it; with --utf8, into a pipe, the
# same text in UTF-8 (and GBK has every character of it: nothing written as a code).
cli --help >"$work/help.txt"
grep -qF "$(gbk 退出码)" "$work/help.txt" || fail "--help into a file holds no 退出码 in GBK"
! grep -qF 退出码 "$work/help.txt" || fail "--help into a file is UTF-8"
iconv -f GBK -t UTF-8 "$work/help.txt" >"$work/help-gbk.txt" || fail "--help into a file is no GBK"
cli --help --utf8 | cat >"$work/help-utf8.txt"
cmp -s "$work/help-gbk.txt" "$work/help-utf8.txt" ||
    fail "--help in GBK and with --utf8 differ: $(diff "$work/help-gbk.txt" "$work/help-utf8.txt")"
# Its examples as cmd.exe takes them: a pattern in single quotes would be taken with its quotes.
grep -qF -- '-r -f "*.htm*" D:\文档\旧网页' "$work/help-utf8.txt" ||
    fail "the help's example has no double-quoted pattern and Windows path"
! grep -q "'" "$work/help-utf8.txt" || fail "the help quotes with ': $(grep "'" "$work/help-utf8.txt")"

# --detect names files in GBK; a character GBK lacks (😀) as its code, and with --utf8 as itself.
mkdir "$work/文档"
gbk "这是一段用来识别编码的中文文字，内容足够长，不会看错。" >"$work/文档/说明.txt"
cp "$work/文档/说明.txt" "$work/文档/表情😀.txt"
folder="Z:${work//\//\\}\\文档\\"
cli --detect "Z:$work/文档/说明.txt" "Z:$work/文档/表情😀.txt" >"$work/detect.txt"
expected=$(printf 'ansi 1.00\t%s说明.txt\nansi 1.00\t%s表情<U+1F600>.txt' "$folder" "$folder")
[[ $(iconv -f GBK -t UTF-8 "$work/detect.txt") == "$expected" ]] ||
    fail "--detect into a file: $(iconv -f GBK -t UTF-8 "$work/detect.txt" || xxd "$work/detect.txt")"
grep -qF "$(gbk '文档\说明.txt')" "$work/detect.txt" || fail "--detect into a file names no GBK path"
cli --detect --utf8 "Z:$work/文档/表情😀.txt" | cat >"$work/detect-utf8.txt"
[[ $(cat "$work/detect-utf8.txt") == "$(printf 'ansi 1.00\t%s表情😀.txt' "$folder")" ]] ||
    fail "--detect --utf8: $(cat "$work/detect-utf8.txt")"

# "-": the converted bytes go out as they are, into a pipe (through the program's spool) and into
# a file (written in place): GBK, UTF-16 with its NULs, UTF-8 with a character GBK lacks.
printf '中文 abc\r\n' >"$work/zh.txt"
iconv -t GBK "$work/zh.txt" >"$work/gbk.txt"
printf '中文 abc 😀\r\n' >"$work/emoji.txt"
iconv -t UTF-16LE "$work/emoji.txt" >"$work/emoji16.txt"
# INPUT EXPECTED OPTIONS...
while read -r input expected args; do
    # shellcheck disable=SC2086 # the options are words
    cli $args - <"$work/$input" | cat >"$work/piped" || fail "$input $args into a pipe: status $?"
    # shellcheck disable=SC2086
    cli $args - <"$work/$input" >"$work/filed" || fail "$input $args into a file: status $?"
    cmp -s "$work/piped" "$work/$expected" || fail "$input $args into a pipe: $(xxd "$work/piped")"
    cmp -s "$work/filed" "$work/$expected" || fail "$input $args into a file: $(xxd "$work/filed")"
done <<'EOF'
gbk.txt zh.txt --to utf8 --no-bom
zh.txt gbk.txt --to ansi
emoji.txt emoji16.txt --to utf16le --no-bom
emoji.txt emoji.txt --no-bom
EOF

if ((failures > 0)); then
    exit 1
fi
echo "qinghe-cli.exe writes redirected text in code page 936 (or UTF-8 with --utf8) and the bytes of \"-\" as they are"
