#!/usr/bin/env bash
# Retakes docs/qinghe-window.png: starts the built program on a virtual X screen and captures the
# window, which opens centred, with the script conversion on and its region 台湾. Needs the
# packages xvfb and imagemagick; makes the file smaller with optipng where it is installed.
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
# These settings, in code page 936, in the one folder where the program looks for them: beside a
# copy of it that is also the user's folder of the program (root's too). It is killed, not closed,
# so it saves nothing.
mkdir "$config/qinghe"
cp "$program" "$config/qinghe/qinghe"
printf '[基本配置]\r\n繁简转换=真\r\n地区用语=台湾\r\n' | iconv -f UTF-8 -t GBK \
    >"$config/qinghe/程序配置.ini"
sleep 2
DISPLAY="$display" XDG_CONFIG_HOME="$config" "$config/qinghe/qinghe" &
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
