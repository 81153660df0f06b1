#!/usr/bin/env bash
# Runs qinghe.exe under Wine as a portable copy (its settings beside it) and drives it from the
# probe on the same desktop: a start button converts twenty files, chosen in the file dialog
# (files) or as the folder "源文件" in the folder browser (folder), which opens where the settings
# remember; a second press during the run stops it; the summary says how many files it left;
# closing writes every key of the settings file in code page 936, as the Linux window
# writes them.
#   tests/tools/win32/test-window-run.sh files|folder path/to/qinghe.exe path/to/qinghe-window-probe.exe
# With QINGHE_IN_PLACE=1 the program runs where it is (an installed copy, whose folder must be
# writable) instead of as a copy in a folder of the test's own.
# Wine's settings (WINEPREFIX and so on) come from the environment, as scripts/windows.sh sets them.
set -euo pipefail
if [[ -z ${DISPLAY:-} ]]; then
    exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
mode=$1
exe=$(realpath "$2")
probe=$(realpath "$3")
work=$(mktemp -d)
# The folder browser cannot be sent deeper than a drive here, so that folder sits right below C:.
if [[ $mode == folder ]]; then
    source="${WINEPREFIX:-$HOME/.wine}/drive_c/源文件"
    folder='C:\源文件'
    key=选择文件夹上次目录
else
    source="$work/源文件"
    folder="Z:${source//\//\\}"
    key=选择文件上次目录
fi
trap 'rm -rf "$work" "$source"' EXIT
fail() {
    echo "$1"
    exit 1
}

if [[ ${QINGHE_IN_PLACE:-0} == 1 ]]; then
    program_folder=$(dirname "$exe")
else
    program_folder="$work"
    cp "$exe" "$program_folder/qinghe.exe"
fi
settings="$program_folder/程序配置.ini"
# A large file, so that the run lasts long enough to be stopped, then small ones; code page 936.
rm -rf "$source"
mkdir "$source"
printf '\xd6\xd0\xce\xc4' >"$source/02.txt" # 中文
for i in $(seq 3 20); do cp "$source/02.txt" "$source/$(printf %02d "$i").txt"; done
for _ in $(seq 20); do cat "$source/02.txt"; done >"$work/block"
for _ in $(seq 16); do cat "$work/block" "$work/block" "$work/block" "$work/block"; done >"$work/block4"
for _ in $(seq 16); do cat "$work/block4" "$work/block4" "$work/block4" "$work/block4"; done >"$work/block16"
for _ in $(seq 300); do cat "$work/block16"; done >"$source/01.txt" # 98 MB
rm "$work"/block*
printf '[基本配置]\r\n%s=%s\r\n' "$key" "$folder" | iconv -f UTF-8 -t GBK >"$settings"

"$wine" "$program_folder/qinghe.exe" &
program=$!
summary=$("$wine" "$probe" "--run-$mode") || fail "the probe failed: $summary"
for _ in $(seq 100); do
    kill -0 "$program" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$program" 2>/dev/null && fail "qinghe.exe did not end when its window was closed"

# The run converted the first files in order, then stopped and said how many it left.
converted=$(find "$source/转换结果" -name '*.txt' | wc -l)
((converted >= 1 && converted < 20)) || fail "$converted of 20 files converted"
[[ -f $source/转换结果/$(printf %02d "$converted").txt ]] || fail "not the first files converted"
grep -q "^转换完成，总 20 个文件,已转换 $converted," <<<"$summary" || fail "the summary: $summary"
grep -q "已停止：$((20 - converted)) 个文件未处理" <<<"$summary" ||
    fail "the summary does not say that the run was stopped: $summary"
cmp -s "$source/01.txt" "$source/转换结果/01.txt" ||
    fail "the result is not the file kept as it was read (ANSI)"

# The settings: the remembered folder, then every key in its order, in code page 936.
expected=$(printf '%s\r\n' "[基本配置]" "$key=$folder" "自动识别=真" "ANSI=假" \
    "UTF-8=假" "Unicode=假" "Unicode big endian=假" "保留原来=真" "ANSI2=假" "UTF82=假" "Ule2=假" \
    "Ube2=假" "简体到繁体=真" "繁体到简体=假" "简体到Big5=假" "繁体到Big5=假" "Big5到简体=假" \
    "Big5到繁体=假" "繁简转换=假" "过滤=*.txt" "保存到“转换结果”子目录=真" "写回原文件不再询问=假" \
    "字节顺序标记=带 BOM" "换行符=保持不变" "地区用语=通用" "写回前备份原文件=假" |
    iconv -f UTF-8 -t GBK | xxd -p)
[[ $(xxd -p "$settings") == "$expected" ]] || {
    iconv -f GBK -t UTF-8 "$settings"
    fail "the settings file is not what the window writes"
}
echo "qinghe.exe converted $converted of 20 files chosen by $mode, stopped, and saved its settings"
