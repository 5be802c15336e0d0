#!/usr/bin/env bash
# Builds the Linux program and opens its window. With no reader mapped as COM1, a simulated
# reader is started on a pseudo-terminal linked as COM1 first, so the whole tool can be tried;
# with a reader linked as COM1 (see the README), the window talks to it instead.
set -euo pipefail
cd "$(dirname "$0")/.."
# Only what the window needs: the test tools and cross toolchains come with scripts/test.sh.
scripts/install-deps.sh window
scripts/build.sh window >/dev/null

config=${XDG_CONFIG_HOME:-$HOME/.config}
sim_pid=""
cleanup() { [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null; [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null; true; }
trap cleanup EXIT

if [ -L "$config/kamplo-ic-test/ports/com1" ]; then
  echo "COM1 leads to $(readlink "$config/kamplo-ic-test/ports/com1"): opening the window on it."
else
  out=$(mktemp)
  build/window/kamplo-ic-sim --as-port 1 >"$out" 2>/dev/null &
  sim_pid=$!
  for _ in $(seq 1 100); do [ -s "$out" ] && break; sleep 0.05; done
  echo "Simulated reader on $(head -n 1 "$out"), linked as COM1: pick port 1 and click Link device."
  rm -f "$out"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # No desktop here: show the window on a virtual display and save a picture of it.
  export DISPLAY=:$((50 + RANDOM % 40))
  Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  sleep 1
  build/window/kamplo-ic-test &
  app=$!
  sleep 2
  import -window root /tmp/kamplo-ic-test.png 2>/dev/null && echo "No display: the window runs on $DISPLAY; a screenshot is in /tmp/kamplo-ic-test.png. Ctrl+C ends it."
  wait "$app"
else
  build/window/kamplo-ic-test
fi
