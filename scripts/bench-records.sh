#!/usr/bin/env bash
# What station records cost, in one run against the simulator: runs a second of
# `--repeat RUNS card read` without records, with the journal, and with the journal and a local
# PostgreSQL through ODBC; each record's append and send (median, p99); and how long
# `records --summary` and a filtered `records` take over a journal of SUMMARY_RECORDS records;
# the time from a run's last reply to its result line (from --log's stamps) while the database
# takes a backlog, is frozen (SIGSTOP) and is down; runs a second with --record-to while 10^4
# records wait; the backlog's send rate; and the peak memory of `records --send` while
# SUMMARY_RECORDS records wait and the database is down.
#   bench-records.sh [RUNS] (default 1000; SUMMARY_RECORDS default 1000000)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-1000}
build=build/linux
work=$(mktemp -d)
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
source scripts/local-postgres.sh
pg_start "$work"
port=$pg_port
"$build/kamplo-ic-sim" --as-port 3 >"$work/sim.out" 2>/dev/null &
sim=$!
trap 'pg_stop; kill $sim 2>/dev/null; rm -rf "$work"' EXIT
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
# What a run costs once the tool is started and connected, apart from what starting, connecting
# and ending cost once: the same loop at RUNS and at 2 x RUNS runs, the difference a run's own.
seconds_of() { # seconds_of N ARGS...: how long `kamplo-ic --repeat N ARGS card read` takes
  local n=$1 start end; shift
  start=$(date +%s.%N)
  "$build/kamplo-ic" -p3 --repeat "$n" "$@" card read >/dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}
echo "== a run's own cost, and the cost paid once (start, connect, end): RUNS and 2 x RUNS runs"
for what in "no records" "journal" "journal + PostgreSQL (ODBC)"; do
  case $what in
    "no records") args=() ;;
    journal) args=(--record "$work/e.jsonl") ;;
    *) args=(--record "$work/g.jsonl" --record-to "$connection") ;;
  esac
  once=$(seconds_of "$runs" "${args[@]}") twice=$(seconds_of $((2 * runs)) "${args[@]}")
  printf '%-34s %7.3f ms a run   %6.1f ms once\n' "$what" \
    "$(echo "($twice - $once) * 1000 / $runs" | bc -l)" \
    "$(echo "(2 * $once - $twice) * 1000" | bc -l)"
done
# A journal of N records like the station's first, none of them sent; TAG (0-9) keeps the run
# IDs of one journal apart from another's.
make_journal() { # make_journal FILE N TAG
  python3 - "$1" "$(head -n 1 "$work/a.jsonl")" "$2" "${3:-0}" <<'PY'
import json, sys
path, sample, n, tag = sys.argv[1], json.loads(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
with open(path, "w") as out:
    for i in range(n):
        sample["runId"] = "01a2828%d-%04x-7%03x-8000-%012x" % (tag, i >> 28 & 0xffff, i >> 16 & 0xfff, i)
        sample["station"] = "line-%d" % (i % 8)
        sample["outcome"] = "ok" if i % 10 else "no-card"
        sample["exitStatus"] = 0 if i % 10 else 5
        out.write(json.dumps(sample, separators=(",", ":")) + "\n")
PY
}
pg_signal() { # pg_signal STOP|CONT: every server process stands still, or goes on
  local pid; pid=$(head -n 1 "$work/pg/postmaster.pid")
  pkill "-$1" -P "$pid"; kill "-$1" "$pid"
}
# From a run's last reply to its line, as --log stamps them (to the millisecond).
reply_to_result() { # reply_to_result LABEL LOG
  python3 - "$1" "$2" <<'PY'
import sys, datetime
label, path = sys.argv[1], sys.argv[2]
def at(line):
    return datetime.datetime.strptime(line[:23], "%Y-%m-%dT%H:%M:%S.%f").timestamp() * 1000
gaps, last = [], None
for line in open(path, encoding="utf-8", errors="replace"):
    kind = line[25:].split(" ", 1)[0]
    if kind == "frame" and "<-" in line: last = at(line)
    elif kind == "run" and last is not None: gaps.append(at(line) - last); last = None
    if kind == "run": first = first if "first" in dir() else at(line); final = at(line)
gaps.sort()
p = lambda q: gaps[min(len(gaps) - 1, int(q * len(gaps)))]
print("%-34s median %5.1f ms   p99 %5.1f ms   max %5.1f ms   (%d runs, %.0f runs/s)" % (label, p(.5), p(.99), gaps[-1], len(gaps), len(gaps) / max(1e-3, (final - first) / 1000)))
PY
}
echo "== from a run's last reply to its result line, with --record-to"
make_journal "$work/w.jsonl" 10000 1
"$build/kamplo-ic" -p3 --repeat "$runs" --record "$work/w.jsonl" --record-to "$connection" \
  --log "$work/backlog.log" --log-frames link card >/dev/null
reply_to_result "the database taking 10^4 waiting" "$work/backlog.log"
pg_signal STOP
"$build/kamplo-ic" -p3 --repeat "$runs" --record "$work/f.jsonl" --record-to "$connection" \
  --log "$work/frozen.log" --log-frames link card >/dev/null 2>&1
pg_signal CONT
reply_to_result "the database frozen" "$work/frozen.log"
pg_stop
"$build/kamplo-ic" -p3 --repeat "$runs" --record "$work/d.jsonl" --record-to "$connection" \
  --log "$work/down.log" --log-frames link card >/dev/null 2>&1
reply_to_result "the database down" "$work/down.log"
pg_up
echo "== the backlog (runs a second above: from the first run's line to the last's)"
make_journal "$work/w3.jsonl" 10000 3
start=$(date +%s.%N)
"$build/kamplo-ic" records --send --record "$work/w3.jsonl" --record-to "$connection" >/dev/null
end=$(date +%s.%N)
printf '%-34s %8.0f records/s  (10000 in %.2f s)\n' "records --send of a backlog" \
  "$(echo "10000 / ($end - $start)" | bc -l)" "$(echo "$end - $start" | bc -l)"
echo "== one record at a time, and 8 a flush"
"$build/records_bench" "$work" "$connection" "$runs"
records=${SUMMARY_RECORDS:-1000000}
echo "== records --summary over a journal of $records records"
make_journal "$work/c.jsonl" "$records" 5
printf 'journal: %s\n' "$(du -h "$work/c.jsonl" | cut -f1)"
timed() { # timed LABEL ARGS...: how long `kamplo-ic records ARGS` takes, and its peak memory
  local label=$1; shift
  /usr/bin/time -f "$label took %e s, at most %M KB" "$build/kamplo-ic" records "$@" \
    --record "$work/c.jsonl" >"$work/out.txt"
  head -n 1 "$work/out.txt"
}
timed "records --summary" --summary
timed "records, one station's failures" --station line-2 --outcome no-card
/usr/bin/time -f "report --html over $records records took %e s, at most %M KB" \
  "$build/kamplo-ic" report --html "$work/report.html" --record "$work/c.jsonl" >"$work/out.txt"
printf 'the page: %s\n' "$(du -h "$work/report.html" | cut -f1)"
pg_stop
/usr/bin/time -f "records --send, $records waiting, the database down: %e s, at most %M KB" \
  "$build/kamplo-ic" records --send --record "$work/c.jsonl" --record-to "$connection" \
  >"$work/send.out" 2>"$work/send.err" || true
tail -n 1 "$work/send.err"; cat "$work/send.out"
