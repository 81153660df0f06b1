#!/usr/bin/env bash
# Runs qinghe.exe under Wine as a portable copy (its settings beside it, in a folder of the test's
# own) and checks its window with the probe on the same desktop. Without a display, the two run
# on an Xvfb display of their own.
#   tests/tools/win32/test-window.sh path/to/qinghe.exe path/to/qinghe-window-probe.exe
# Wine's settings (WINEPREFIX and so on) come from the environment, as scripts/windows.sh sets them.
set -euo pipefail
if [[ -z ${DISPLAY:-} ]]; then
    exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
probe=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$1" "$work/qinghe.exe"

"$wine" "$work/qinghe.exe" &
program_pid=$!
status=0
"$wine" "$probe" || status=$?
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
