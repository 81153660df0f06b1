#!/usr/bin/env bash
# Retakes the Windows program's screenshots under Wine on a virtual X screen:
#   docs/qinghe-window-windows.png          the window at 96 dots an inch (100 %)
#   docs/qinghe-window-windows-144dpi.png   the window at 144 dots an inch (150 %)
#                                           (both with the script conversion on, region 台湾)
#   docs/qinghe-failure-box-windows.png     the report of a run that skipped a file, with its
#                                           warning icon
# Run scripts/windows.sh first: it builds the program and gives the Wine prefix its Chinese faces
# and self-drawn window frames. Needs xdotool, xwininfo (x11-utils) and imagemagick; makes the
# files smaller with optipng where it is installed.
#   docs/take-screenshot-windows.sh [path/to/qinghe.exe]
set -euo pipefail
cd "$(dirname "$0")/.."
program=$(realpath "${1:-build-windows/ui/win32/qinghe.exe}")
# A display of our own: the first free from 98 on.
display=${QINGHE_SHOT_DISPLAY:-98}
while [[ -e /tmp/.X$display-lock ]]; do display=$((display + 1)); done
display=":$display"
export WINEPREFIX="${WINEPREFIX:-$PWD/build-windows/wine}"
export WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all
title="青禾·文件编码转换器 v1.0 - 批量转换文件编码和繁简体的免费工具"
desktop='HKCU\Control Panel\Desktop'

Xvfb "$display" -screen 0 1600x1200x24 -nolisten tcp &
xvfb=$!
# Wine from the PATH, or where Debian puts it.
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
work=$(mktemp -d)
# The prefix's dots an inch as they were: a number, or none.
was=""
put_back() {
    if [[ -n $was ]]; then
        "$wine" reg add "$desktop" /v LogPixels /t REG_DWORD /d "$((was))" /f
    else
        "$wine" reg delete "$desktop" /v LogPixels /f
    fi >/dev/null 2>&1 || true
    "$wineserver" -k 2>/dev/null
    kill "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap put_back EXIT
export DISPLAY="$display"
for _ in $(seq 50); do [[ -e /tmp/.X11-unix/X${display#:} ]] && break; sleep 0.1; done
# Wine's desktop follows the display of the first program of the prefix.
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w
"$wine" wineboot >/dev/null 2>&1 || true
was=$("$wine" reg query "$desktop" /v LogPixels 2>/dev/null | tr -d '\r' |
    awk '$1 == "LogPixels" { print $3 }') || true

# The X window showing the top-level window of that title, once it is drawn.
window_of() {
    local id
    id=$(xdotool search --sync --onlyvisible --name "^$1\$" | head -n 1)
    sleep 2
    echo "$id"
}
# Captures an X window as it shows on the screen, frame included, in a small PNG.
capture() {
    import -window root -crop "$(xwininfo -id "$1" | awk '
        /Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
        /Width:/ { w = $NF } /Height:/ { h = $NF } END { print w "x" h "+" x "+" y }')" \
        +repage -strip -define png:compression-level=9 "$2"
    if command -v optipng >/dev/null; then
        optipng -quiet -o7 "$2"
    fi
    echo "wrote $2"
}

# A portable copy in a folder of its own, so that it starts from the defaults and keeps nothing,
# but for these settings beside it (code page 936).
cp "$program" "$work/qinghe.exe"
printf '[基本配置]\r\n繁简转换=真\r\n地区用语=台湾\r\n' | iconv -f UTF-8 -t GBK \
    >"$work/程序配置.ini"
for dpi in 96 144; do
    "$wine" reg add "$desktop" /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
    "$wine" "$work/qinghe.exe" &
    shot=docs/qinghe-window-windows.png
    [[ $dpi == 96 ]] || shot=docs/qinghe-window-windows-${dpi}dpi.png
    capture "$(window_of "$title")" "$shot"
    "$wineserver" -k 2>/dev/null
    "$wineserver" -w
done

# A run of two files given on the command line, one of them no text: confirmed with Enter, it
# skips that one and its report warns. From the defaults.
rm "$work/程序配置.ini"
"$wine" reg add "$desktop" /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1
printf '\xd6\xd0\xce\xc4\r\n' >"$work/说明.txt"
printf '\x01\x02\x00\x03' >"$work/数据.txt"
"$wine" "$work/qinghe.exe" "Z:${work//\//\\}\\说明.txt" "Z:${work//\//\\}\\数据.txt" &
xdotool windowfocus "$(window_of "信息：")" sleep 1 key Return
capture "$(window_of "青禾处理完成啦")" docs/qinghe-failure-box-windows.png
