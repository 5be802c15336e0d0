#!/usr/bin/env bash
# Runs a Windows unit test program under Wine for ctest. Its output goes through a file, and the
# run ends when the program does: a helper process that Wine starts from a program (the desktop,
# the services, after the last ones have gone) inherits the program's output and would hold
# ctest's pipe open long after the program ended (seen on a loaded machine: a test passed in
# 0 ms, then ctest waited out its 180 s). One bound more: a program that has printed its tests'
# verdict ("[==========] ... ran.") and has not ended 30 s later is ended here, its printed
# verdict its result; each such end is said on its output and, when KAMPLO_EXIT_BOUND_LOG names
# a file, added to it.
#   wine-test-run.sh WINE PROGRAM ARGS...
set -u
wine=$1; shift
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$wine" "$@" >"$out" 2>&1 </dev/null &
program=$!
verdict_at=
while kill -0 "$program" 2>/dev/null; do
  if [ -z "$verdict_at" ] && grep -qE '^\[==========\] [0-9]+ tests? from [0-9]+ test suites? ran\.' "$out"; then
    verdict_at=$SECONDS
  fi
  if [ -n "$verdict_at" ] && [ $((SECONDS - verdict_at)) -ge 30 ]; then
    kill -KILL "$program" 2>/dev/null
    wait "$program" 2>/dev/null
    cat "$out"
    said="the Windows test program $(basename "$1") ${*:2}: its verdict printed, it had not ended 30 s later; ended here"
    echo "$said"
    [ -n "${KAMPLO_EXIT_BOUND_LOG:-}" ] && echo "$said" >>"$KAMPLO_EXIT_BOUND_LOG"
    if grep -q '^\[  PASSED  \]' "$out" && ! grep -q '^\[  FAILED  \]' "$out"; then exit 0; fi
    exit 1
  fi
  sleep 0.2
done
wait "$program"
status=$?
cat "$out"
exit "$status"
