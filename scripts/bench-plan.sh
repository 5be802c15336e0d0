#!/usr/bin/env bash
# Plans, measured: runs a second of a 6-limit plan against the simulator beside the same steps
# without limits (the tool itself, a station loop of RUNS runs on a pseudo-terminal), then what
# checking the limits costs a run, in process.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-2000}
scripts/build.sh linux >/dev/null
work=$(mktemp -d)
trap 'kill "$sim" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
build/linux/kamplo-ic-sim >"$work/sim.out" 2>/dev/null </dev/null &
sim=$!
for _ in $(seq 1 100); do [ -s "$work/sim.out" ] && break; sleep 0.05; done
device=$(head -n 1 "$work/sim.out")
cat >"$work/plan.toml" <<'PLAN'
name = "bench"
revision = 1
[[step]]
do = "link"
[[step.limit]]
name = "serial"
of = "serial"
matches = "KS25[0-9]{4}"
[[step.limit]]
name = "firmware"
of = "version"
equals = "KAMPLO-IC R 1.50"
[[step.limit]]
name = "answer"
of = "reply-time"
at-most = 50
[[step]]
do = "card"
[[step.limit]]
name = "batch"
of = "id"
matches = "E0040150[0-9A-F]{8}"
[[step]]
do = "read"
first = "02"
blocks = "01"
[[step.limit]]
name = "personalised"
of = "data"
mask = "02??????03??????"
[[step.limit]]
name = "read-time"
of = "time"
at-most = 100
PLAN
rate() { # rate ARGS...: runs a second of a station loop of $runs runs
  local start end
  start=$(date +%s.%N)
  build/linux/kamplo-ic --device "$device" --repeat "$runs" --quiet "$@" >"$work/out" 2>&1 ||
    { echo "bench: the station failed:"; cat "$work/out"; exit 1; }
  end=$(date +%s.%N)
  echo "scale=0; $runs / ($end - $start)" | bc
}
without=$(rate link card read --first 02 --blocks 01)
with=$(rate --plan "$work/plan.toml")
echo "station loop against the simulator, $runs runs each: without limits $without runs/s," \
  "with the 6-limit plan $with runs/s"
build/linux/plan_bench
