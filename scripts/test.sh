#!/usr/bin/env bash
# The whole test suite: installs what is missing, builds linux, win32 and win64, runs the
# native tests, the native tests again under AddressSanitizer and UBSan, the win64 tests under
# Wine in a throwaway prefix, builds and checks the packages, runs cppcheck, clang-tidy and
# clang-format over the code, and runs each fuzz target for 40 seconds (FUZZ_SECONDS).
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh || exit 1
scripts/build.sh linux win32 win64 linux-asan || exit 1

work=$(mktemp -d /tmp/kamplo-tests-XXXXXX)
export XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config"
mkdir -m 0700 -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME"
status=0

echo "== static analysis"
scripts/analyse.sh || status=1

echo "== tests: linux"
ctest --preset linux 2>&1 | tee "$work/linux.log" || status=1

echo "== tests: linux under AddressSanitizer and UBSan"
ctest --preset linux-asan 2>&1 | tee "$work/asan.log" || status=1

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
# Windows' own dialog fonts (MS Sans Serif, Tahoma), as Wine ships them: without them in the
# prefix every face falls back to a wider Linux font, and captions measured for Windows clip.
cp -n /usr/share/wine/fonts/*.ttf /usr/share/wine/fonts/*.fon "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
# The wine server must be running outside ctest's pipes, or ctest waits for it.
"$wineserver" -p </dev/null >/dev/null 2>&1 || true  # 2 when one already runs
"$wine" cmd /c exit </dev/null >/dev/null 2>&1 || true
ctest --preset win64 2>&1 | tee "$work/win64.log" || status=1
"$wineserver" -k || true
kill "$xvfb" 2>/dev/null || true

echo "== packages"
scripts/package.sh || status=1

echo "== fuzzing"
scripts/fuzz.sh "${FUZZ_SECONDS:-40}" || status=1

# One closing line for the whole suite, summed over the three ctest runs.
passed=0 failed=0
for log in "$work"/linux.log "$work"/asan.log "$work"/win64.log; do
  line=$(grep -E "tests passed, [0-9]+ tests failed out of" "$log" | tail -n 1)
  [ -z "$line" ] && { status=1; continue; }
  f=$(echo "$line" | sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/')
  n=$(echo "$line" | sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/')
  passed=$((passed + n - f)) failed=$((failed + f))
done
[ "$failed" -eq 0 ] || status=1
rm -rf "$work"
echo "$passed passed, $failed failed"
exit $status
