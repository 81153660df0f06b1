#!/usr/bin/env bash
# Makes the Debian package of the window and the command line and prints its path:
#   packaging/make-deb.sh [BUILD_DIR]      (default build-deb)
# A Release build for /usr, of what the package holds only (the tests are not built).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh deb >&2
build=${1:-build-deb}
# A fresh cache: what was cached for another prefix (the README's address that the window opens)
# must not carry over into the package.
rm -f "$build/CMakeCache.txt"
cmake -S . -B "$build" -DCMAKE_INSTALL_PREFIX=/usr -DQINGHE_BUILD_BENCH=OFF \
    -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >&2
cmake --build "$build" -j "$(nproc)" --target qinghe qinghe-cli qinghe-manual qinghe-cli-manual >&2
rm -rf "$build/deb"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$build/deb" >&2
realpath "$build"/deb/qinghe_*.deb
