#!/usr/bin/env bash
# kamplo-ic.exe under Wine against simulated readers (run by with-sims.sh): COM3 answers,
# COM4 is silent, COM5 has no card. Checks every step, the exit statuses and the JSON, and
# kamplo-ic-sim.exe serving a COM port.
set -u
. "$(dirname "$0")/windows-path.sh"
wine=$1 exe=$2
failures=0 checks=0
expect() { # expect STATUS PATTERN ARGS...
  local want=$1 pattern=$2; shift 2
  local out status
  out=$("$wine" "$exe" "$@" 2>&1)
  status=$?
  out=$(tr -d '\r' <<<"$out")
  checks=$((checks + 1))
  if [ "$status" != "$want" ] || ! grep -qF -- "$pattern" <<<"$out"; then
    failures=$((failures + 1))
    echo "FAILED: kamplo-ic $* -> status $status (wanted $want), output:"; echo "$out"
  fi
}
expect_only() { # expect_only STATUS STDOUT ARGS...: standard output is exactly STDOUT
  local want=$1 text=$2; shift 2
  local out status
  out=$("$wine" "$exe" "$@" 2>/dev/null)
  status=$?
  out=$(tr -d '\r' <<<"$out")
  checks=$((checks + 1))
  if [ "$status" != "$want" ] || [ "$out" != "$text" ]; then
    failures=$((failures + 1))
    echo "FAILED: kamplo-ic $* -> status $status (wanted $want), standard output:"; echo "$out"
  fi
}
expect 0 "Reader S/N = [ KS250001 ] ..... OK" --port 3 link
expect 0 "Read Block Data = [ 5A5A5A5A ] ..... OK" --port 3 card write 5a5a5a5a --first 20 read --first 20
expect 0 "PASS: blocks 21 to 22" --port 3 test --first 21 --blocks 01
expect 0 '{"step":"card","outcome":"ok","exitStatus":0' --port 3 --json card
expect 4 "Error!" --port 4 link
expect 5 "No Card ..... OK" --port 5 card
expect 3 "no such device" --port 9 link
expect 2 "unknown step" --port 3 fly
# Readers side by side, each on a thread with its own COM port: each run's line named by its
# port, the exit status the most severe of them.
expect 5 "COM3 run 2: PASS  card E004015012345678" --port 3 --port 5 --repeat 2 card
expect 5 "COM5 run 2: FAIL card: no-card" --port 3 --port 5 --repeat 2 card
expect 4 "all 2 readers: runs 2, passed 1, failed 1 (link: no-reply 1)" --port 3 --port 4 link
# COM names as Windows writes them, and the port from the environment.
expect 0 "Link Device COM Port = [ 3 ] ..... OK" --port COM3 link
expect 0 "Link Device COM Port = [ 3 ] ..... OK" -p com3 link
expect 2 "COM3 given twice" --port COM3 --port 3 link
expect 2 'bad port number "COM0"' --port COM0 link
expect 3 "no such device" --port COM9 link
KAMPLO_PORT=COM3 expect 0 "from KAMPLO_PORT" -v link
expect_only 0 "PASS" -q --port COM3 test --first 22
# Wine names only the ports it found itself at start-up (COM1 for /dev/ttyS0); on Windows every
# device of the Ports class is listed, with Device Manager's name for it.
expect 0 "COM1" ports
expect 0 '{"device":"COM1","present":true,"comPorts":[1]' ports --json
# Records: the journal on a Windows path, and by default under %LOCALAPPDATA%\kamplo-ic.
journal_dir=$(mktemp -d)
journal=$(windows_path "$journal_dir/records.jsonl")
expect 0 "run 2: PASS" --port COM3 --record "$journal" --repeat 2 --station bench-7 link card
expect 0 "runs 2, passed 2, failed 0" records --record "$journal" --summary
expect 0 "bench-7 PASS card E004015012345678 reader KS250001" records --record "$journal"
expect 0 '"station":"bench-7"' records --record "$journal" --json --outcome ok
checks=$((checks + 1))
if [ "$(grep -c . "$journal_dir/records.jsonl")" != 2 ]; then
  failures=$((failures + 1)); echo "FAILED: the journal does not hold the 2 runs"
fi
rm -rf "$journal_dir"
# Plans: every kind of limit passing on COM3's reader, then each failing on its own (the limit,
# not the reader, changed), each run's measurements kept in the journal.
plan_dir=$(mktemp -d)
win() { windows_path "$1"; }
write_plan() { # write_plan FILE LIMITS...: a plan of link, card and read with these limits
  local file=$1; shift
  {
    printf 'name = "wine bench"\nrevision = 1\n'
    printf '[[step]]\ndo = "link"\n%s\n' "$1"
    printf '[[step]]\ndo = "card"\n%s\n' "$2"
    printf '[[step]]\ndo = "read"\nfirst = "02"\n%s\n' "$3"
  } >"$file"
}
limit() { printf '[[step.limit]]\nname = "%s"\nof = "%s"\n%s\n' "$1" "$2" "$3"; }
nl=$'\n'
serial=$(limit serial serial 'matches = "KS25[0-9]{4}"')
version=$(limit firmware version 'equals = "KAMPLO-IC R 1.50"')
answer=$(limit answer-time reply-time 'at-most = 250')
batch=$(limit batch id 'matches = "E0040150[0-9A-F]{8}"')
data=$(limit personalised data 'mask = "02??02??"')
status=$(limit status status 'one-of = ["00"]')
write_plan "$plan_dir/good.toml" "$serial$nl$version$nl$answer" "$batch" "$data$nl$status"
plan_journal=$(win "$plan_dir/plan.jsonl")
expect 0 "PASS firmware: \"KAMPLO-IC R 1.50\", want \"KAMPLO-IC R 1.50\"" \
  --port COM3 --plan "$(win "$plan_dir/good.toml")" --record "$plan_journal"
failing() { # failing NAME LINK CARD READ SAID: a plan with these limits fails as SAID
  write_plan "$plan_dir/$1.toml" "$2" "$3" "$4"
  expect 11 "$5" --port COM3 --plan "$(win "$plan_dir/$1.toml")" --record "$plan_journal"
}
failing serial "$(limit serial serial 'matches = "KX.*"')" "" "" \
  'FAIL serial: "KS250001", want matching /KX.*/'
failing version "$(limit firmware version 'equals = "KAMPLO-IC R 1.49"')" "" "" \
  'FAIL firmware: "KAMPLO-IC R 1.50", want "KAMPLO-IC R 1.49"'
failing answer "$(limit answer-time reply-time 'at-least = 1000')" "" "" "FAIL answer-time:"
failing batch "" "$(limit batch id 'matches = "E005.*"')" "" \
  'FAIL batch: "E004015012345678", want matching /E005.*/'
failing data "" "" "$(limit personalised data 'mask = "03??????"')" \
  'FAIL personalised: "02020202", want "03??????" in each block'
failing status "" "" "$(limit status status 'equals = "05"')" 'FAIL status: "00", want "05"'
expect 0 '"name":"firmware","step":"link","value":"KAMPLO-IC R 1.50"' records --record "$plan_journal" --json --plan "wine bench" --limit firmware
expect 0 "runs 7, passed 1, failed 6" records --record "$plan_journal" --summary
expect 0 ",link,firmware,KAMPLO-IC R 1.50,," records --record "$plan_journal" --csv --measurements
printf 'name = "bad"\nrevision = 1\n[[step]]\ndo = "read"\nfrist = "02"\n' >"$plan_dir/bad.toml"
expect 2 ":5:1: unknown key \"frist\" in a read step" plan check "$(win "$plan_dir/bad.toml")"
# A plan's questions answered through a pipe, as a script or a scanner's bridge gives them, the
# lines ended by CR LF as Windows writes them: the lot once, then the card's label.
printf '%s\n' 'name = "asks"' 'revision = 1' '[[step]]' 'do = "prompt"' 'name = "lot"' \
  'ask = "Lot?"' 'once = true' '[[step]]' 'do = "card"' '[[step]]' 'do = "prompt"' \
  'name = "label"' 'ask = "Label?"' 'matches = "L-[0-9]{4}"' >"$plan_dir/asks.toml"
asked=$(win "$plan_dir/asks.jsonl")
out=$(printf 'L2412-7\r\nL-0042\r\n' |
  "$wine" "$exe" --port COM3 --plan "$(win "$plan_dir/asks.toml")" --record "$asked" 2>&1)
status=$?
checks=$((checks + 1))
if [ "$status" != 0 ]; then
  failures=$((failures + 1))
  echo "FAILED: a plan's questions answered through a pipe -> status $status, output:"; echo "$out"
fi
expect 0 '"entered":{"lot":"L2412-7","label":"L-0042"}' records --record "$asked" --json
rm -rf "$plan_dir"
expect 0 "Read ID Data" --port 3 --record card
local_app_data=$("$wine" cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')
checks=$((checks + 1))
if ! [ -s "$("$wine" winepath -u "$local_app_data\\kamplo-ic\\records.jsonl" 2>/dev/null)" ]; then
  failures=$((failures + 1)); echo "FAILED: no journal under $local_app_data\\kamplo-ic"
fi
# Ctrl+C (SIGINT reaches the console's handlers under Wine) while a station waits for a card:
# no run (the operator stopped with no card under test), said so, and the port is put back. A 32-bit
# program under an emulated loader (KAMPLO_NO_CTRL_C) never gets the signal: said, not passed.
if [ -n "${KAMPLO_NO_CTRL_C:-}" ]; then
  echo "NOT CHECKED: a stop during card --wait (no Ctrl+C reaches the program here)"
else
stopped=$(mktemp)
# A group of its own, signalled as a whole, as a terminal signals its foreground job: Wine runs
# a 32-bit program in a process of its own beside the one started here (start.exe), and a
# signal to that one alone never reaches the program.
setsid "$wine" "$exe" --port COM5 --repeat forever card --wait >"$stopped" 2>&1 </dev/null &
station=$!
# Signalled once it asks for the card (a cold start under Wine takes a few seconds).
for _ in $(seq 1 300); do grep -qF "place a card" "$stopped" && break; sleep 0.05; done
kill -INT -- -"$station"
for _ in $(seq 1 100); do kill -0 "$station" 2>/dev/null || break; sleep 0.1; done
kill -9 -- -"$station" 2>/dev/null
wait "$station"
status=$?
checks=$((checks + 1))
if [ "$status" != 130 ] ||
   ! grep -qF "runs 0, passed 0, failed 0; stopped by the operator while waiting for a card" \
     "$stopped" ||
   grep -qF "interrupted" "$stopped" ||
   grep -qF "within" "$stopped"; then
  failures=$((failures + 1))
  echo "FAILED: a stop during card --wait -> status $status (wanted 130), output:"; cat "$stopped"
fi
rm -f "$stopped"
fi
expect 0 "Link Device COM Port = [ 5 ] ..... OK" --port COM5 link
# The simulator's Windows transport: kamplo-ic-sim.exe on COM7, the tool on COM8, the two
# joined by a virtual null-modem cable.
if ! command -v socat >/dev/null; then
  # The cable is socat's: without it this check can't be made, and must not pass unseen.
  failures=$((failures + 1)) checks=$((checks + 1))
  echo "FAILED: the simulator's COM transport was not checked: socat is not installed"
else
  cable=$(mktemp -d)
  socat pty,raw,echo=0,link="$cable/a" pty,raw,echo=0,link="$cable/b" >/dev/null 2>&1 &
  socat_pid=$!
  for _ in $(seq 1 100); do [ -e "$cable/a" ] && [ -e "$cable/b" ] && break; sleep 0.05; done
  prefix=${WINEPREFIX:-$HOME/.wine}
  ln -sfn "$(readlink -f "$cable/a")" "$prefix/dosdevices/com7"
  ln -sfn "$(readlink -f "$cable/b")" "$prefix/dosdevices/com8"
  "$wine" "$(dirname "$exe")/kamplo-ic-sim.exe" --com 7 >"$cable/sim.out" 2>&1 </dev/null &
  sim_pid=$!
  for _ in $(seq 1 200); do grep -q COM7 "$cable/sim.out" 2>/dev/null && break; sleep 0.05; done
  expect 0 "Reader S/N = [ KS250001 ] ..... OK" --port 8 link card
  kill "$sim_pid" "$socat_pid" 2>/dev/null
  wait "$sim_pid" "$socat_pid" 2>/dev/null
  rm -rf "$cable"
fi

echo "$((checks - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
