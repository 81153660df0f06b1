# zsh -f zsh-completions.zsh LINE [FOLDER]
# Prints the words zsh's completion offers for LINE (as if Tab were pressed at its end), one a line,
# in an interactive zsh on a terminal of its own, with FOLDER's completion functions before the
# others. compadd is wrapped to print each word it is given.
zmodload zsh/zpty
zpty z zsh -f -i
# The markers are split where they are typed, so that the terminal's echo of them does not match.
zpty -w z "PS1=\$'\\x3cprompt\\x3e'; fpath=(${2:+${(q)2}} \$fpath)"
zpty -w z 'autoload -Uz compinit; compinit -u -D'
zpty -w z 'compadd() {
    if [[ ${@[1,(i)(-|--)]} == *-(O|A|D)\ * ]]; then builtin compadd "$@"; return; fi
    local -a words; builtin compadd -A words "$@"
    (( $#words )) && print -rl -- "<word>"${^words}
    builtin compadd "$@"
}'
zpty -w z "print '<rea''dy>'"
# Typing starts once the line editor waits for it: what comes earlier may be thrown away.
zpty -r z out '*<ready>*<prompt>*'
zpty -w -n z "$1"$'\t'
zpty -w z $'\C-u'"print '<do''ne>'"
zpty -r z out '*<done>*'
zpty -d z
for line in ${(f)out//$'\r'}; do
    if [[ $line == *'<word>'* ]]; then
        print -r -- ${line#*'<word>'}
    fi
done
