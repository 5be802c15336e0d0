# bash completion for kamplo-ic: steps, their options, and COM port numbers from the port map
# (~/.config/kamplo-ic-test/ports/comN) besides the built-in 1 to 4.
_kamplo_ic() {
    local cur prev words cword
    _init_completion || return
    local steps="link card read write test"
    local globals="--port --device --json --trace --timeout --repeat --log --help --version"
    case $prev in
        --port|-p)
            local dir=${XDG_CONFIG_HOME:-$HOME/.config}/kamplo-ic-test/ports n ports="1 2 3 4"
            for n in "$dir"/com*; do
                [ -e "$n" ] || [ -L "$n" ] && ports+=" ${n##*/com}"
            done
            COMPREPLY=($(compgen -W "$ports" -- "$cur"))
            return ;;
        --device|-d) _filedir; return ;;
        --log) _filedir; return ;;
        --first|--blocks|--timeout|--wait) return ;;
        --repeat) COMPREPLY=($(compgen -W "forever" -- "$cur")); return ;;
    esac
    # The step the word belongs to: the last step named before it.
    local i step=""
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in link|card|read|write|test|ports|map|unmap) step=${words[i]} ;; esac
    done
    local options=$globals
    case $step in
        card) options+=" --wait" ;;
        read|write|test) options+=" --first --blocks" ;;
        ports) COMPREPLY=($(compgen -W "--watch --json" -- "$cur")); return ;;
        map) if [[ $cur == -* ]]; then COMPREPLY=(--force); else _filedir; fi; return ;;
        unmap) return ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    elif [ -z "$step" ]; then
        COMPREPLY=($(compgen -W "$steps ports map unmap" -- "$cur"))
    else
        COMPREPLY=($(compgen -W "$steps" -- "$cur"))
    fi
}
complete -F _kamplo_ic kamplo-ic
