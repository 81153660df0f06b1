#!/usr/bin/env bash
# Formats every tracked .cpp and .h file as the repository's .clang-format says, with clang-format
# 14: other versions lay the same code out differently.
#   scripts/format.sh           rewrite the files in place
#   scripts/format.sh --check   change nothing; name every place not formatted and fail
#   CLANG_FORMAT=path scripts/format.sh   another clang-format 14
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
format="${CLANG_FORMAT:-$(command -v clang-format-14 || command -v clang-format || true)}"
if [[ -z $format ]] || ! "$format" --version | grep -q ' version 14\.'; then
    echo "format.sh: clang-format 14 not found (CLANG_FORMAT=${format:-unset})" >&2
    exit 1
fi
mode=(-i)
if [[ ${1:-} == --check ]]; then
    mode=(--dry-run --Werror)
fi
if ! git ls-files -z -- '*.cpp' '*.h' | xargs -0 "$format" "${mode[@]}"; then
    echo "format.sh: the places above are not formatted (scripts/format.sh formats them)" >&2
    exit 1
fi
