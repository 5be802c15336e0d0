# bash completion for kamplo-ic-sim: its options, files and devices where they take one, and
# the words of --write-faults.
_kamplo_ic_sim() {
    local cur prev words cword
    _init_completion || return
    case $prev in
        --device) _filedir; return ;;
        --memory|--card-file) _filedir; return ;;
        --write-faults)
            # A comma-separated list: complete the word after the last comma.
            local done=${cur%"${cur##*,}"}
            COMPREPLY=($(compgen -P "$done" -W "ok lost garbled refused dropped" -- "${cur##*,}"))
            compopt -o nospace 2>/dev/null # not when called outside a completion
            return ;;
        --blocks-as)
            COMPREPLY=($(compgen -W "number-plus-one count" -- "$cur"))
            return ;;
        --as-port|--com|--serial|--reader-version|--card-id|--card-arrives|--card-after|--trickle|--noise|\
        --split-gap|--think|--reply-letter|--serial-reply-length|--read-data-digits|\
        --read-status|--write-status|--latency-timer)
            return ;;
    esac
    COMPREPLY=($(compgen -W "--as-port --device --com --serial --reader-version --card-id
        --no-card --card-arrives --card-after --card-file --memory --blocks-as --silent --trickle --bad-checksum
        --lower-case --noise --split-gap --think --nul-in-body --reply-letter
        --serial-reply-length --read-data-digits --read-status --write-status --write-faults
        --paced --latency-timer --log --help --version" -- "$cur"))
}
complete -F _kamplo_ic_sim kamplo-ic-sim
