#!/usr/bin/env bash
# The whole test suite: installs what is missing, builds linux, win32 and win64, runs the
# native tests, then the win64 tests under Wine in a throwaway prefix.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh linux win32 win64

work=$(mktemp -d /tmp/kamplo-tests-XXXXXX)
export XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config"
mkdir -m 0700 -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME"
status=0

echo "== tests: linux"
ctest --preset linux || status=1

echo "== tests: win64 under Wine"
# The Windows window needs a display: a private virtual one.
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=$display
export WINEPREFIX="$work/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineserver=/usr/lib/wine/wineserver
wine=/usr/lib/wine/wine64
"$wine" wineboot -i </dev/null >/dev/null 2>&1 || true
# The wine server must be running outside ctest's pipes, or ctest waits for it.
"$wineserver" -p </dev/null >/dev/null 2>&1 || true  # 2 when one already runs
"$wine" cmd /c exit </dev/null >/dev/null 2>&1 || true
ctest --preset win64 || status=1
"$wineserver" -k || true
kill "$xvfb" 2>/dev/null || true

rm -rf "$work"
exit $status
