#!/usr/bin/env bash
# kamplo-ic.exe under Wine sending its records to a PostgreSQL server this script starts on a
# private port: Wine's odbc32 hands the calls to the host's unixODBC and its psqlODBC driver,
# as a plant's own driver would serve the Windows program. Run by with-sims.sh (COM3 answers).
#   wine-plant.sh WINE EXE
set -u
. "$(dirname "$0")/windows-path.sh"
wine=$1 exe=$2
bin=$(ls -d /usr/lib/postgresql/*/bin | tail -n 1)
work=$(mktemp -d)
as=()
if [ "$(id -u)" -eq 0 ]; then chown postgres "$work"; as=(runuser -u postgres --); fi
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
start() {
  "${as[@]}" "$bin/pg_ctl" -D "$work/data" -l "$work/server.log" \
    -o "-p $port -k $work -c listen_addresses=127.0.0.1 -c fsync=off" -w start >/dev/null 2>&1
}
stop() { "${as[@]}" "$bin/pg_ctl" -D "$work/data" -m fast -w stop >/dev/null 2>&1; }
trap 'stop; rm -rf "$work"' EXIT
"${as[@]}" "$bin/initdb" -A trust -U postgres -D "$work/data" >/dev/null 2>&1 && start ||
  { echo "FAILED: no PostgreSQL server"; exit 1; }
connection="Driver=PostgreSQL Unicode;Server=127.0.0.1;Port=$port;Database=postgres;Uid=postgres;"
journal=$(windows_path "$work/records.jsonl")
failures=0 checks=0
check() { # check WHAT PATTERN OUTPUT
  checks=$((checks + 1))
  grep -qF -- "$2" <<<"$3" || { failures=$((failures + 1)); echo "FAILED: $1; output:"; echo "$3"; }
}
out=$("$wine" "$exe" --port COM3 --record "$journal" --record-to "$connection" --repeat 3 \
  --station wine-1 link card 2>&1 | tr -d '\r')
check "three runs" "runs 3, passed 3, failed 0" "$out"
out=$("$wine" "$exe" records --from "$connection" --summary 2>&1 | tr -d '\r')
check "the database holds the three runs" "runs 3, passed 3, failed 0" "$out"
check "by their station" "wine-1: runs 3" "$out"
# A server that is down: the run goes on, its record waits, and goes once the server is back.
stop
out=$("$wine" "$exe" --port COM3 --record "$journal" --record-to "$connection" --station wine-1 \
  card 2>&1 | tr -d '\r')
check "a run while the server is down" "Read ID Data = [ E004015012345678 ] ..... OK" "$out"
check "its record waits" "1 wait in" "$out"
start
out=$("$wine" "$exe" records --send --record "$journal" --record-to "$connection" 2>&1 | tr -d '\r')
check "what waited is sent" "sent 1, already there 0, waiting 0" "$out"
out=$("$wine" "$exe" records --from "$connection" --summary 2>&1 | tr -d '\r')
check "four runs, once each" "runs 4, passed 4, failed 0" "$out"
# A plan's runs: their measurements a row each in the database, read back through psql.
plan="$work/plan.toml"
printf 'name = "wine check"\nrevision = 2\n[[step]]\ndo = "link"\n[[step.limit]]\nname = "firmware"\nof = "version"\nequals = "KAMPLO-IC R 1.49"\n' >"$plan"
out=$("$wine" "$exe" --port COM3 --record "$journal" --record-to "$connection" \
  --plan "$(windows_path "$plan")" 2>&1 | tr -d '\r')
check "a run out of limits" 'FAIL firmware: "KAMPLO-IC R 1.50", want "KAMPLO-IC R 1.49"' "$out"
out=$("$bin/psql" -h "$work" -p "$port" -U postgres -d postgres -At -c \
  "SELECT m.step, m.name, m.value, m.expected, m.verdict, r.plan_name, r.plan_revision FROM kamplo_measurements m JOIN kamplo_runs r ON r.run_id = m.run_id" 2>&1)
check "its measurement in the database" 'link|firmware|KAMPLO-IC R 1.50|"KAMPLO-IC R 1.49"|fail|wine check|2' "$out"
out=$("$wine" "$exe" records --from "$connection" --limit firmware --summary 2>&1 | tr -d '\r')
check "records --limit asks the database" "runs 1, passed 0, failed 1" "$out"
# A DSN that is not there: the message says which ODBC administrator holds the ones this build
# (32-bit or 64-bit) can use.
bits=64
file -b "$exe" | grep -q "PE32+" || bits=32
out=$("$wine" "$exe" records --from no-such-dsn --summary 2>&1 | tr -d '\r')
check "an unknown DSN names the $bits-bit administrator" \
  "sees only the DSNs of the $bits-bit ODBC Data Source Administrator" "$out"
echo "$((checks - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
