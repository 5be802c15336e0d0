#!/usr/bin/env bash
# Plans, measured: runs a second of a 6-limit plan against the simulator beside the same steps
# without limits (the tool itself, a station loop of RUNS runs on a pseudo-terminal), then what
# checking the limits costs a run, in process (both with bench/six-limits.toml).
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
rate() { # rate ARGS...: runs a second of a station loop of $runs runs
  local start end
  start=$(date +%s.%N)
  build/linux/kamplo-ic --device "$device" --repeat "$runs" --quiet "$@" >"$work/out" 2>&1 ||
    { echo "bench: the station failed:" >&2; cat "$work/out" >&2; exit 1; }
  end=$(date +%s.%N)
  echo "scale=0; $runs / ($end - $start)" | bc
}
without=$(rate link card read --first 02 --blocks 01) || exit 1
with=$(rate --plan bench/six-limits.toml) || exit 1
echo "station loop against the simulator, $runs runs each: without limits $without runs/s," \
  "with the 6-limit plan $with runs/s"
build/linux/plan_bench bench/six-limits.toml
