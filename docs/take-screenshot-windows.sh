#!/usr/bin/env bash
# Retakes docs/qinghe-window-windows.png: starts the Windows program under Wine on a virtual X
# screen and captures the window, which opens centred. Run scripts/windows.sh first: it builds the
# program and gives the Wine prefix its Chinese faces and self-drawn window frames.
#   docs/take-screenshot-windows.sh [path/to/qinghe.exe]
set -euo pipefail
cd "$(dirname "$0")/.."
program="${1:-build-windows/ui/win32/qinghe.exe}"
screen_w=1024 screen_h=768 win_w=669 win_h=490
display=":${QINGHE_SHOT_DISPLAY:-98}"
export WINEPREFIX="${WINEPREFIX:-$PWD/build-windows/wine}"
export WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all

Xvfb "$display" -screen 0 "${screen_w}x${screen_h}x24" -nolisten tcp &
xvfb=$!
# Wine from the PATH, or where Debian puts it.
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
trap '"$wineserver" -k 2>/dev/null; kill "$xvfb" 2>/dev/null' EXIT
sleep 2
# Wine's desktop follows the display of the first program of the prefix.
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w
DISPLAY="$display" "$wine" wineboot >/dev/null 2>&1 || true
DISPLAY="$display" "$wine" "$program" &
sleep 5
DISPLAY="$display" import -window root -crop \
    "${win_w}x${win_h}+$(((screen_w - win_w) / 2))+$(((screen_h - win_h) / 2))" +repage \
    docs/qinghe-window-windows.png
echo "wrote docs/qinghe-window-windows.png"
