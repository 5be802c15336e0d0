#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for SECONDS (default 60) from the committed seed
# corpus; new inputs go to a scratch corpus, not into the repository.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for target in ExchangeFuzz ChecksumFuzz RegistryFuzz LineSettingsFuzz CliFuzz JournalLineFuzz; do
  seeds=fuzz/corpus/$(echo "${target%Fuzz}" | tr 'A-Z' 'a-z')
  mkdir -p "$work/$target"
  echo "== fuzz $target for ${seconds}s"
  if ! build/fuzz/$target -max_total_time="$seconds" -print_final_stats=1 "$work/$target" "$seeds" \
       >"$work/$target.log" 2>&1; then
    status=1
    tail -n 40 "$work/$target.log"
  fi
  grep -E "stat::number_of_executed_units|Done [0-9]+ runs" "$work/$target.log" || true
done
exit $status
