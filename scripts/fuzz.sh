#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for SECONDS (default 60) from the committed seed
# corpus, two targets at a time; new inputs go to a scratch corpus, not into the repository.
# `fuzz.sh replay` runs each target once over its corpus and stops (the developer's loop).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)" >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
targets=(ExchangeFuzz ChecksumFuzz RegistryFuzz LineSettingsFuzz CliFuzz JournalLineFuzz PlanFuzz)
run() { # run TARGET: its log in $work/TARGET.log, its status in $work/TARGET.status
  local target=$1 seeds
  seeds=fuzz/corpus/$(echo "${target%Fuzz}" | tr 'A-Z' 'a-z')
  local status=0
  if [ "$seconds" = replay ]; then
    build/fuzz/$target -runs=0 "$seeds" >"$work/$target.log" 2>&1 || status=$?
  else
    mkdir -p "$work/$target"
    # A crash's input goes to the scratch folder, not into the checkout.
    build/fuzz/$target -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$work/$target-" "$work/$target" "$seeds" >"$work/$target.log" 2>&1 ||
      status=$?
  fi
  echo "$status" >"$work/$target.status"
}
status=0
for ((i = 0; i < ${#targets[@]}; i += 2)); do
  pair=("${targets[@]:i:2}")
  for target in "${pair[@]}"; do run "$target" & done
  wait
  for target in "${pair[@]}"; do
    echo "== fuzz $target ($([ "$seconds" = replay ] && echo "its corpus once" || echo "${seconds}s"))"
    if [ "$(cat "$work/$target.status")" != 0 ]; then
      status=1
      tail -n 40 "$work/$target.log"
      for input in "$work/$target-"*; do
        [ -f "$input" ] && { echo "the input that failed ($input):"; xxd "$input" | head -n 40; }
      done
    fi
    grep -E "stat::number_of_executed_units|Done [0-9]+ runs|INFO: seed corpus: files:" \
      "$work/$target.log" || true
  done
done
exit $status
