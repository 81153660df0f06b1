#!/usr/bin/env bash
# Installs the Debian 12 packages the project needs, only those that are missing, and fetches
# OpenCC 1.4.2's dictionaries (scripts/fetch-opencc.sh).
#   scripts/deps.sh          build, test and run
#   scripts/deps.sh bench    also the reference tools and real Chinese text used by bench/, and
#                            what bench/opencc-reference.sh builds OpenCC 1.4.2's converter with
#   scripts/deps.sh windows  also the mingw-w64 cross compiler, Wine, GoogleTest's sources, NSIS,
#                            Xvfb with a CJK face for the window's test under Wine, and the
#                            zh_CN.UTF-8 locale, from which Wine takes a Chinese Windows' code
#                            page 936
#   scripts/deps.sh deb      also what the Debian package is made and checked with
#                            (packaging/make-deb.sh, packaging/test-deb.sh)
set -euo pipefail

packages=(
    cmake g++ make pkg-config curl ca-certificates
    qt6-base-dev libgl-dev qt6-translations-l10n
    libicu-dev
    libopencc-dev libopencc1.1
    libcli11-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    fonts-wqy-zenhei clang-format
    man-db zsh
)
if [[ "${1:-}" == windows ]]; then
    packages+=(g++-mingw-w64-x86-64-posix wine64 googletest nsis xxd xvfb xauth fonts-noto-cjk
               locales)
fi
if [[ "${1:-}" == deb ]]; then
    packages+=(dpkg-dev appstream desktop-file-utils bash-completion xvfb xauth)
fi
if [[ "${1:-}" == bench ]]; then
    packages+=(opencc manpages-zh fortunes-zh debian-reference-zh-cn debian-reference-zh-tw manpages-ja
               debian-faq-ko libreoffice-help-ko git wget make gettext libc-l10n procps
               python3 hyperfine time libmarisa-dev rapidjson-dev libtclap-dev)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed'; then
        missing+=("$p")
    fi
done
sudo=()
if [[ $(id -u) -ne 0 ]]; then
    sudo=(sudo)
fi
if ((${#missing[@]} > 0)); then
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
        "${missing[@]}"
fi
if [[ "${1:-}" == windows ]] && ! locale -a | grep -qx 'zh_CN\.utf8'; then
    echo "Generating the zh_CN.UTF-8 locale"
    "${sudo[@]}" localedef -i zh_CN -f UTF-8 zh_CN.UTF-8
fi
"$(dirname "$0")/fetch-opencc.sh"
