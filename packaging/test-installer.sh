#!/usr/bin/env bash
# Installs qinghe-setup.exe silently under Wine into a folder with a Chinese name, converts a file
# with the installed qinghe-cli.exe, runs the installed qinghe.exe through a folder chosen in its
# folder browser (tests/tools/win32/test-window-run.sh), and uninstalls it again: nothing may be left.
#   packaging/test-installer.sh path/to/qinghe-setup.exe path/to/qinghe-window-probe.exe
# Wine's settings (WINEPREFIX and so on) come from the environment, as scripts/windows.sh sets them.
set -euo pipefail
setup=$(realpath "$1")
probe=$(realpath "$2")
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
drive_c="${WINEPREFIX:-$HOME/.wine}/drive_c"
folder='C:\青禾测试安装'
installed="$drive_c/青禾测试安装"
rm -rf "$installed"

"$wine" "$setup" /S "/D=$folder"
[[ -f $installed/qinghe.exe && -f $installed/qinghe-cli.exe && -f $installed/uninstall.exe ]] ||
    { echo "the installer did not put the programs in $folder"; exit 1; }
shortcut="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/青禾·文件编码转换器.lnk"
[[ -f $shortcut ]] || { echo "no Start-menu entry"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '\xd6\xd0\xce\xc4\r\n' >"$work/中文.txt" # 中文 in GBK
"$wine" "$folder\\qinghe-cli.exe" -q --to utf8 -o "Z:$work/out" "Z:$work/中文.txt"
[[ $(xxd -p "$work/out/中文.txt") == efbbbfe4b8ade696870d0a ]] ||
    { echo "the installed qinghe-cli.exe did not convert"; exit 1; }

QINGHE_IN_PLACE=1 "$(dirname "$0")/../tests/tools/win32/test-window-run.sh" folder "$installed/qinghe.exe" \
    "$probe"

"$wine" "$folder\\uninstall.exe" /S
# The uninstaller copies itself elsewhere and returns at once; give it time to finish.
for _ in $(seq 50); do
    [[ -e $installed ]] || break
    sleep 0.2
done
[[ ! -e $installed ]] || { echo "the uninstaller left $folder behind"; ls -la "$installed"; exit 1; }
[[ ! -e $shortcut ]] || { echo "the uninstaller left the Start-menu entry"; exit 1; }
echo "installed, converted and uninstalled: $(stat -c %s "$setup") bytes"
