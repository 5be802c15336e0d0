#!/usr/bin/env bash
# What an operator sees of a station loop on a terminal, in a tmux pane against a simulated
# reader whose card is swapped by a card file: one line a card, the tally standing under the
# lines and drawn again in place, the prompt for the next card, and after Ctrl+C the summary
# with nothing of the tally left; with standard output a pipe, the prompt on stderr is taken
# back when the card comes. Two readers side by side: a row of the tally each and their sum,
# and on --screen a panel each. A reader pulled out on --screen: GONE in large letters of no
# verdict's colour, and once it is back a card waited for, the verdict before as a thing past.
# --bell: a failed run rings the terminal once, and nothing rings into a file.
#   operator-screen.sh BIN_DIR
set -u
bin=$1
command -v tmux >/dev/null || { echo "operator-screen: no tmux (package tmux)"; exit 1; }
command -v script >/dev/null || { echo "operator-screen: no script (package bsdutils)"; exit 1; }
work=$(mktemp -d)
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
mkdir -p "$XDG_CONFIG_HOME/kamplo-ic-test/ports"
socket="$work/tmux"
card="$work/card"
echo E004015012345678 >"$card"
"$bin/kamplo-ic-sim" --as-port 3 --card-file "$card" >"$work/sim.out" 2>/dev/null </dev/null &
sim=$!
echo E004015000000004 >"$card.4"
"$bin/kamplo-ic-sim" --as-port 4 --card-file "$card.4" >"$work/sim4.out" 2>/dev/null </dev/null &
sim4=$!
# A simulator started again (a reader plugged back in) is written down for the watcher below.
echo "$sim $sim4" >"$work/sims"
cleanup() { tmux -S "$socket" kill-server 2>/dev/null; kill $sim $sim4 2>/dev/null; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
# The tmux server is no child of this script: were the script killed (a time-out), the station
# in its pane would go on, waiting for its simulators' ports to come back and taking whatever
# pseudo-terminal gets their names next. A watcher outside the script's process tree ends it all.
script=$$
( setsid bash -c "while kill -0 $script 2>/dev/null; do sleep 0.5; done
    tmux -S '$socket' kill-server 2>/dev/null; kill \$(cat '$work/sims') 2>/dev/null; rm -rf '$work'" \
    </dev/null >/dev/null 2>&1 & )
for _ in $(seq 1 100); do [ -s "$work/sim.out" ] && [ -s "$work/sim4.out" ] && break; sleep 0.05; done
failures=0
# Within its own time: a run that goes wrong ends here, well before the test's time-out.
deadline=$((SECONDS + 75))
check() { # check WHAT CONDITION...: one expectation, said when it fails (the first with the pane)
  local what=$1; shift
  if [ "$SECONDS" -gt "$deadline" ]; then
    echo "FAIL: out of time, at: $what"
    exit 1
  fi
  if ! "$@"; then
    echo "FAIL: $what"
    if [ "$failures" = 0 ]; then echo "the pane:"; pane | sed 's/^/  | /'; fi
    failures=$((failures + 1))
  fi
}
pane() { tmux -S "$socket" capture-pane -p -t op 2>/dev/null; }
# how many of the pane's rows hold cells painted green (a large letter's)
green_rows() { tmux -S "$socket" capture-pane -e -p -t op 2>/dev/null | grep -c $'\033\\[42m '; }
# how many of the pane's rows hold cells of background colour N (43 yellow, 44 blue, 46 cyan)
colour_rows() { tmux -S "$socket" capture-pane -e -p -t op 2>/dev/null | grep -c $'\033\\['"$1"'m '; }
# waits up to 5 s for at least N rows of colour C: await_rows C N
await_rows() { for _ in $(seq 1 100); do [ "$(colour_rows "$1")" -ge "$2" ] && return 0; sleep 0.05; done; return 1; }
# the simulator of COM port N served again on its card file, as a reader plugged back in
plug_in() {
  local n=$1 file=$2 out="$work/sim$1.again"
  "$bin/kamplo-ic-sim" --as-port "$n" --card-file "$file" >"$out" 2>/dev/null </dev/null &
  echo $! >>"$work/sims"
  eval "sim_again_$n=$!"
  for _ in $(seq 1 100); do [ -s "$out" ] && break; sleep 0.05; done
}
# how many rows hold a lit cell in both halves of the 100 columns (two panels side by side)
both_halves() {
  tmux -S "$socket" capture-pane -e -p -t op 2>/dev/null |
    perl -pe 's/\e\[4[12]m( +)/"#" x length($1)/ge; s/\e\[[0-9;]*m//g' |
    awk '{ if (index(substr($0, 1, 50), "#") && index(substr($0, 51), "#")) n++ } END { print n + 0 }'
}
# waits up to 5 s for TEXT in the pane
await() { for _ in $(seq 1 100); do pane | grep -qF -- "$1" && return 0; sleep 0.05; done; return 1; }
# the same for a pattern
await_re() { for _ in $(seq 1 100); do pane | grep -qE -- "$1" && return 0; sleep 0.05; done; return 1; }
# the station's exit status, once it has ended (up to 2 s)
exit_status() {
  for _ in $(seq 1 40); do [ -s "$work/status" ] && break; sleep 0.05; done
  cat "$work/status" 2>/dev/null
}
start() { # start COMMAND [ROWS]: in a fresh pane 100 wide, TERM as a terminal emulator sets it
  tmux -S "$socket" kill-server 2>/dev/null
  for _ in $(seq 1 40); do [ -e "$socket" ] || break; sleep 0.05; done
  tmux -S "$socket" new-session -d -s op -x 100 -y "${2:-12}" \
    "env TERM=xterm-256color PATH=$bin:\$PATH bash --norc -c '$1; echo \"exit \$?\" >$work/status; sleep 30'"
}

start "kamplo-ic -p3 --repeat forever card --wait --new test --first 10"
check "the first card's line" await "run 1: PASS  card E004015012345678"
check "the tally under it, asking for the next card first" \
  await "place the next card | runs 1 | passed 1 | failed 0 | yield 100.0 % | last PASS 0:0"
echo E0040150ABCDEF01 >"$card"
check "the second card's line" await "run 2: PASS  card E0040150ABCDEF01"
check "the tally drawn again" await "runs 2 | passed 2"
check "one tally on the screen" [ "$(pane | grep -c '| passed ')" = 1 ]
check "no original data on the operator's screen" [ "$(pane | grep -c 'Original data')" = 0 ]
check "a line a card" [ "$(pane | grep -c '^run [0-9]*: ')" = 2 ]
check "each run's line within the width" [ "$(pane | awk 'length > 100' | wc -l)" = 0 ]
sleep 1.2
check "the time since the last card goes on" await_re "last PASS 0:0[1-9] ago"
tmux -S "$socket" send-keys -t op C-c
check "the summary" await "runs 2, passed 2, failed 0, yield 100.0 %"
check "stopped while waiting, said" await "stopped by the operator while waiting"
check "no tally left" [ "$(pane | grep -c '| passed ')" = 0 ]
check "exit status 130" [ "$(exit_status)" = "exit 130" ]

# Standard output a pipe: no tally; the prompt on the terminal's stderr, taken back.
echo >"$card"
start "kamplo-ic -p3 card --wait test --first 10 | cat"
check "the prompt for the first card" await "kamplo-ic: place a card on the reader"
echo E004015012345678 >"$card"
check "the test's verdict" await "PASS: block 10: written, read back and restored"
check "the prompt taken back" [ "$(pane | grep -c 'place a card')" = 0 ]
check "no tally into a pipe" [ "$(pane | grep -c '| passed ')" = 0 ]

# --screen: the whole terminal, the verdict in large letters of its colour; drawn again when
# the terminal is resized; given back at the end with the runs' lines and the summary.
echo E004015012345678 >"$card"
rm -f "$work/status"
start "kamplo-ic -p3 --station line-2 --repeat forever --screen card --wait --new test --first 10" 30
check "the screen's title" await "KAMPLO-IC station line-2, COM3"
check "the verdict, the card" await "PASS  card E004015012345678"
check "what to do" await "place the next card on the reader"
check "the tally" await "runs 1 | passed 1 | failed 0 | yield 100.0 %"
check "large letters in green" [ "$(green_rows)" -ge 7 ]
tmux -S "$socket" resize-window -t op -x 60 -y 20
sleep 0.5
check "drawn again within the narrower terminal" [ "$(pane | awk 'length > 60' | wc -l)" = 0 ]
check "still its title after the resize" await "KAMPLO-IC station line-2, COM3"
check "the large letters fit the narrower terminal" [ "$(green_rows)" -ge 7 ]
echo E0040150ABCDEF01 >"$card"
check "the next card's verdict" await "PASS  card E0040150ABCDEF01"
check "its run line at the bottom" await "run 2: PASS  card E0040150ABCDEF01"
tmux -S "$socket" send-keys -t op C-c
check "the terminal given back: the summary" await "runs 2, passed 2, failed 0, yield 100.0 %"
check "the terminal given back: the runs' lines" await "run 1: PASS  card E004015012345678"
check "no screen left" [ "$(pane | grep -c 'KAMPLO-IC station')" = 0 ]
check "exit status 130" [ "$(exit_status)" = "exit 130" ]

# Colour is only colour: with NO_COLOR (and with --color never) the tally stands under the
# lines and --screen takes the terminal as before, its large letters in '#', nothing painted.
echo E004015012345678 >"$card"
rm -f "$work/status"
start "NO_COLOR=1 kamplo-ic -p3 --repeat forever card --wait --new test --first 10"
check "NO_COLOR: the first card's line" await "run 1: PASS  card E004015012345678"
check "NO_COLOR: the tally under it" await "place the next card | runs 1 | passed 1 | failed 0"
check "NO_COLOR: nothing painted" [ "$(tmux -S "$socket" capture-pane -e -p -t op | grep -c $'\033\\[[0-9;]*m')" = 0 ]
tmux -S "$socket" send-keys -t op C-c
check "NO_COLOR: the summary" await "runs 1, passed 1, failed 0, yield 100.0 %"
rm -f "$work/status"
start "kamplo-ic -p3 --color never --repeat forever --screen card --wait --new test --first 10" 30
check "--color never: the screen's title" await "KAMPLO-IC station COM3"
check "--color never: the verdict, the card" await "PASS  card E004015012345678"
check "--color never: large letters in #" [ "$(pane | grep -c '##')" -ge 7 ]
check "--color never: nothing painted" [ "$(tmux -S "$socket" capture-pane -e -p -t op | grep -c $'\033\\[[0-9;]*m')" = 0 ]
tmux -S "$socket" send-keys -t op C-c
check "--color never: the terminal given back" await "runs 1, passed 1, failed 0"
check "exit status 130" [ "$(exit_status)" = "exit 130" ]

# Two readers side by side: each its lines, a tally row each under them and their sum, drawn
# again in place; the summary a line each and their sum.
echo E004015012345678 >"$card"
rm -f "$work/status"
start "kamplo-ic -p3 -p4 --repeat forever card --wait --new test --first 10" 14
check "COM3's first card" await "COM3 run 1: PASS  card E004015012345678"
check "COM4's first card" await "COM4 run 1: PASS  card E004015000000004"
check "COM3's row" await "COM3  place the next card | runs 1 | passed 1"
check "COM4's row" await "COM4  place the next card | runs 1 | passed 1"
check "their sum" await "all 2 readers | runs 2 | passed 2 | failed 0"
echo E004015000000044 >"$card.4"
check "COM4's next card" await "COM4 run 2: PASS  card E004015000000044"
check "the sum drawn again" await "all 2 readers | runs 3 | passed 3"
check "one row of each" [ "$(pane | grep -c '^COM[34]  ')" = 2 ]
check "one sum" [ "$(pane | grep -c '^all 2 readers |')" = 1 ]
check "no sum left of the tally before" [ "$(pane | grep -c 'readers | runs 2 |')" = 0 ]
tmux -S "$socket" send-keys -t op C-c
check "the sum's summary" await "all 2 readers: runs 3, passed 3, failed 0, yield 100.0 %"
check "COM4's summary" await "COM4: runs 2, passed 2, failed 0"
check "no tally rows left" [ "$(pane | grep -c '| passed ')" = 0 ]
check "exit status 130" [ "$(exit_status)" = "exit 130" ]

# --screen: a panel a reader, each with its verdict in large letters.
rm -f "$work/status"
echo E004015000000004 >"$card.4"
start "kamplo-ic -p3 -p4 --repeat forever --screen card --wait --new test --first 10" 30
check "the title names both" await "KAMPLO-IC station COM3, COM4"
check "each panel's card" await_re "card E004015012345678 +card E004015000000004"
check "large letters in both panels" [ "$(green_rows)" -ge 7 ]
check "the panels side by side: rows with letters in both halves" [ "$(both_halves)" -ge 7 ]
check "the sum" await "runs 2 | passed 2 | failed 0"
tmux -S "$socket" send-keys -t op C-c
check "the screen given back with the sum" await "all 2 readers: runs 2, passed 2"
check "exit status 130" [ "$(exit_status)" = "exit 130" ]

# --screen, a reader pulled out: the card tested still there is asked to be taken away, large
# in cyan, once its verdict stood a while; the reader gone is GONE, large in yellow, with no
# green left; back with no card there, a card is waited for (READY in blue), the PASS before
# it a thing past; the next card's verdict is current again.
echo E004015012345678 >"$card"
rm -f "$work/status"
start "kamplo-ic -p3 --repeat forever --screen card --wait --new test --first 10" 30
check "pulled out: the first verdict" await "PASS  card E004015012345678"
check "pulled out: the verdict large in green" [ "$(green_rows)" -ge 7 ]
check "the card still there: REMOVE large in cyan" await_rows 46 7
check "the card still there: its verdict as past" await "last: PASS at"
kill $sim
wait $sim 2>/dev/null
check "the reader gone: GONE large in yellow" await_rows 43 7
check "the reader gone: no green left" [ "$(green_rows)" = 0 ]
check "the reader gone: what is waited for" await "no device there: waiting for it"
check "the reader gone: the verdict as past" await "last: PASS at"
echo >"$card"
plug_in 3 "$card"
sim=$sim_again_3
check "back, no card: a card waited for, large in blue" await_rows 44 7
check "back: no verdict large" [ "$(green_rows)" = 0 ]
check "back: the verdict before as past" await "last: PASS at"
echo E0040150ABCDEF01 >"$card"
check "the next card's verdict, current" await "PASS  card E0040150ABCDEF01"
check "the next card's verdict large in green" [ "$(green_rows)" -ge 7 ]
tmux -S "$socket" send-keys -t op C-c
check "pulled out: the terminal given back" await "runs 2, passed 2, failed 0"
check "pulled out: exit status 130" [ "$(exit_status)" = "exit 130" ]

# Two panels: COM4 pulled out is GONE in its panel while COM3's PASS stands beside it.
echo E004015012345678 >"$card"
echo E004015000000004 >"$card.4"
rm -f "$work/status"
start "kamplo-ic -p3 -p4 --repeat forever --screen card --wait --new test --first 10" 30
check "two panels: both cards" await_re "card E004015012345678 +card E004015000000004"
kill $sim4
wait $sim4 2>/dev/null
check "two panels: COM4 GONE in yellow" await_rows 43 7
check "two panels: COM3 still green" [ "$(green_rows)" -ge 7 ]
echo >"$card.4"
plug_in 4 "$card.4"
sim4=$sim_again_4
check "two panels: COM4 back, a card waited for in blue" await_rows 44 7
check "two panels: no yellow left" [ "$(colour_rows 43)" = 0 ]
tmux -S "$socket" send-keys -t op C-c
check "two panels: the screen given back" await "all 2 readers: runs 2, passed 2"

# --bell: each failed run rings the terminal once (BEL, on a pseudo-terminal), a pass rings
# nothing, and no bell goes into a file; the profile's `bell = yes` asks for it as well.
bells() { tr -cd '\a' <"$1" | wc -c; }
echo >"$card"
script -qec "$bin/kamplo-ic -p3 --repeat 2 --bell card" "$work/typescript" </dev/null >/dev/null 2>&1
check "--bell: a bell a failed run" [ "$(bells "$work/typescript")" = 2 ]
script -qec "$bin/kamplo-ic -p3 --repeat 2 --bell --screen card" "$work/typescript" </dev/null >/dev/null 2>&1
check "--bell --screen: a bell a failed run" [ "$(bells "$work/typescript")" = 2 ]
"$bin/kamplo-ic" -p3 --repeat 2 --bell card >"$work/bell.out" 2>&1
check "--bell: none into a file" [ "$(bells "$work/bell.out")" = 0 ]
mkdir -p "$XDG_CONFIG_HOME/kamplo-ic"
printf 'bell = yes\n' >"$XDG_CONFIG_HOME/kamplo-ic/config"
script -qec "$bin/kamplo-ic -p3 --repeat 3 card" "$work/typescript" </dev/null >/dev/null 2>&1
check "bell = yes: a bell a failed run" [ "$(bells "$work/typescript")" = 3 ]
echo E004015012345678 >"$card"
script -qec "$bin/kamplo-ic -p3 --repeat 2 card" "$work/typescript" </dev/null >/dev/null 2>&1
check "bell = yes: none for a pass" [ "$(bells "$work/typescript")" = 0 ]
rm -f "$XDG_CONFIG_HOME/kamplo-ic/config"

[ "$failures" = 0 ] && echo "operator-screen: every check passed"
exit "$failures"
