#!/usr/bin/env bash
# Scores encoding detection of qinghe-cli against uchardet and charset-normalizer on a labelled
# corpus of real Chinese, Japanese and Korean text and of source code with Chinese comments.
#   bench/detect_bench.sh [--code] [path/to/qinghe-cli] [detect_bench.py options, e.g. --by-class]
# --code scores whole source files and documents instead (bench/make_code_corpus.py), one block
# per kind of file. Without a path, qinghe-cli is built in Release in build-bench/. Installs the
# Debian packages it needs when they are missing. The corpus is made once, in bench/data/detect/
# or bench/data/detect-code/ (ignored by git), and made again when its maker changes.
set -euo pipefail
cd "$(dirname "$0")/.."

corpus=bench/data/detect
maker=bench/make_detect_corpus.py
if [[ ${1:-} == --code ]]; then
    shift
    corpus=bench/data/detect-code
    maker=bench/make_code_corpus.py
    set -- "$@" --by-class
fi

# The text the corpora are made of comes with the benchmarks' packages; the peers are our own.
scripts/deps.sh bench
packages=(uchardet python3-charset-normalizer libc6-dev)
missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed'; then
        missing+=("$p")
    fi
done
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo=()
    if [[ $(id -u) -ne 0 ]]; then
        sudo=(sudo)
    fi
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
        "${missing[@]}"
fi

if [[ $# -gt 0 && $1 != -* ]]; then
    cli=$1
    shift
else
    scripts/deps.sh
    cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQINGHE_BUILD_UI=OFF > /dev/null
    cmake --build build-bench -j2 --target qinghe-cli
    cli=build-bench/cli/qinghe-cli
fi

# Debian's python, so that charset-normalizer is the packaged one and not another installed copy.
python=/usr/bin/python3
if [[ ! -f $corpus/manifest.tsv || $maker -nt $corpus/manifest.tsv ]]; then
    rm -rf "$corpus" "$corpus.tmp"
    "$python" "$maker" "$corpus.tmp"
    mv "$corpus.tmp" "$corpus"
fi
"$python" bench/detect_bench.py "$corpus" --qinghe "$cli" "$@"
