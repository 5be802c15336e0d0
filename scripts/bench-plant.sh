#!/usr/bin/env bash
# A plant of many stations on one database, measured: STATIONS station processes of READERS
# simulated readers each (the simulators answering each request after THINK_MS, as a reader on
# its wire does), RUNS runs a reader of `card read`, each station with a journal of its own.
# The runs a second of each station alone, of all of them side by side with their journals
# only, and of all of them sending to one local PostgreSQL, whose server is restarted once when
# half the runs are done; the records a second the server took; and the database's count
# against the journals' (every record exactly once).
#   bench-plant.sh [RUNS]  (runs a reader, default 10000; STATIONS default 8, READERS default 8,
#                           THINK_MS default 5)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10000}
stations=${STATIONS:-8} readers=${READERS:-8} think=${THINK_MS:-5}
build=build/linux
scripts/build.sh linux >/dev/null
work=$(mktemp -d)
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
source scripts/local-postgres.sh
sims=()
finish() {
  kill "${sims[@]}" 2>/dev/null || true
  wait 2>/dev/null || true
  pg_stop
  rm -rf "$work"
}
trap finish EXIT
pg_start "$work"
connection="Driver=PostgreSQL Unicode;Server=127.0.0.1;Port=$pg_port;Database=postgres;Uid=postgres;"
first_port=3
for ((i = 0; i < stations * readers; i++)); do
  "$build/kamplo-ic-sim" --as-port $((first_port + i)) --think "$think" >"$work/sim$i.out" 2>/dev/null &
  sims+=($!)
done
for ((i = 0; i < stations * readers; i++)); do
  for _ in $(seq 1 200); do [ -s "$work/sim$i.out" ] && break; sleep 0.05; done
  [ -s "$work/sim$i.out" ] || { echo "simulator $i did not start" >&2; exit 1; }
done

# station_args N JOURNAL: the command line of station N over its readers' ports.
station_args() {
  local n=$1 journal=$2 r
  args=(--quiet --station "line-$n" --record "$journal" --repeat "$runs")
  for ((r = 0; r < readers; r++)); do args+=(--port $((first_port + n * readers + r))); done
  args+=(card read)
}
# run_stations LABEL COUNT [TOOL OPTION]...: COUNT stations at once, to their end; each one's
# runs a second into $work/LABEL.N.
run_stations() {
  local label=$1 count=$2 n pids=()
  shift 2
  for ((n = 0; n < count; n++)); do
    station_args "$n" "$work/$label.$n.jsonl"
    (
      start=$(date +%s.%N)
      status=0
      "$build/kamplo-ic" "${args[@]}" "$@" >/dev/null 2>"$work/$label.$n.err" || status=$?
      end=$(date +%s.%N)
      echo "$(echo "$runs * $readers / ($end - $start)" | bc -l) $status" >"$work/$label.$n"
    ) &
    pids+=($!)
  done
  wait "${pids[@]}"
}
rate_of() { cut -d' ' -f1 "$work/$1"; }
status_of() { cut -d' ' -f2 "$work/$1"; }

echo "a plant: $stations stations of $readers simulated readers each, $runs runs a reader of" \
  "card read, each request answered after $think ms; each station keeps its own journal"
full=$runs runs=20
run_stations warm 1 # the programs and the ports' first opening
runs=$full
run_stations alone 1
run_stations apart "$stations"

# The database's rows counted each second while the stations send: the rate it takes them.
count_rows() {
  pg_psql -tAc "SELECT count(*) FROM kamplo_runs" 2>/dev/null || echo -
}
total=$((stations * readers * runs))
(
  restarted=0
  while sleep 1; do
    echo "$(date +%s.%N) $(count_rows)"
    if [ "$restarted" = 0 ] && [ "$(cat "$work"/plant.*.jsonl 2>/dev/null | wc -l)" -ge $((total / 2)) ]; then
      restarted=1
      echo "restart $(date +%s.%N)"
      pg_restart
    fi
  done
) >"$work/rows.txt" &
counter=$!
run_stations plant "$stations" --record-to "$connection"
kill "$counter"
wait "$counter" 2>/dev/null || true
waiting=0
for ((n = 0; n < stations; n++)); do
  left=$("$build/kamplo-ic" records --send --record "$work/plant.$n.jsonl" --record-to "$connection" |
    sed -nE 's/^sent ([0-9]+),.*/\1/p')
  waiting=$((waiting + ${left:-0}))
done

printf '%-10s %16s %28s %26s\n' "" "alone, runs/s" "side by side, journal runs/s" "side by side, database runs/s"
worst=0
for ((n = 0; n < stations; n++)); do
  with=$(rate_of "plant.$n") without=$(rate_of "apart.$n")
  printf '%-10s %16s %28.0f %26.0f   (%+.1f %%, exit %s)\n' "line-$n" \
    "$([ "$n" = 0 ] && printf '%.0f' "$(rate_of alone.0)" || echo "")" "$without" "$with" \
    "$(echo "($with / $without - 1) * 100" | bc -l)" "$(status_of "plant.$n")"
  worst=$(echo "if ($with / $without - 1 < $worst) $with / $without - 1 else $worst" | bc -l)
done
printf 'the slowest station with the database against without: %+.1f %%\n' "$(echo "$worst * 100" | bc -l)"
python3 - "$work/rows.txt" <<'PY'
import sys
rates, last, restart = [], None, None
for line in open(sys.argv[1]):
    parts = line.split()
    if parts[0] == "restart":
        restart = float(parts[1]); continue
    if parts[1] == "-":
        last = None; continue
    at, rows = float(parts[0]), int(parts[1])
    if last is not None and rows > last[1]:
        rates.append((rows - last[1]) / (at - last[0]))
    last = (at, rows)
rates.sort()
if rates:
    print("the server took %.0f records a second (median of each second), %.0f at most%s" %
          (rates[len(rates) // 2], rates[-1], "; restarted once at half the runs" if restart else ""))
PY
in_journals=$(cat "$work"/plant.*.jsonl | wc -l)
read -r rows distinct < <(pg_psql -tAF' ' -c "SELECT count(*), count(DISTINCT run_id) FROM kamplo_runs")
echo "records: $in_journals in the journals, $rows in the database ($distinct run IDs);" \
  "$waiting still waiting when the stations ended, sent after"
[ "$rows" = "$in_journals" ] && [ "$distinct" = "$rows" ] && [ "$in_journals" = "$total" ] ||
  { echo "NOT every record exactly once" >&2; exit 1; }
