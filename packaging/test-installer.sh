#!/usr/bin/env bash
# Installs qinghe-setup.exe silently under Wine into a folder with a Chinese name, converts a file
# with the installed qinghe-cli.exe, runs the installed qinghe.exe through a folder chosen in its
# folder browser (tests/tools/win32/test-window-run.sh), and uninstalls it again: nothing may be
# left but the user's settings in %APPDATA%, which a silent uninstall keeps. On the way: the setup
# program and the uninstaller carry the program's icon and no other, the setup program's version
# information, and the entry in the list of installed programs.
#   packaging/test-installer.sh path/to/qinghe-setup.exe path/to/qinghe.ico VERSION \
#       path/to/qinghe-window-probe.exe path/to/qinghe-installer-probe.exe
# Wine's settings (WINEPREFIX and so on) come from the environment, as scripts/windows.sh sets them.
set -euo pipefail
setup=$(realpath "$1")
icon=$(realpath "$2")
version=$3
window_probe=$(realpath "$4")
probe=$(realpath "$5")
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
drive_c="${WINEPREFIX:-$HOME/.wine}/drive_c"
folder='C:\青禾测试安装'
installed="$drive_c/青禾测试安装"
rm -rf "$installed"
fail() {
    echo "$1"
    exit 1
}
windows_path() { echo "Z:${1//\//\\}"; }
# Each NAME=VALUE line expected is in the probe's output.
expect() {
    local output=$1 line
    shift
    for line; do
        grep -qxF "$line" <<<"$output" || fail "not $line in: $output"
    done
}

resources=$("$wine" "$probe" --resources "$(windows_path "$setup")" "$(windows_path "$icon")") ||
    fail "qinghe-setup.exe: $resources"
expect "$resources" "ProductName=青禾·文件编码转换器" "ProductVersion=$version" "CompanyName=青禾"

# The user's settings, which the uninstall is to keep.
appdata=$("$wine" winepath -u "$("$wine" cmd /c echo %APPDATA% | tr -d '\r')")
settings="$appdata/qinghe/程序配置.ini"
work=$(mktemp -d)
trap 'rm -rf "$work" "$appdata/qinghe"' EXIT
mkdir -p "$appdata/qinghe"
printf '[基本配置]\r\n过滤=*.md\r\n' | iconv -f UTF-8 -t GBK >"$settings"
cp "$settings" "$work/settings"

"$wine" "$setup" /S "/D=$folder"
[[ -f $installed/qinghe.exe && -f $installed/qinghe-cli.exe && -f $installed/uninstall.exe ]] ||
    fail "the installer did not put the programs in $folder"
shortcut="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/青禾·文件编码转换器.lnk"
[[ -f $shortcut ]] || fail "no Start-menu entry"
resources=$("$wine" "$probe" --resources "$folder\\uninstall.exe" "$(windows_path "$icon")") ||
    fail "uninstall.exe: $resources"

# The entry in the list of installed programs, its size that of the folder in KiB.
entry=$("$wine" "$probe" --registry 'Software\Microsoft\Windows\CurrentVersion\Uninstall\qinghe') ||
    fail "no uninstall entry: $entry"
expect "$entry" "DisplayName=青禾·文件编码转换器" "Publisher=青禾" "DisplayVersion=$version" \
    "DisplayIcon=$folder\\qinghe.exe" "UninstallString=\"$folder\\uninstall.exe\""
size=$(sed -n 's/^EstimatedSize=//p' <<<"$entry")
kib=$(find "$installed" -type f -printf '%s\n' | awk '{ bytes += $1 } END { print int(bytes / 1024) }')
((size >= kib - 1 && size <= kib + 1)) || fail "EstimatedSize=$size for $kib KiB"

printf '\xd6\xd0\xce\xc4\r\n' >"$work/中文.txt" # 中文 in GBK
"$wine" "$folder\\qinghe-cli.exe" -q --to utf8 -o "Z:$work/out" "Z:$work/中文.txt"
[[ $(xxd -p "$work/out/中文.txt") == efbbbfe4b8ade696870d0a ]] ||
    fail "the installed qinghe-cli.exe did not convert"

QINGHE_IN_PLACE=1 "$(dirname "$0")/../tests/tools/win32/test-window-run.sh" folder "$installed/qinghe.exe" \
    "$window_probe"

# Silent, as the list of installed programs asks for it. The uninstaller would copy itself
# elsewhere and return at once; run from a copy (_?= names the folder it removes), it returns
# when it is done.
cp "$installed/uninstall.exe" "$work/uninstall.exe"
"$wine" "$work/uninstall.exe" /S "_?=$folder"
[[ ! -e $installed ]] || { ls -la "$installed"; fail "the uninstaller left $folder behind"; }
[[ ! -e $shortcut ]] || fail "the uninstaller left the Start-menu entry"
entry=$("$wine" "$probe" --registry 'Software\Microsoft\Windows\CurrentVersion\Uninstall\qinghe') &&
    fail "the uninstaller left its entry: $entry"
cmp -s "$settings" "$work/settings" || fail "the silent uninstall did not keep the user's settings"
echo "installed, converted and uninstalled: $(stat -c %s "$setup") bytes"
