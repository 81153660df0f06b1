#!/usr/bin/env bash
# Retakes docs/qinghe-window.png: starts the built program on a virtual X screen and captures the
# window, which opens centred. Needs the packages xvfb and imagemagick; makes the file smaller with
# optipng where it is installed.
#   docs/take-screenshot.sh [path/to/qinghe]
set -euo pipefail
cd "$(dirname "$0")/.."
program="${1:-build/ui/qt/qinghe}"
screen_w=1280 screen_h=800 win_w=669 win_h=490
# A display of our own: the first free from 99 on.
display=${QINGHE_SHOT_DISPLAY:-99}
while [[ -e /tmp/.X$display-lock ]]; do display=$((display + 1)); done
display=":$display"

Xvfb "$display" -screen 0 "${screen_w}x${screen_h}x24" -nolisten tcp &
xvfb=$!
config=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null; rm -rf "$config"' EXIT
sleep 2
# The program is killed, not closed, so it saves nothing; an installed copy would keep its
# settings in a throwaway folder.
DISPLAY="$display" XDG_CONFIG_HOME="$config" "$program" &
app=$!
sleep 3
DISPLAY="$display" import -window root -crop \
    "${win_w}x${win_h}+$(((screen_w - win_w) / 2))+$(((screen_h - win_h) / 2))" +repage \
    docs/qinghe-window.png
kill "$app"
if command -v optipng >/dev/null; then
    optipng -quiet -o7 -strip all docs/qinghe-window.png
fi
echo "wrote docs/qinghe-window.png"
