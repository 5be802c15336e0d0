#!/usr/bin/env bash
# Configures and builds the given presets (default: linux, win32, win64), side by side in one
# pool of jobs that make's jobserver shares among them: while one preset links or checks its
# compilers, the others take the cores. The pool is the machine's cores, fewer where memory is
# short (about 1 GiB a compile at its largest); KAMPLO_JOBS=N sets it. A preset's output goes to
# build/<preset>/build.log; a failed build shows its end.
set -euo pipefail
cd "$(dirname "$0")/.."
presets=("$@")
[ ${#presets[@]} -eq 0 ] && presets=(linux win32 win64)

cores=$(nproc)
available_kib=$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo 2>/dev/null || echo 0)
by_memory=$((available_kib / 1048576))
jobs=$cores
[ "$by_memory" -ge 1 ] && [ "$by_memory" -lt "$jobs" ] && jobs=$by_memory
jobs=${KAMPLO_JOBS:-$jobs}

for preset in "${presets[@]}"; do
  cmake --preset "$preset" >/dev/null
done

if [ ${#presets[@]} -eq 1 ]; then
  echo "== build ${presets[0]} ($jobs jobs)"
  exec cmake --build --preset "${presets[0]}" -j "$jobs"
fi

echo "== build ${presets[*]} side by side ($jobs jobs in all)"
makefile=$(mktemp /tmp/kamplo-presets-XXXXXX.mk)
trap 'rm -f "$makefile"' EXIT
{
  echo "all: ${presets[*]}"
  echo ".PHONY: all ${presets[*]}"
  for preset in "${presets[@]}"; do
    log="build/$preset/build.log"
    # The leading + hands the jobserver to cmake's make: no -j of its own, one pool for all.
    printf '%s:\n\t+@start=$$(date +%%s); if cmake --build --preset %s >%s 2>&1; then echo "built %s in $$(($$(date +%%s) - start)) s"; else tail -n 40 %s; echo "the %s build failed (all of it in %s)"; exit 1; fi\n' \
      "$preset" "$preset" "$log" "$preset" "$log" "$preset" "$log"
  done
} >"$makefile"
make -s -k -j "$jobs" -f "$makefile" all
