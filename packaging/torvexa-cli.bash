# bash completion for torvexa-cli: its commands, each command's options, the
# values of --overwrite, folders for -d, and archives (*.ace) as the operand.

_torvexa_cli_files() {
    # $1: compgen's action; $2: a filter pattern, or empty.
    local IFS=$'\n'
    compopt -o filenames 2>/dev/null
    if [[ -n $2 ]]; then
        COMPREPLY+=($(compgen "$1" -X "$2" -- "$cur"))
    else
        COMPREPLY+=($(compgen "$1" -- "$cur"))
    fi
}

_torvexa_cli() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()
    if ((COMP_CWORD == 1)); then
        COMPREPLY=($(compgen -W "list l test t extract x info --help --version" -- "$cur"))
        return
    fi

    # "--name=value" reaches us as "--name", "=", "value".
    if [[ $prev == = ]] && ((COMP_CWORD >= 3)); then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    elif [[ $cur == = ]]; then
        cur=
    fi
    case $prev in
        -d | --dest)
            _torvexa_cli_files -d ""
            return
            ;;
        --password-file)
            _torvexa_cli_files -f ""
            return
            ;;
        --overwrite)
            COMPREPLY=($(compgen -W "ask always never" -- "$cur"))
            return
            ;;
        --into | --exclude)
            return # a name of the user's choosing
            ;;
    esac

    local options="--password-file -q --quiet -h --help --version"
    case ${COMP_WORDS[1]} in
        list | l) options+=" --json --exclude" ;;
        test | t) options+=" --json --exclude" ;;
        extract | x) options+=" -d --dest --into --flat -O --stdout -f --force --overwrite --exclude" ;;
        info) options+=" --json" ;;
        *) return ;;
    esac

    # Is the archive there yet? Options with a value take the next word.
    local i word archive= ended=
    for ((i = 2; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [[ -z $ended && $word == -- ]]; then
            ended=1
        elif [[ -z $ended && $word == -?* ]]; then
            case $word in
                -d | --dest | --into | --exclude | --password-file | --overwrite)
                    [[ ${COMP_WORDS[i + 1]} == = ]] && ((i++))
                    ((i++))
                    ;;
            esac
        elif [[ $word != = ]]; then
            archive=$word
            break
        fi
    done

    if [[ -z $ended && $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    elif [[ -z $archive ]]; then
        _torvexa_cli_files -d ""
        _torvexa_cli_files -f '!*.[Aa][Cc][Ee]'
    fi
}

complete -F _torvexa_cli torvexa-cli
