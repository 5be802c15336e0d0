#!/usr/bin/env bash
# What station records cost, in one run against the simulator: runs a second of
# `--repeat RUNS card read` without records, with the journal, and with the journal and a local
# PostgreSQL through ODBC; each record's append and send (median, p99); and how long
# `records --summary` and a filtered `records` take over a journal of SUMMARY_RECORDS records.
#   bench-records.sh [RUNS] (default 1000; SUMMARY_RECORDS default 1000000)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-1000}
build=build/linux
work=$(mktemp -d)
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
bin=$(ls -d /usr/lib/postgresql/*/bin | tail -n 1)
as=()
[ "$(id -u)" -eq 0 ] && { chown postgres "$work"; as=(runuser -u postgres --); }
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"${as[@]}" "$bin/initdb" -A trust -U postgres -D "$work/pg" >/dev/null
"${as[@]}" "$bin/pg_ctl" -D "$work/pg" -l "$work/pg.log" -o "-p $port -k $work -c listen_addresses=127.0.0.1" -w start >/dev/null
"$build/kamplo-ic-sim" --as-port 3 >"$work/sim.out" 2>/dev/null &
sim=$!
trap '"${as[@]}" "$bin/pg_ctl" -D "$work/pg" -m fast -w stop >/dev/null 2>&1; kill $sim 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 1 100); do [ -s "$work/sim.out" ] && break; sleep 0.05; done
connection="Driver=PostgreSQL Unicode;Server=127.0.0.1;Port=$port;Database=postgres;Uid=postgres;"
rate() { # rate LABEL ARGS...: runs a second of the station loop
  local label=$1; shift
  local start end
  start=$(date +%s.%N)
  "$build/kamplo-ic" -p3 --repeat "$runs" "$@" card read >/dev/null
  end=$(date +%s.%N)
  printf '%-34s %8.0f runs/s  (%s runs in %.2f s)\n' "$label" \
    "$(echo "$runs / ($end - $start)" | bc -l)" "$runs" "$(echo "$end - $start" | bc -l)"
}
echo "== a station loop, $runs runs of card read against the simulator (unpaced)"
rate "no records"
rate "journal" --record "$work/a.jsonl"
rate "journal + PostgreSQL (ODBC)" --record "$work/b.jsonl" --record-to "$connection"
echo "== one record at a time"
"$build/records_bench" "$work" "$connection" "$runs"
records=${SUMMARY_RECORDS:-1000000}
echo "== records --summary over a journal of $records records"
python3 - "$work/c.jsonl" "$(head -n 1 "$work/a.jsonl")" "$records" <<'PY'
import json, sys
path, sample, n = sys.argv[1], json.loads(sys.argv[2]), int(sys.argv[3])
with open(path, "w") as out:
    for i in range(n):
        sample["runId"] = "01a28285-%04x-7%03x-8000-%012x" % (i >> 28 & 0xffff, i >> 16 & 0xfff, i)
        sample["station"] = "line-%d" % (i % 8)
        sample["outcome"] = "ok" if i % 10 else "no-card"
        out.write(json.dumps(sample, separators=(",", ":")) + "\n")
PY
printf 'journal: %s\n' "$(du -h "$work/c.jsonl" | cut -f1)"
timed() { # timed LABEL ARGS...: how long `kamplo-ic records ARGS` takes, and its peak memory
  local label=$1; shift
  /usr/bin/time -f "$label took %e s, at most %M KB" "$build/kamplo-ic" records "$@" \
    --record "$work/c.jsonl" >"$work/out.txt"
  head -n 1 "$work/out.txt"
}
timed "records --summary" --summary
timed "records, one station's failures" --station line-2 --outcome no-card
