#!/usr/bin/env bash
# Runs an i686 unit test program under Wine, as the emulator does, with one bound more: a
# program that has printed its tests' verdict ("[==========] ... ran.") and has not ended 30 s
# later is ended here, and the verdict it printed is its result. Where this machine's kernel runs
# no 32-bit program, the i686 programs run through qemu-i386, and now and then one of them stays
# in the emulator's process exit after main has returned (seen on a loaded machine: 1 program in
# some hundreds); the x86-64 build of the same tests has no such bound. Each such end is said on
# the program's output and, when KAMPLO_EXIT_BOUND_LOG names a file, added to it.
#   i686-exit-bound.sh WINE PROGRAM ARGS...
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
    said="the i686 test program $(basename "$1") ${*:2}: its verdict printed, it had not ended 30 s later (the emulator's exit); ended here"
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
