#!/usr/bin/env bash
# The Debian package as a user meets it: made by packaging/make-deb.sh, installed with dpkg (apt
# fetching what it lacks), both programs run from the installed paths, a real conversion, the
# manual pages, completions, desktop entry and AppStream data checked where the system looks for
# them; then removed, and nothing of it may be left.
#   packaging/test-deb.sh [BUILD_DIR]      (default build-deb)
# It installs into /usr, so it needs root (as CI runs) or sudo, and refuses to replace a qinghe
# installed otherwise.
set -euo pipefail
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR
cd "$(dirname "$0")/.."
source=$PWD
as_root=()
if [[ $(id -u) -ne 0 ]]; then
    if ! sudo -n true 2>/dev/null; then
        echo "test-deb.sh installs the package into /usr: run it as root or with sudo" >&2
        exit 1
    fi
    as_root=(sudo -n)
fi
ok() { echo "ok: $*"; }
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

deb=$(packaging/make-deb.sh "${1:-build-deb}")
version=$(dpkg-deb -f "$deb" Version)
echo "$deb:"
dpkg-deb -c "$deb"
mapfile -t files < <(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {sub(/^\./, "", $6); print $6}')
for expected in /usr/bin/qinghe /usr/bin/qinghe-cli /usr/share/applications/qinghe.desktop \
    /usr/share/icons/hicolor/scalable/apps/qinghe.svg /usr/share/man/man1/qinghe-cli.1.gz \
    /usr/share/man/man1/qinghe.1.gz /usr/share/bash-completion/completions/qinghe-cli \
    /usr/share/zsh/vendor-completions/_qinghe-cli /usr/share/doc/qinghe/README.md; do
    printf '%s\n' "${files[@]}" | grep -qx "$expected" || fail "the package lacks $expected"
done
metainfo=$(printf '%s\n' "${files[@]}" | grep '^/usr/share/metainfo/.*\.metainfo\.xml$') ||
    fail "the package has no AppStream data"
ok "the package holds the programs, manual pages, completions, desktop entry, icon, AppStream data and README"

if dpkg-query -W -f='${Status}' qinghe 2>/dev/null | grep -q ' installed$'; then
    fail "a package qinghe is installed already; this test would remove it"
fi
for file in "${files[@]}"; do
    [[ ! -e $file ]] || fail "$file is there already; this test would replace and remove it"
done

scratch=$(mktemp -d)
installed=0
cleanup() {
    if ((installed)); then
        "${as_root[@]}" dpkg -r qinghe >/dev/null || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT
installed=1
export DEBIAN_FRONTEND=noninteractive
if ! "${as_root[@]}" dpkg -i "$deb"; then
    "${as_root[@]}" apt-get update -qq
    "${as_root[@]}" apt-get install -f -y -qq
fi
[[ $(dpkg-query -W -f='${Status} ${Version}' qinghe) == "install ok installed $version" ]] ||
    fail "dpkg does not have qinghe $version installed"
for file in "${files[@]}"; do
    [[ -e $file ]] || fail "$file is missing after the install (a path-exclude of dpkg?)"
done
ok "dpkg -i installed qinghe $version"

# The command line: its version, a GBK file converted in place and standard input to standard
# output ("中文" is D6D0 CEC4 in GBK, E4B8AD E69687 in UTF-8).
[[ $(/usr/bin/qinghe-cli --version) == "qinghe-cli ${version%-*}"* ]] ||
    fail "qinghe-cli --version says $(/usr/bin/qinghe-cli --version)"
mkdir "$scratch/docs"
printf '\xd6\xd0\xce\xc4\r\n' >"$scratch/docs/a.txt"
/usr/bin/qinghe-cli --to utf8 --no-bom -i -r "$scratch/docs" >"$scratch/out" ||
    fail "the conversion failed: $(cat "$scratch/out")"
[[ $(od -An -tx1 "$scratch/docs/a.txt" | tr -d ' \n') == e4b8ade696870d0a ]] ||
    fail "the file converted holds $(od -An -tx1 "$scratch/docs/a.txt")"
[[ $(printf '\xd6\xd0\xce\xc4' | /usr/bin/qinghe-cli --to utf8 --no-bom - | od -An -tx1 |
    tr -d ' \n') == e4b8ade69687 ]] || fail "standard input was not converted"
ok "qinghe-cli --version, a GBK file to UTF-8 in place, standard input to standard output"

# The window on an X display of its own: the platform plugin it depends on loads and it runs
# until stopped. Its settings go to a folder of the test's.
status=0
XDG_CONFIG_HOME=$scratch/config xvfb-run -a timeout 10 /usr/bin/qinghe >"$scratch/window" 2>&1 ||
    status=$?
[[ $status -eq 124 ]] || fail "the window stopped by itself (status $status): $(cat "$scratch/window")"
ok "qinghe runs on an X display"
# The pages the window's tiles open, where they are files: the program's constant strings that are
# file addresses (whole ones, ending where the string ends).
objcopy -O binary --only-section=.rodata /usr/bin/qinghe "$scratch/strings"
while read -r address; do
    [[ -f ${address#file://} ]] || fail "the window opens $address, which is not installed"
    ok "the window's tiles open $address, installed"
done < <(grep -aoP 'file://[!-~]+(?=\x00)' "$scratch/strings" | sort -u)

# The manual pages, found by man and whatis, formatted without warnings.
for page in qinghe-cli qinghe; do
    [[ $(man -w "$page") == /usr/share/man/man1/$page.1.gz ]] || fail "man does not find $page"
    warnings=$(LC_ALL=C.UTF-8 man --warnings -l "/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
    [[ -z $warnings ]] || fail "man warns about $page.1: $warnings"
done
ok "man finds both pages, man --warnings prints nothing"

# The completions, where the shells look for them.
completion=$(bash --norc -c 'source /usr/share/bash-completion/completions/qinghe-cli
                             complete -p qinghe-cli') || true
[[ $completion == "complete -F _qinghe_cli qinghe-cli" ]] || fail "bash: $completion"
completion=$(bash --norc -c 'source /usr/share/bash-completion/bash_completion
                             __load_completion qinghe-cli; complete -p qinghe-cli') || true
[[ $completion == "complete -F _qinghe_cli qinghe-cli" ]] ||
    fail "bash-completion does not load the completion: $completion"
offered=$(timeout 60 zsh -f "$source/packaging/linux/zsh-completions.zsh" 'qinghe-cli --scr') ||
    fail "zsh's completion could not be tried"
[[ $offered == --script ]] || fail "zsh completes --scr with: $offered"
ok "bash (alone and through bash-completion) and zsh complete qinghe-cli"

desktop-file-validate /usr/share/applications/qinghe.desktop || fail "the desktop entry is invalid"
appstreamcli validate --no-net "$metainfo" || fail "the AppStream data is invalid"
ok "the desktop entry and the AppStream data are valid"

installed=0
"${as_root[@]}" dpkg -r qinghe
status=$(dpkg-query -W -f='${Status}' qinghe 2>/dev/null || true)
[[ -z $status || $status == *not-installed ]] || fail "after dpkg -r, qinghe is \"$status\""
for file in "${files[@]}" /usr/share/doc/qinghe; do
    [[ ! -e $file ]] || fail "$file is left after dpkg -r"
done
ok "dpkg -r removed qinghe and every file of it"
