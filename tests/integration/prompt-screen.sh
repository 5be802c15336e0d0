#!/usr/bin/env bash
# A plan's prompts as an operator answers them at a terminal, in a tmux pane against a simulated
# reader whose card is swapped by a card file, each answer typed as a barcode scanner types it
# (a fast line ending with Enter): on --screen the lot asked once, as large as a verdict in a
# colour of no verdict, with the rule of its answer under it; a wrong lot said and asked again;
# the label asked for each card, or scanned ahead of it; Enter alone while a card is waited for
# asks for the lot again;
# on the plain lines, the question ends the text so the answer stands after it; Ctrl+C at a
# question ends the station at once. The journal
# keeps what was entered, run by run.
#   prompt-screen.sh BIN_DIR
set -u
bin=$1
command -v tmux >/dev/null || { echo "prompt-screen: no tmux (package tmux)"; exit 1; }
work=$(mktemp -d)
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
mkdir -p "$XDG_CONFIG_HOME/kamplo-ic-test/ports"
socket="$work/tmux"
card="$work/card"
echo E004015012345678 >"$card"
"$bin/kamplo-ic-sim" --as-port 3 --card-file "$card" >"$work/sim.out" 2>/dev/null </dev/null &
sim=$!
cleanup() { tmux -S "$socket" kill-server 2>/dev/null; kill $sim 2>/dev/null; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
# The tmux server is no child of this script: a watcher outside its process tree ends it all
# should the script be killed (a time-out).
script=$$
( setsid bash -c "while kill -0 $script 2>/dev/null; do sleep 0.5; done
    tmux -S '$socket' kill-server 2>/dev/null; kill $sim 2>/dev/null; rm -rf '$work'" \
    </dev/null >/dev/null 2>&1 & )
for _ in $(seq 1 100); do [ -s "$work/sim.out" ] && break; sleep 0.05; done
cat >"$work/plan.toml" <<'PLAN'
name = "Cards of a lot"
revision = 1

[[step]]
do = "prompt"
name = "lot"
ask = "Lot number?"
matches = "L[0-9]{4}-[0-9]+"
once = true

[[step]]
do = "card"
wait = 0
new = true

[[step]]
do = "prompt"
name = "label"
ask = "Scan the label"
matches = "L-[0-9]{4}"
PLAN
failures=0
deadline=$((SECONDS + 60))
pane() { tmux -S "$socket" capture-pane -p -t op 2>/dev/null; }
check() { # check WHAT CONDITION...: one expectation, said when it fails (the first with the pane)
  local what=$1; shift
  if [ "$SECONDS" -gt "$deadline" ]; then echo "FAIL: out of time, at: $what"; exit 1; fi
  if ! "$@"; then
    echo "FAIL: $what"
    if [ "$failures" = 0 ]; then echo "the pane:"; pane | sed 's/^/  | /'; fi
    failures=$((failures + 1))
  fi
}
# how many of the pane's rows hold magenta cells (the large letters of a question)
magenta_rows() { tmux -S "$socket" capture-pane -e -p -t op 2>/dev/null | grep -c $'\033\\[45m '; }
await() { for _ in $(seq 1 100); do pane | grep -qF -- "$1" && return 0; sleep 0.05; done; return 1; }
await_rows() { for _ in $(seq 1 100); do [ "$(magenta_rows)" -ge "$1" ] && return 0; sleep 0.05; done; return 1; }
# a scanner's line: the characters at once, then Enter
scan() { tmux -S "$socket" send-keys -t op -l -- "$1"; tmux -S "$socket" send-keys -t op Enter; }
exit_status() {
  for _ in $(seq 1 40); do [ -s "$work/status" ] && break; sleep 0.05; done
  cat "$work/status" 2>/dev/null
}
start() { # start COMMAND: in a fresh pane 100 by 30
  tmux -S "$socket" kill-server 2>/dev/null
  for _ in $(seq 1 40); do [ -e "$socket" ] || break; sleep 0.05; done
  rm -f "$work/status"
  tmux -S "$socket" new-session -d -s op -x 100 -y 30 \
    "env TERM=xterm-256color PATH=$bin:\$PATH bash --norc -c '$1; echo \"exit \$?\" >$work/status; sleep 30'"
}
journal="$work/records.jsonl"

start "kamplo-ic -p3 --plan $work/plan.toml --repeat forever --screen --record $journal"
check "the lot's question large" await_rows 7
check "the question as written" await "Lot number?"
check "the rule of its answer under it" await "lot takes a text matching /L[0-9]{4}-[0-9]+/"
scan "L24"
check "a wrong lot said" await "\"L24\" is refused: lot takes a text matching"
check "and asked again, still large" await_rows 7
scan "L2412-7"
check "the lot said once for every card" await "entered lot L2412-7, for every card"
check "the card's label asked, large" await "Scan the label"
check "its letters" await_rows 7
scan "L-0042"
check "the run with its label" await "run 1: PASS  card E004015012345678  label L-0042"
check "the question gone once answered" [ "$(magenta_rows)" = 0 ]
check "the card wait says how to give the lot again" await "Enter: give lot"
scan ""
check "a line at the card wait asks for the lot again" await "Lot number?"
scan "L2412-8"
check "the new lot said" await "entered lot L2412-8, for every card"
# A label scanned before its card came answers the label's question, not a request.
scan "L-0043"
echo E004015012345679 >"$card"
check "the next run with the label scanned ahead" await "run 2: PASS  card E004015012345679  label L-0043"
tmux -S "$socket" send-keys -t op C-c
check "exit status 130" [ "$(exit_status)" = "exit 130" ]
check "the records keep what was entered, run by run" [ "$(grep -c '"entered":{"lot":"L2412-7","label":"L-0042"}' "$journal"):$(grep -c '"entered":{"lot":"L2412-8","label":"L-0043"}' "$journal")" = "1:1" ]

# The plain lines: the question ends the text, the answer typed after it.
echo E004015012345670 >"$card"
start "kamplo-ic -p3 --plan $work/plan.toml --repeat 1 --record $journal"
check "the question on its line" await "kamplo-ic: lot: Lot number? (a text matching /L[0-9]{4}-[0-9]+/)"
scan "L2412-9"
check "the card's question once the card is read" await "kamplo-ic: label: Scan the label"
check "the answer after the question" await "kamplo-ic: lot: Lot number? (a text matching /L[0-9]{4}-[0-9]+/) L2412-9"
scan "L-0044"
check "the label after its question" await "Scan the label (a text matching /L-[0-9]{4}/) L-0044"
check "a single run's verdict" await "PASS"
check "exit status 0" [ "$(exit_status)" = "exit 0" ]
check "its record" [ "$(grep -c '"entered":{"lot":"L2412-9","label":"L-0044"}' "$journal")" = 1 ]

# Ctrl+C while a question waits ends it at once, before any card.
start "kamplo-ic -p3 --plan $work/plan.toml --repeat forever --record $journal"
check "a station loop's first question" await "kamplo-ic: lot: Lot number?"
stopped_at=$SECONDS
tmux -S "$socket" send-keys -t op C-c
check "Ctrl+C at a question: exit status 130" [ "$(exit_status)" = "exit 130" ]
check "and at once" [ $((SECONDS - stopped_at)) -le 1 ]

[ "$failures" = 0 ] && echo "prompt-screen: every check passed"
exit "$failures"
