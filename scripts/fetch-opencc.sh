#!/usr/bin/env bash
# Fetches OpenCC 1.4.2 from the npm registry, the version whose text dictionaries the
# Simplified/Traditional tables are folded from, checks it against its pinned checksum and unpacks
# it into build-deps/opencc-1.4.2/ (the package's data/dictionary/*.txt, and for bench/ the
# sources and built dictionaries of its own converter).
#   scripts/fetch-opencc.sh
# Needs no Node. Without network it says so and exits 0: the build then folds Debian's OpenCC
# data instead and says so when it is configured. A download that does not match the checksum is
# an error, and nothing is unpacked.
set -euo pipefail
cd "$(dirname "$0")/.."
version=1.4.2
sha256=5b5e89fb0aeb98963892203f3665611816b4c2e22b1131ee74ccba2976de4515
url="https://registry.npmjs.org/opencc/-/opencc-$version.tgz"
dest="build-deps/opencc-$version"

[[ -f $dest/.unpacked ]] && exit 0
mkdir -p build-deps
tarball="build-deps/opencc-$version.tgz"
if ! curl -sSfL --retry 2 -o "$tarball.part" "$url"; then
    rm -f "$tarball.part"
    echo "warning: could not fetch $url; the build will fold Debian's OpenCC data" >&2
    exit 0
fi
if ! echo "$sha256  $tarball.part" | sha256sum -c --quiet - >/dev/null 2>&1; then
    rm -f "$tarball.part"
    echo "error: $url does not match its pinned checksum" >&2
    exit 1
fi
mv "$tarball.part" "$tarball"
rm -rf "$dest"
mkdir -p "$dest"
tar -xzf "$tarball" -C "$dest" --strip-components=1
touch "$dest/.unpacked"
echo "OpenCC $version unpacked in $dest"
