#!/usr/bin/env bash
# The window's start, measured: exec to the main window mapped, on a virtual display of its own,
# with the steps of the program's start timeline beside it (median, 90th percentile, min, max).
#   bench-window.sh [RUNS] [PROGRAM]  (default 9 runs of build/linux/kamplo-ic-test)
# The program runs in a configuration home of its own that remembers COM1, as a station whose
# reader was linked once does; the Qt environment (QT_QPA_PLATFORM, fonts) is the caller's.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-9}
program=${2:-build/linux/kamplo-ic-test}
if [ -z "${2:-}" ]; then
  scripts/build.sh linux >/dev/null
fi
[ -x build/linux/window_start_bench ] || cmake --build --preset linux --target window_start_bench >/dev/null

work=$(mktemp -d /tmp/kamplo-bench-window-XXXXXX)
xvfb_pid=""
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; rm -rf "$work"; true; }
trap cleanup EXIT

# Xvfb picks a free display itself and writes its number once it accepts clients.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.05; done
{ [ -s "$work/display" ] && kill -0 "$xvfb_pid" 2>/dev/null; } || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"

export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_CONFIG_HOME/kamplo-ic-test" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
printf 'REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\LOBEN\\KAMPLO_Test]\n"ScanCommNo"=dword:00000001\n' \
  >"$XDG_CONFIG_HOME/kamplo-ic-test/registry.reg"

# One run first, unmeasured: the file cache and the font cache warm, as on a machine in use.
build/linux/window_start_bench "$program" 1 >/dev/null
build/linux/window_start_bench "$program" "$runs"
