#!/usr/bin/env bash
# The bash completions of kamplo-ic and kamplo-ic-sim against a simulated reader mapped as
# COM3, a dangling COM12 and a profile file: what each word offers.
#   completion.sh BIN_DIR SOURCE_DIR
set -u
bin=$1 source=$2
completion=/usr/share/bash-completion/bash_completion
[ -r "$completion" ] || { echo "completion: no $completion (package bash-completion)"; exit 1; }
work=$(mktemp -d)
export XDG_CONFIG_HOME="$work/config" PATH="$bin:$PATH"
mkdir -p "$XDG_CONFIG_HOME/kamplo-ic-test/ports" "$XDG_CONFIG_HOME/kamplo-ic"
"$bin/kamplo-ic-sim" --as-port 3 >"$work/sim.out" 2>/dev/null </dev/null &
sim=$!
trap 'kill $sim 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 1 100); do [ -s "$work/sim.out" ] && break; sleep 0.05; done
pty=$(head -n 1 "$work/sim.out")
ln -sfn /nonexistent/tty-12 "$XDG_CONFIG_HOME/kamplo-ic-test/ports/com12"
printf 'timeout = 9\n[line-2]\nport = 3\n [ night shift ] \n[default]\n' >"$XDG_CONFIG_HOME/kamplo-ic/config"

# complete WORD... : what the completion offers for the last word, one a line, sorted
complete_words() {
    bash -c '
      source "$1"; source "$2"; source "$3"; shift 3
      COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
      COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
      case $1 in kamplo-ic) _kamplo_ic ;; kamplo-ic-sim) _kamplo_ic_sim ;; esac
      printf "%s\n" "${COMPREPLY[@]}" | sort' _ \
      "$completion" "$source/packaging/kamplo-ic.bash" "$source/packaging/kamplo-ic-sim.bash" "$@"
}
failures=0 checks=0
# expect has|lacks WORD -- COMMAND WORDS...
expect() {
    local how=$1 word=$2; shift 3
    local got
    got=$(complete_words "$@")
    checks=$((checks + 1))
    if { [ "$how" = has ] && ! grep -qxF -- "$word" <<<"$got"; } ||
       { [ "$how" = lacks ] && grep -qxF -- "$word" <<<"$got"; }; then
        failures=$((failures + 1))
        echo "FAILED: '$*' should $( [ "$how" = has ] && echo offer || echo not offer) '$word'; offered:"
        echo "$got"
    fi
}
expect has 3 -- kamplo-ic --port ""
expect lacks 12 -- kamplo-ic --port ""       # mapped, but nothing is there
expect has "$pty" -- kamplo-ic --device ""
expect lacks /dev/tty0 -- kamplo-ic --device /dev/tty
expect lacks /dev/tty1 -- kamplo-ic -d /dev/tty
expect has 12 -- kamplo-ic unmap ""
expect has 3 -- kamplo-ic unmap ""
expect has line-2 -- kamplo-ic --profile ""
expect has "night shift" -- kamplo-ic --profile ""
expect lacks default -- kamplo-ic --profile ""
expect has always -- kamplo-ic --color ""
expect has --new -- kamplo-ic card --wait 5 --n
expect lacks --new -- kamplo-ic read --n
expect has --quiet -- kamplo-ic --q
expect has --verbose -- kamplo-ic link --v
expect has test -- kamplo-ic link card ""
expect has --force -- kamplo-ic map 3 /dev/x --f
expect has --watch -- kamplo-ic ports --w
expect has records -- kamplo-ic rec
expect has --summary -- kamplo-ic records --s
expect has failed -- kamplo-ic records --outcome ""
expect has --record -- kamplo-ic --rec
expect has --record-to -- kamplo-ic --record-
expect has --html -- kamplo-ic report --h
expect has --expect -- kamplo-ic read --exp
expect lacks --expect -- kamplo-ic write 00000000 --exp
expect has --expect-version -- kamplo-ic link --expect-
expect has check -- kamplo-ic plan ""
expect has --plan -- kamplo-ic --pl
expect has --measurements -- kamplo-ic records --csv --me
expect has --xlsx -- kamplo-ic records --xl
expect lacks --xlsx -- kamplo-ic report --xl
expect has out-of-limits -- kamplo-ic records --outcome o
expect has --write-faults -- kamplo-ic-sim --write
expect has lost,garbled -- kamplo-ic-sim --write-faults lost,g
expect has --as-port -- kamplo-ic-sim --as
echo "$((checks - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
