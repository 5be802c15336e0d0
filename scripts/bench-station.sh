#!/usr/bin/env bash
# Readers side by side, measured: 8 simulated readers tested by one station process against
# 8 processes of one reader each, a run's time with 8 readers against one alone, and one reader
# and 8 side by side with the journal against without records.
#   bench-station.sh [RUNS]  (runs a reader, default 300)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh linux >/dev/null
build/linux/station_bench build/linux/kamplo-ic build/linux/kamplo-ic-sim "${1:-300}"
