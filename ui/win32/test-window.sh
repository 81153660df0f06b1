#!/usr/bin/env bash
# Runs the window demo under Wine and checks it with the probe on the same desktop. Without a
# display, the two run on an Xvfb display of their own.
#   ui/win32/test-window.sh path/to/qinghe-window-demo.exe path/to/qinghe-window-probe.exe
# Wine's settings (WINEPREFIX and so on) come from the environment, as scripts/windows.sh sets them.
set -euo pipefail
if [[ -z ${DISPLAY:-} ]]; then
    exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi
wine=/usr/lib/wine/wine64
demo=$(realpath "$1")
probe=$(realpath "$2")

"$wine" "$demo" &
demo_pid=$!
status=0
"$wine" "$probe" || status=$?
# The probe closes the window at its end; the demo must then end by itself.
for _ in $(seq 100); do
    kill -0 "$demo_pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$demo_pid" 2>/dev/null; then
    echo "the demo did not end when its window was closed"
    kill "$demo_pid" 2>/dev/null || true
    status=1
elif ! wait "$demo_pid"; then
    echo "the demo ended with an error"
    status=1
fi
exit "$status"
