#!/usr/bin/env bash
# Retakes the pictures of the Windows installer in docs/: installer-welcome.png,
# installer-folder.png, installer-finish.png and uninstaller-question.png, each cropped to its
# dialog, by the installer's page test (packaging/test-installer-pages.sh) on an X screen of its
# own; optipng makes them smaller where it is installed. Wine's own buttons are Chinese (the
# messages' locale); the character type stays UTF-8, where Wine draws message boxes with the face
# the prefix gives Tahoma rather than the bitmap face that stands in for 宋体. Run scripts/windows.sh
# first: it builds the installer and the probe and gives the Wine prefix its Chinese faces and
# self-drawn window frames.
#   docs/take-installer-screenshots.sh [build-windows]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-windows}"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
display=":${QINGHE_SHOT_DISPLAY:-97}"
export WINEPREFIX="${WINEPREFIX:-$PWD/$build/wine}"
export WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all LC_CTYPE=C.UTF-8 LC_MESSAGES=zh_CN.UTF-8
unset LC_ALL

Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp &
xvfb=$!
# Wine from the PATH, or where Debian puts it.
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
trap '"$wineserver" -k 2>/dev/null || true; kill "$xvfb" 2>/dev/null || true' EXIT
sleep 2
# Wine's desktop follows the display of the first program of the prefix.
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w
DISPLAY="$display" QINGHE_INSTALLER_SHOTS="$PWD/docs" packaging/test-installer-pages.sh \
    "$build/qinghe-setup.exe" "$version" "$build/packaging/qinghe-installer-probe.exe"
pictures=(docs/installer-welcome.png docs/installer-folder.png docs/installer-finish.png
    docs/uninstaller-question.png)
if command -v optipng >/dev/null; then
    optipng -quiet -o5 -strip all "${pictures[@]}"
fi
echo "wrote ${pictures[*]}"
