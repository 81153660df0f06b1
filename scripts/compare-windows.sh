#!/usr/bin/env bash
# Converts one folder tree of Chinese text with the Linux qinghe-cli and with qinghe-cli.exe under
# Wine, with every output encoding and every script mode, recursively, and compares the results
# byte for byte, and the exit codes. The tree has Chinese folder and file names and holds UTF-8,
# GBK, Big5 and UTF-16 LE/BE files, made from the README by the Linux build.
#   scripts/compare-windows.sh LINUX_CLI WINDOWS_CLI_EXE
# Wine's settings (WINEPREFIX and so on) come from the environment, as scripts/windows.sh sets them.
set -euo pipefail
cd "$(dirname "$0")/.."
linux=$(realpath "$1")
windows=$(realpath "$2")
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source="$work/源文件"
mkdir -p "$source/子文件夹/更深"
cp README.md "$source/说明.txt"
"$linux" -q --to ansi -o "$source/子文件夹" "$source/说明.txt" >/dev/null || true
mv "$source/子文件夹/说明.txt" "$source/子文件夹/简体 GBK.txt"
"$linux" -q --script s2big5 -o "$source/子文件夹" "$source/说明.txt" >/dev/null || true
mv "$source/子文件夹/说明.txt" "$source/子文件夹/繁體 Big5.txt"
"$linux" -q --bom --to utf16le -o "$source/子文件夹/更深" "$source/说明.txt" >/dev/null
mv "$source/子文件夹/更深/说明.txt" "$source/子文件夹/更深/小端.txt"
"$linux" -q --bom --to utf16be --script s2t -o "$source/子文件夹/更深" "$source/说明.txt" >/dev/null
mv "$source/子文件夹/更深/说明.txt" "$source/子文件夹/更深/大端.txt"

runs=0
failures=0
for to in keep ansi utf8 utf16le utf16be gb18030 big5; do
    for script in none s2t t2s s2big5 t2big5 big52s big52t; do
        # The mark asked for: by default Windows writes one and Linux keeps the file's.
        args=(-q -r --bom --to "$to" --script "$script")
        linuxCode=0
        "$linux" "${args[@]}" -o "$work/linux/$to-$script" "$source" >/dev/null 2>&1 || linuxCode=$?
        windowsCode=0
        "$wine" "$windows" "${args[@]}" -o "Z:$work/windows/$to-$script" "Z:$source" \
            >/dev/null 2>&1 || windowsCode=$?
        runs=$((runs + 1))
        if [[ $linuxCode != "$windowsCode" ]]; then
            echo "--to $to --script $script: exit code $linuxCode on Linux, $windowsCode on Windows"
            failures=$((failures + 1))
        elif ! diff -r "$work/linux/$to-$script" "$work/windows/$to-$script"; then
            echo "--to $to --script $script: the results differ"
            failures=$((failures + 1))
        fi
    done
done
files=$(find "$work/linux" -type f | wc -l)
echo "Linux and Windows builds compared: $runs runs, $files files, $failures differing"
((failures == 0))
