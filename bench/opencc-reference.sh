#!/usr/bin/env bash
# Builds OpenCC 1.4.2's own command-line converter from the sources that its npm package carries
# (scripts/fetch-opencc.sh unpacks it), as the reference of bench/script_accuracy.py; nothing of
# ours links it. It runs on the built dictionaries of the same package (prebuilds/assets).
#   bench/opencc-reference.sh        builds it once, then prints its path
# Needs libmarisa-dev, rapidjson-dev and libtclap-dev (scripts/deps.sh bench). The package lacks
# darts-clone, whose double arrays serve only .ocd dictionaries, which 1.4.2's configurations do
# not name: a header of ours that refuses them stands in for it.
set -euo pipefail
cd "$(dirname "$0")/.."
package=build-deps/opencc-1.4.2
out=build-deps/opencc-1.4.2-reference
if [[ ! -x $out/opencc ]]; then
    scripts/fetch-opencc.sh
    [[ -f $package/.unpacked ]] || { echo "error: $package is missing" >&2; exit 1; }
    mkdir -p "$out/include" "$out/obj"
    cat >"$out/include/darts.h" <<'EOF'
#pragma once
#include <cstddef>
#include <stdexcept>
namespace Darts {
class DoubleArray {
public:
    typedef int value_type;
    struct result_pair_type {
        value_type value;
        std::size_t length;
    };
    std::size_t unit_size() const { return 4; }
    std::size_t size() const { return 0; }
    std::size_t total_size() const { return 0; }
    const void* array() const { Refuse(); }
    void set_array(const void*, std::size_t = 0) { Refuse(); }
    bool validate(value_type) const { Refuse(); }
    int build(std::size_t, const char* const*, const std::size_t* = 0, const value_type* = 0,
              int (*)(std::size_t, std::size_t) = 0) { Refuse(); }
    template <class U> void exactMatchSearch(const char*, U&, std::size_t = 0, std::size_t = 0) const {
        Refuse();
    }
    template <class U>
    std::size_t commonPrefixSearch(const char*, U*, std::size_t, std::size_t = 0,
                                   std::size_t = 0) const {
        Refuse();
    }

private:
    [[noreturn]] static void Refuse() { throw std::runtime_error(".ocd dictionaries are not built in"); }
};
} // namespace Darts
EOF
    sources=()
    for f in "$package"/src/*.cpp; do
        [[ $f == *Test.cpp || $f == */py_opencc.cpp ]] || sources+=("$f")
    done
    sources+=("$package"/src/tools/{CommandLine,CommandLineMain,PlatformIO}.cpp)
    printf '%s\n' "${sources[@]}" | xargs -P "$(nproc)" -I{} sh -c \
        'g++ -std=c++17 -O2 -w -DOPENCC_VERSION="\"1.4.2\"" -DPKGDATADIR="\"/nonexistent\"" \
            -I"$1/include" -I"$2/src" -I"$2" -I/usr/include/rapidjson -c "{}" \
            -o "$1/obj/$(basename "{}" .cpp).o"' _ "$out" "$package"
    g++ "$out"/obj/*.o -lmarisa -ldl -o "$out/opencc"
fi
echo "$out/opencc"
