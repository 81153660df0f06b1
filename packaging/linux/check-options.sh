#!/usr/bin/env bash
# check-options.sh QINGHE_CLI PAGE BASH_COMPLETION ZSH_COMPLETION
# The options `qinghe-cli --help` lists are those of the manual page's 选项 and those the bash and
# zsh completions offer, neither more nor fewer; the encodings and script modes the completions
# offer are ones the program takes, and paths are completed; the page formats without warnings.
# An option added to the program is one entry in each of the three.
set -euo pipefail
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR
# Absolute paths: the checks of path completion run in a folder of their own.
cli=$(realpath "$1") page=$(realpath "$2") bash_completion=$(realpath "$3")
zsh_completion=$(realpath "$4")
here=$(cd "$(dirname "$0")" && pwd)
for tool in man lexgrog zsh; do
    if ! command -v "$tool" >/dev/null; then
        echo "needs $tool: scripts/deps.sh installs it" >&2
        exit 1
    fi
done
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
# same WHAT EXPECTED ACTUAL: two sorted lists of words, told apart.
same() {
    local missing extra
    missing=$(comm -23 <(echo "$2") <(echo "$3") | tr '\n' ' ')
    extra=$(comm -13 <(echo "$2") <(echo "$3") | tr '\n' ' ')
    [[ -z $missing ]] || fail "$1 lacks $missing"
    [[ -z $extra ]] || fail "$1 has also $extra"
}
words() { tr ' ' '\n' | sed '/^$/d' | sort -u; }

# "  -f,--filter PATTERN=*.txt  ..." gives -f and --filter; "--backup[=SUFFIX]" gives --backup.
help=$("$cli" --help | sed -n 's/^  \(-[^ ]*\).*/\1/p' | tr ',' '\n' | sed 's/[=[{].*//' | sort -u)
[[ -n $help ]] || fail "no option found in qinghe-cli --help"

# The line after each .TP of the section 选项 names its options.
page_options=$(awk '/^\.SH /{options = ($2 == "选项")} options && tag {print; tag = 0}
                    options && /^\.TP/{tag = 1}' "$page" |
    sed 's/\\-/-/g; s/\\f[BIRP]//g' | grep -oE -- '(^|[ "])--?[A-Za-z][A-Za-z0-9-]*' |
    sed 's/^[ "]//' | sort -u)
same "the manual page's 选项" "$help" "$page_options"

# Bash: the completion function itself, on the words of a command line being typed.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/结果 folder"
touch "$scratch/a b.txt"
cd "$scratch"
bash_words() {
    # compopt only works inside a completion that bash runs; here it has nothing to do.
    bash -c 'source "$1"; shift; compopt() { :; }
             COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _qinghe_cli
             printf "%s\n" "${COMPREPLY[@]}"' - "$bash_completion" "$@" | sort -u
}
same "the bash completion" "$help" "$(bash_words qinghe-cli -)"
zsh_words() {
    timeout 60 zsh -f "$here/zsh-completions.zsh" "$1" "$(dirname "$zsh_completion")" | sort -u
}
same "the zsh completion" "$help" "$(zsh_words 'qinghe-cli -')"

# The values offered for --from, --to, --script, --eol, --rename-from and --region, the same in
# both shells, each taken by the program (2 is its status for a usage error; a file that is not
# there is none). A region goes with a script mode.
for option in --from --to --script --eol --rename-from --region; do
    offered=$(bash_words qinghe-cli "$option" '')
    [[ $(echo "$offered" | wc -w) -ge 2 ]] || fail "bash offers no values for $option"
    same "zsh's values for $option" "$offered" "$(zsh_words "qinghe-cli $option=")"
    same "bash's values for $option=" "$offered" "$(bash_words qinghe-cli "$option" = '')"
    with=()
    [[ $option != --region ]] || with=(--script s2t)
    for value in $offered; do
        status=0
        "$cli" "${with[@]}" "$option" "$value" --dry-run no-such-file >/dev/null 2>&1 || status=$?
        [[ $status -ne 2 ]] || fail "qinghe-cli does not take $option $value, which is offered"
    done
done
[[ $(bash_words qinghe-cli --to = u) == $'utf16be\nutf16le\nutf8' ]] ||
    fail "bash does not complete --to=u to the UTF encodings"

# Paths: files and folders as arguments, only folders for --output-dir.
same "bash's paths" "$(printf '%s\n' 'a b.txt' '结果 folder' | sort)" "$(bash_words qinghe-cli '')"
same "bash's folders for -o" "结果 folder" "$(bash_words qinghe-cli -o '')"
same "bash's suffixes for --backup=" "" "$(bash_words qinghe-cli --backup = '')"
same "bash's paths after --backup" "$(printf '%s\n' 'a b.txt' '结果 folder' | sort)" \
    "$(bash_words qinghe-cli --backup '')"
same "zsh's paths" "$(printf '%s\n' 'a\ b.txt' '结果\ folder' | sort)" "$(zsh_words 'qinghe-cli ')"
same "zsh's folders for -o" '结果\ folder' "$(zsh_words 'qinghe-cli -o ')"

# The page in a UTF-8 locale, as its readers have it: no warning of any kind at the usual width,
# and a NAME line for whatis.
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
warnings+=$'\n'$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=w -l "$page" 2>&1 >/dev/null)
[[ -z ${warnings//$'\n'} ]] || fail "man warns about $page:"$'\n'"$warnings"
lexgrog "$page" >/dev/null || fail "whatis finds no NAME line in $page"

if ((failures > 0)); then
    exit 1
fi
echo "The manual page and both completions name the $(echo "$help" | wc -l) option names of --help"
