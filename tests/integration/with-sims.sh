#!/usr/bin/env bash
# Runs a command with simulated readers on Wine COM ports:
#   with-sims.sh SIM_PROGRAM N[:OPTIONS] ... -- COMMAND...
# starts SIM_PROGRAM (the native simulator) once per N with OPTIONS (comma-separated), links
# $WINEPREFIX/dosdevices/comN to its pseudo-terminal, runs COMMAND with KAMPLO_SIM_PORTS set to
# the numbers, and stops the simulators afterwards. A number prefixed with "!" gets a dangling
# link instead (a COM port whose device is missing).
set -u
sim=$1; shift
prefix=${WINEPREFIX:-$HOME/.wine}
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# Wine's mount manager rewrites COM links when Wine's services start: have them running before
# linking, or the first Wine program of the run would undo the links.
/usr/lib/wine/wineserver -p </dev/null >/dev/null 2>&1 || true
/usr/lib/wine/wine64 cmd /c exit </dev/null >/dev/null 2>&1 || true
ports=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  entry=$1; shift
  if [ "${entry:0:1}" = "!" ]; then
    ln -sfn "/nonexistent/tty-${entry:1}" "$prefix/dosdevices/com${entry:1}"
    continue
  fi
  n=${entry%%:*}
  opts=""
  [ "$entry" != "$n" ] && opts=${entry#*:}
  if [ ! -x "$sim" ]; then
    echo "with-sims: no simulator at $sim (build the linux preset first)" >&2
    exit 1
  fi
  # shellcheck disable=SC2086
  "$sim" ${opts//,/ } >"$work/sim$n.out" 2>"$work/sim$n.err" </dev/null &
  pids+=($!)
  for _ in $(seq 1 200); do
    [ -s "$work/sim$n.out" ] && break
    sleep 0.02
  done
  tty=$(head -n 1 "$work/sim$n.out")
  if [ -z "$tty" ]; then
    echo "with-sims: simulator for COM$n did not start:" >&2
    cat "$work/sim$n.err" >&2
    exit 1
  fi
  ln -sfn "$tty" "$prefix/dosdevices/com$n"
  ports+=("$n")
done
shift
KAMPLO_SIM_PORTS="${ports[*]}" "$@"
