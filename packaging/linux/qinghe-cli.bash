# Bash completion for qinghe-cli: its options, the encodings and script modes they take, and
# paths. Self-contained, so that it also works where the bash-completion package is not loaded.
# check-manual.sh keeps the option list equal to the one of `qinghe-cli --help`.

_qinghe_cli() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD - 1]}
    local equals=
    # "--to=u": bash splits the word at "=", leaving the option two words back.
    if [[ $cur == = ]]; then
        cur= equals=1
    elif [[ $prev == = && $COMP_CWORD -ge 2 ]]; then
        prev=${COMP_WORDS[COMP_CWORD - 2]} equals=1
    fi
    # --backup takes its suffix only as "--backup=.orig"; after a space comes a path.
    if [[ $prev == --backup && -n $equals ]]; then
        COMPREPLY=()
        return
    fi

    local options='-h --help -V --version --from --to --bom --no-bom --eol --keep-declarations
        --allow-lossy --allow-metadata-loss --script --region -f --filter --keep-time -n --dry-run
        -r --recursive -o --output-dir -i --in-place --backup --detect --rename-from -v --verbose
        -q --quiet --utf8'
    local encodings='ansi gbk gb18030 big5 sjis eucjp euckr utf8 utf16le utf16be'
    local words
    case $prev in
    --from) words="auto $encodings" ;;
    --to) words="keep $encodings" ;;
    --script) words='none s2t t2s s2big5 t2big5 big52s big52t s2twp s2hk tw2sp hk2s' ;;
    --region) words='tw hk' ;;
    --eol) words='keep crlf lf' ;;
    --rename-from) words='gbk big5 auto' ;;
    -f | --filter)
        # A pattern such as "*.txt;*.htm*": nothing to offer.
        COMPREPLY=()
        return
        ;;
    -o | --output-dir)
        compopt -o filenames
        mapfile -t COMPREPLY < <(compgen -d -- "$cur")
        return
        ;;
    *)
        if [[ $cur == -* ]]; then
            words=$options
        else
            compopt -o filenames
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            return
        fi
        ;;
    esac
    mapfile -t COMPREPLY < <(compgen -W "$words" -- "$cur")
}
complete -F _qinghe_cli qinghe-cli
