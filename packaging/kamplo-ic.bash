# bash completion for kamplo-ic: steps and their options, COM numbers that lead to a device
# (the port map and the system's serial devices, as `kamplo-ic ports` lists them), the serial
# devices and their stable names, the mapped numbers for unmap, and the profile names.

# The devices `kamplo-ic ports --json` finds present, one JSON object a line.
_kamplo_ic_present() {
    "$1" ports --json 2>/dev/null | grep '"present":true'
}

_kamplo_ic_com_numbers() {
    _kamplo_ic_present "$1" | grep -o '"comPorts":\[[0-9,]*\]' | grep -o '[0-9][0-9]*' | sort -nu
}

_kamplo_ic_devices() {
    _kamplo_ic_present "$1" | grep -o -e '"device":"[^"]*"' -e '"links":\[[^]]*\]' |
        grep -o '"/dev/[^"]*"' | tr -d '"'
}

_kamplo_ic_mapped() {
    local dir=${XDG_CONFIG_HOME:-$HOME/.config}/kamplo-ic-test/ports n
    for n in "$dir"/com*; do
        { [ -e "$n" ] || [ -L "$n" ]; } && echo "${n##*/com}"
    done
}

_kamplo_ic_profiles() {
    local file=${XDG_CONFIG_HOME:-$HOME/.config}/kamplo-ic/config
    [ -r "$file" ] && sed -nE 's/^[[:space:]]*\[[[:space:]]*([^]]*[^][:space:]])[[:space:]]*\][[:space:]]*$/\1/p' "$file" |
        grep -vx default
}

_kamplo_ic() {
    local cur prev words cword
    _init_completion || return
    local program=${words[0]}
    local steps="link card read write test"
    local globals="--port --device --profile --json --trace --timeout --repeat --log --log-frames --screen --bell --strict-blocks --force
                   --quiet --verbose --color --record --record-to --station --operator --plan --set
                   --help --version"
    case $prev in
        --port|-p)
            COMPREPLY=($(compgen -W "$(_kamplo_ic_com_numbers "$program")" -- "$cur"))
            return ;;
        --device|-d)
            local IFS=$'\n'
            COMPREPLY=($(compgen -W "$(_kamplo_ic_devices "$program")" -- "$cur"))
            return ;;
        --profile)
            local IFS=$'\n'
            COMPREPLY=($(compgen -W "$(_kamplo_ic_profiles)" -- "$cur"))
            return ;;
        --color|--colour) COMPREPLY=($(compgen -W "auto always never" -- "$cur")); return ;;
        --log|--record|--html) _filedir; return ;;
        --xlsx) _filedir xlsx; return ;;
        --plan)
            # A plan's file for a run; a plan's name for records and report.
            case " ${words[*]} " in *" records "*|*" report "*) return ;; esac
            _filedir toml; return ;;
        --outcome)
            COMPREPLY=($(compgen -W "ok failed interrupted no-card no-reply status mismatch
                                     card-changed port-not-open out-of-limits" -- "$cur"))
            return ;;
        --station|--operator|--since|--until|--card|--reader|--record-to|--from|--limit|--set|--entered) return ;;
        --expect|--expect-version|--expect-id|--run) return ;;
        --first|--blocks|--timeout|--wait) return ;;
        --repeat) COMPREPLY=($(compgen -W "forever" -- "$cur")); return ;;
    esac
    # The step the word belongs to: the last step named before it.
    local i step=""
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in link|card|read|write|test|ports|map|unmap|records|report|plan) step=${words[i]} ;; esac
    done
    local options=$globals
    case $step in
        link) options+=" --expect-version" ;;
        card) options+=" --wait --new --expect-id" ;;
        read) options+=" --first --blocks --expect" ;;
        write|test) options+=" --first --blocks" ;;
        plan)
            if [ "${words[cword - 1]}" = plan ]; then
                COMPREPLY=($(compgen -W "check" -- "$cur"))
            else
                _filedir toml
            fi
            return ;;
        ports) COMPREPLY=($(compgen -W "--watch --json --help" -- "$cur")); return ;;
        records)
            COMPREPLY=($(compgen -W "--json --csv --xlsx --summary --since --until --station --operator
                                     --card --reader --outcome --plan --limit --entered --measurements
                                     --record --from --send --record-to --purge-before
                                     --help" -- "$cur"))
            return ;;
        report)
            COMPREPLY=($(compgen -W "--html --since --until --station --operator --card --reader
                                     --outcome --plan --limit --entered --run --log --record
                                     --from --help" -- "$cur"))
            return ;;
        map)
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W "--force --help" -- "$cur"))
            elif [ "${words[cword - 1]}" = map ]; then
                return # the COM number: any
            else
                local IFS=$'\n'
                COMPREPLY=($(compgen -W "$(_kamplo_ic_devices "$program")" -- "$cur"))
                [ ${#COMPREPLY[@]} -eq 0 ] && _filedir
            fi
            return ;;
        unmap)
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W "--help" -- "$cur"))
            else
                COMPREPLY=($(compgen -W "$(_kamplo_ic_mapped)" -- "$cur"))
            fi
            return ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    elif [ -z "$step" ]; then
        COMPREPLY=($(compgen -W "$steps ports map unmap records report plan" -- "$cur"))
    else
        COMPREPLY=($(compgen -W "$steps" -- "$cur"))
    fi
}
complete -F _kamplo_ic kamplo-ic
