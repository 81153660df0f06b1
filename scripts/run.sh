#!/usr/bin/env bash
# Installs what is missing, builds the program and starts the window.
set -euo pipefail
cd "$(dirname "$0")/.."
# The window needs a display: say so in one line instead of Qt's abort. QT_QPA_PLATFORM (as
# offscreen or vnc) names another place to show it.
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} && -z ${QT_QPA_PLATFORM:-} ]]; then
    echo "没有图形显示（DISPLAY 和 WAYLAND_DISPLAY 均未设置），无法打开窗口 /" \
        "No display (neither DISPLAY nor WAYLAND_DISPLAY is set): the window cannot open" >&2
    exit 1
fi
scripts/deps.sh
cmake -S . -B build
cmake --build build -j "$(nproc)" --target qinghe qinghe-cli
exec build/ui/qt/qinghe
