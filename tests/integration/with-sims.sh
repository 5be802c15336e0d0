#!/usr/bin/env bash
# Runs a command with simulated readers on Wine COM ports:
#   with-sims.sh SIM_PROGRAM N[:OPTIONS] ... -- COMMAND...
# starts SIM_PROGRAM (the native simulator) once per N with OPTIONS (comma-separated), links
# $WINEPREFIX/dosdevices/comN to its pseudo-terminal, runs COMMAND with KAMPLO_SIM_PORTS set to
# the numbers, and stops the simulators afterwards. A number prefixed with "!" gets a dangling
# link instead (a COM port whose device is missing). A number prefixed with "~" can be
# unplugged and plugged back by the command: it creates the file unplugN (or plugN) in the
# folder $KAMPLO_REPLUG_DIR and waits for unpluggedN (or pluggedN) to appear there; plugging
# back starts a new simulator on a new pseudo-terminal, as a reader plugged in again would be.
# What simulator N writes on standard error (its frames, with --log) is in
# $KAMPLO_SIM_OUTPUT_DIR/simN.err while the command runs.
set -u
sim=$1; shift
prefix=${WINEPREFIX:-$HOME/.wine}
work=$(mktemp -d)
pids=()
# Each COM link as it was found, put back at the end: a link left to a simulator's
# pseudo-terminal would lead the next program that opens the port to whichever pseudo-terminal
# takes that name next.
restore="$work/restore-links"
: >"$restore"
keep_link() { # keep_link N: once, what dosdevices/comN was before this run
  local link="$prefix/dosdevices/com$1" before
  grep -qF "'$link'" "$restore" && return
  if before=$(readlink "$link"); then
    echo "ln -sfn '$before' '$link'" >>"$restore"
  else
    echo "rm -f '$link'" >>"$restore"
  fi
}
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  bash "$restore"
  rm -rf "$work"
}
# A run that was killed (a time-out) put nothing back: a COM link to a pseudo-terminal is always
# one of them (the runs hold a lock of their own, one at a time), and leads nowhere now.
for link in "$prefix"/dosdevices/com*; do
  case $(readlink "$link") in /dev/pts/*) rm -f "$link" ;; esac
done
trap cleanup EXIT
# Wine's mount manager rewrites COM links when Wine's services start: have them running before
# linking, or the first Wine program of the run would undo the links.
/usr/lib/wine/wineserver -p </dev/null >/dev/null 2>&1 || true
/usr/lib/wine/wine64 cmd /c exit </dev/null >/dev/null 2>&1 || true
ports=()
declare -A sim_pid sim_opts
start_sim() { # start_sim N: a simulator for COM N, linked in dosdevices
  local n=$1
  # shellcheck disable=SC2086
  # Emptied here, not by the redirection below: that one happens in the child, after this
  # shell may already have read the last simulator's device from the file.
  : >"$work/sim$n.out"
  # Ends with this script, even one killed by a time-out (its trap then never runs).
  setpriv --pdeathsig TERM -- "$sim" ${sim_opts[$n]//,/ } >"$work/sim$n.out" 2>"$work/sim$n.err" </dev/null &
  sim_pid[$n]=$!
  pids+=($!)
  # Up to 30 s while it lives: a machine this busy may take its time to start a program.
  local started=$SECONDS
  while [ $((SECONDS - started)) -lt 30 ] && kill -0 "${sim_pid[$n]}" 2>/dev/null; do
    [ -s "$work/sim$n.out" ] && break
    sleep 0.02
  done
  tty=$(head -n 1 "$work/sim$n.out")
  if [ -z "$tty" ]; then
    local state="ended"
    kill -0 "${sim_pid[$n]}" 2>/dev/null && state="still running"
    echo "with-sims: simulator for COM$n did not name its device within $((SECONDS - started)) s ($state); its output:" >&2
    od -c "$work/sim$n.out" | head -n 5 >&2
    cat "$work/sim$n.err" >&2
    return 1
  fi
  keep_link "$n"
  ln -sfn "$tty" "$prefix/dosdevices/com$n"
}
watch_replug() { # watch_replug N: unplugs and plugs back COM N when asked
  local n=$1
  while true; do
    if [ -e "$work/unplug$n" ]; then
      rm -f "$work/unplug$n" "$work/plugged$n"
      kill "${sim_pid[$n]}" 2>/dev/null
      wait "${sim_pid[$n]}" 2>/dev/null
      # The first simulator is no child of this loop's shell, and wait does not wait for it:
      # unplugged is when it is gone.
      for _ in $(seq 1 500); do kill -0 "${sim_pid[$n]}" 2>/dev/null || break; sleep 0.02; done
      touch "$work/unplugged$n"
    fi
    if [ -e "$work/plug$n" ]; then
      rm -f "$work/plug$n" "$work/unplugged$n"
      start_sim "$n" && touch "$work/plugged$n"
    fi
    sleep 0.02
  done
}
if [ ! -x "$sim" ]; then
  echo "with-sims: no simulator at $sim (build the linux preset first)" >&2
  exit 1
fi
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  entry=$1; shift
  if [ "${entry:0:1}" = "!" ]; then
    keep_link "${entry:1}"
    ln -sfn "/nonexistent/tty-${entry:1}" "$prefix/dosdevices/com${entry:1}"
    continue
  fi
  replug=no
  if [ "${entry:0:1}" = "~" ]; then replug=yes; entry=${entry:1}; fi
  n=${entry%%:*}
  sim_opts[$n]=""
  [ "$entry" != "$n" ] && sim_opts[$n]=${entry#*:}
  start_sim "$n" || exit 1
  if [ $replug = yes ]; then
    watch_replug "$n" &
    pids+=($!)
  fi
  ports+=("$n")
done
shift
# The command's output through a file, and its own end the end: a helper process Wine starts
# from it (the desktop, the services) would otherwise hold ctest's pipe open after it ended.
KAMPLO_SIM_PORTS="${ports[*]}" KAMPLO_REPLUG_DIR="$work" KAMPLO_SIM_OUTPUT_DIR="$work" "$@" \
  >"$work/command.out" 2>&1 </dev/null &
command=$!
pids+=("$command")
wait "$command"
status=$?
cat "$work/command.out"
exit "$status"
