#!/usr/bin/env bash
# Builds the libFuzzer target with clang, ASan and UBSan in build-fuzz/ and runs it on a copy of
# the seed corpus (tests/fuzz/corpus stays as committed). Fails on any crash, sanitizer report or
# hang, and when clang's fuzzer cannot be installed or cannot build here (so that CI cannot pass
# without fuzzing); a failing input is kept in the build folder's artifacts/.
#   scripts/fuzz.sh [seconds]    default 60, in build-fuzz/
#   BUILD_DIR=x scripts/fuzz.sh  another build folder
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
scripts/deps.sh

# clang and its runtime libraries (libFuzzer among them); the build and tests do without them, so
# scripts/deps.sh leaves them out.
missing=()
for p in clang libclang-rt-14-dev; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed'; then
        missing+=("$p")
    fi
done
if ((${#missing[@]} > 0)); then
    echo "Installing: ${missing[*]}"
    sudo=()
    if [[ $(id -u) -ne 0 ]]; then
        sudo=(sudo -n)
    fi
    if ! { "${sudo[@]}" apt-get update -qq &&
           DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"; }; then
        echo "fuzz.sh: could not install ${missing[*]}; no fuzzing" >&2
        exit 1
    fi
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' \
    > "$work/probe.cpp"
if ! clang++ -fsanitize=fuzzer,address,undefined "$work/probe.cpp" -o "$work/probe"; then
    echo "fuzz.sh: clang++ cannot build a libFuzzer target here; no fuzzing" >&2
    exit 1
fi

build="${BUILD_DIR:-build-fuzz}"
CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQINGHE_BUILD_FUZZ=ON \
    -DQINGHE_SANITIZE=ON -DQINGHE_BUILD_UI=OFF -DQINGHE_BUILD_BENCH=OFF > "$work/cmake.log" ||
    { cat "$work/cmake.log"; exit 1; }
cmake --build "$build" --target text_fuzz -j "$(nproc)"

mkdir -p "$work/corpus"
cp tests/fuzz/corpus/* "$work/corpus/"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
echo "Fuzzing text_fuzz for ${seconds} s"
if "$build/tests/fuzz/text_fuzz" -max_len=4096 -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=2048 -artifact_prefix="$work/" "$work/corpus" > "$work/fuzz.log" 2>&1; then
    grep '^Done' "$work/fuzz.log" || true
    exit 0
fi
tail -n 60 "$work/fuzz.log"
mkdir -p "$build/artifacts"
for f in "$work"/crash-* "$work"/timeout-* "$work"/oom-* "$work"/leak-*; do
    [[ -e "$f" ]] || continue
    cp "$f" "$build/artifacts/"
    echo "Failing input $build/artifacts/$(basename "$f"):"
    od -An -tx1 -v "$f" | head -n 20
done
echo "fuzz.sh: text_fuzz failed"
exit 1
