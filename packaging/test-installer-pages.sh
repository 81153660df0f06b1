#!/usr/bin/env bash
# Installs qinghe-setup.exe under Wine through its pages, as a user does: the welcome page, the
# folder page (a folder with a Chinese name typed in), the progress, and the finish page, whose box
# 运行青禾, left checked, starts the window. Then uninstalls it through its pages, answering yes
# to the question whether the user's settings in %APPDATA% go too. The probe
# (packaging/windows/InstallerProbe.cpp) steps through the pages and prints their controls, which
# are checked here: Chinese throughout, the product's name and version where the packager's name
# would be.
#   packaging/test-installer-pages.sh path/to/qinghe-setup.exe VERSION path/to/qinghe-installer-probe.exe
# With QINGHE_INSTALLER_SHOTS=FOLDER it also takes pictures of the welcome, folder and finish pages
# and of the question (ImageMagick's import), as docs/take-installer-screenshots.sh asks.
# Wine's settings (WINEPREFIX and so on) come from the environment, as scripts/windows.sh sets them.
set -euo pipefail
if [[ -z ${DISPLAY:-} ]]; then
    exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi
setup=$(realpath "$1")
version=$2
probe=$(realpath "$3")
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
drive_c="${WINEPREFIX:-$HOME/.wine}/drive_c"
folder='C:\Program Files\青禾'
installed="$drive_c/Program Files/青禾"
product=青禾·文件编码转换器
appdata_windows=$("$wine" cmd /c echo %APPDATA% | tr -d '\r')
appdata=$("$wine" winepath -u "$appdata_windows")
work=$(mktemp -d)
installer=
trap '[[ -n $installer ]] && kill "$installer" 2>/dev/null; rm -rf "$work" "$installed" "$appdata/qinghe"' \
    EXIT
rm -rf "$installed"
fail() {
    echo "$1"
    exit 1
}
# Each text given starts a line the probe printed (page, class, caption, state, apart by tabs).
expect() {
    local output=$1 line
    shift
    for line; do
        want=$line awk 'index($0, ENVIRON["want"]) == 1 { found = 1 } END { exit !found }' \
            <<<"$output" || fail "no \"$line\" in: $output"
    done
}
declare -A pictures=([welcome]=installer-welcome.png [folder]=installer-folder.png
    [finish]=installer-finish.png [question]=uninstaller-question.png)
# Runs the probe. With pictures asked for, it waits at each page for a line on its input, sent
# once the picture is taken.
drive() {
    if [[ -z ${QINGHE_INSTALLER_SHOTS:-} ]]; then
        "$wine" "$probe" "$@"
        return
    fi
    rm -f "$work/go"
    mkfifo "$work/go"
    # shellcheck disable=SC2094 # a pipe between the two, not a file
    "$wine" "$probe" "$@" --pause <"$work/go" | while IFS= read -r line; do
        if [[ $line == shot\ * ]]; then
            read -r _ page left top width height <<<"$line"
            if [[ -n ${pictures[$page]:-} ]]; then
                import -window root -crop "${width}x${height}+$left+$top" +repage \
                    "$QINGHE_INSTALLER_SHOTS/${pictures[$page]}"
            fi
            echo >&3
        else
            echo "$line"
        fi
    done 3>"$work/go"
}

"$wine" "$setup" &
installer=$!
pages=$(drive --install "$folder") || fail "the probe failed: $pages"
wait "$installer" || fail "the installer failed"
installer=
expect "$pages" $'welcome\ttitle\t'"$product 安装" \
    $'welcome\tStatic\t'"欢迎安装$product"$'\t' \
    $'folder\tStatic\t'"$product $version"$'\t' \
    $'folder\tEdit\t'"$folder"$'\t' \
    $'folder\tButton\t安装(&I)\t' \
    $'finish\tButton\t运行青禾\tchecked' \
    $'finish\tButton\t完成(&F)\t'
! grep -i nullsoft <<<"$pages" || fail "a page shows the packager's name"
# Not as administrator, as the installer runs, but by the desktop's shell.
expect "$pages" $'started\t'"$product"
grep -q $'\tnot by the installer$' <<<"$pages" || fail "the installer started the window itself"
[[ -f $installed/qinghe.exe && -f $installed/uninstall.exe ]] ||
    fail "the installer did not put the programs in $folder"

# The user's settings, which the uninstaller asks about.
mkdir -p "$appdata/qinghe"
printf '[基本配置]\r\n' >"$appdata/qinghe/程序配置.ini"
"$wine" "$folder\\uninstall.exe"
pages=$(drive --uninstall yes) || fail "the probe failed: $pages"
expect "$pages" $'confirm\ttitle\t'"$product 卸载" \
    $'confirm\tEdit\t'"$folder\\"$'\t' \
    $'confirm\tButton\t卸载(&U)\t' \
    $'question\tStatic\t是否同时删除您的设置（程序配置.ini）？    位于：'"$appdata_windows\\qinghe"$'\t' \
    $'uninstalled\tStatic\t卸载完成\t'
! grep -i nullsoft <<<"$pages" || fail "a page of the uninstaller shows the packager's name"
[[ ! -e $installed ]] || fail "the uninstaller left $folder behind"
[[ ! -e $appdata/qinghe ]] || fail "the settings were to go, asked for"
echo "installed and uninstalled through the pages: welcome, folder, finish (运行青禾), question"
