#!/usr/bin/env bash
# Runs qinghe.exe under Wine as a portable copy (its settings beside it, in a folder of the test's
# own) and checks its window with the probe on the same desktop. Without a display, the two run
# on an Xvfb display of their own, large enough for the window at 192 dots an inch.
#   tests/tools/win32/test-window.sh path/to/qinghe.exe path/to/qinghe-window-probe.exe [DPI]
# With DPI, the system's dots an inch are set to it for the two (Wine's LogPixels, which a program
# reads as it starts) and put back afterwards. Exits 77 (skipped) when the window at that scale
# does not fit the screen.
# Wine's settings (WINEPREFIX and so on) come from the environment, as scripts/windows.sh sets them.
set -euo pipefail
if [[ -z ${DISPLAY:-} ]]; then
    exec xvfb-run -a -s "-screen 0 1600x1200x24" "$0" "$@"
fi
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
probe=$(realpath "$2")
dpi=${3:-}
work=$(mktemp -d)
desktop='HKCU\Control Panel\Desktop'
reg() {
    "$wine" reg "$@" >/dev/null 2>&1
}
if [[ -n $dpi ]]; then
    # As it was: a number, or none (Wine then takes the hardware profile's, 96 unless changed).
    was=$("$wine" reg query "$desktop" /v LogPixels 2>/dev/null | tr -d '\r' |
        awk '$1 == "LogPixels" { print $3 }') || true
    reg add "$desktop" /v LogPixels /t REG_DWORD /d "$dpi" /f
fi
put_back() {
    if [[ -z $dpi ]]; then
        return
    elif [[ -n $was ]]; then
        reg add "$desktop" /v LogPixels /t REG_DWORD /d "$((was))" /f
    else
        reg delete "$desktop" /v LogPixels /f
    fi
}
trap 'rm -rf "$work"; put_back' EXIT
cp "$1" "$work/qinghe.exe"

"$wine" "$work/qinghe.exe" &
program_pid=$!
status=0
"$wine" "$probe" ${dpi:+--dpi "$dpi"} || status=$?
# The probe closes the window at its end; the program must then end by itself.
for _ in $(seq 100); do
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$program_pid" 2>/dev/null; then
    echo "qinghe.exe did not end when its window was closed"
    kill "$program_pid" 2>/dev/null || true
    status=1
elif ! wait "$program_pid"; then
    echo "qinghe.exe ended with an error"
    status=1
fi
exit "$status"
