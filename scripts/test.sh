#!/usr/bin/env bash
# The tests.
#   test.sh        the whole suite: installs what is missing, builds linux, win32, win64,
#                  linux-asan and linux-tsan, runs the native tests, the native tests again under
#                  AddressSanitizer and UBSan, the tests of threads under ThreadSanitizer, the
#                  win64 tests and then the win32 (i686 release) tests under Wine
#                  in one throwaway prefix (static analysis beside them), builds and checks the
#                  packages, and runs each fuzz target for FUZZ_SECONDS (default 40), two at a
#                  time.
#   test.sh quick  the developer's loop, a few minutes: the linux build, the tests labelled fast
#                  in parallel, clang-tidy on the files changed since the last commit (and the
#                  last commit's), and every fuzz target replayed once over its corpus.
set -uo pipefail
cd "$(dirname "$0")/.."
mode=${1:-all}
jobs=$(nproc)
started=$SECONDS
work=$(mktemp -d /tmp/kamplo-tests-XXXXXX)
export XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config"
mkdir -m 0700 -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME"
status=0
# A phase's heading, with the time since the start: where a run's minutes go.
# In a lane's log and, as it happens, on the terminal (fd 3).
exec 3>&1
phase() {
  echo "== $* (at $((SECONDS - started)) s)"
  [ -t 1 ] || echo "== $* (at $((SECONDS - started)) s)" >&3
}

# The closing line for the ctest runs given, summed: "N passed, M failed".
closing_line() {
  local passed=0 failed=0 line f n log
  for log in "$@"; do
    line=$(grep -E "tests passed, [0-9]+ tests failed out of" "$log" | tail -n 1)
    [ -z "$line" ] && { status=1; echo "no test result in $(basename "$log")"; continue; }
    f=$(echo "$line" | sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/')
    n=$(echo "$line" | sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/')
    passed=$((passed + n - f)) failed=$((failed + f))
  done
  [ "$failed" -eq 0 ] || status=1
  echo "$passed passed, $failed failed ($((SECONDS - started)) s)"
}

if [ "$mode" = quick ]; then
  scripts/install-deps.sh || exit 1
  scripts/build.sh linux || exit 1
  phase "tests labelled fast"
  ctest --preset linux -L fast -j "$jobs" 2>&1 | tee "$work/linux.log" | grep -v "^ *Start " || true
  phase "clang-tidy on the changed files"
  mapfile -t changed < <({ git diff --name-only HEAD; git diff --name-only HEAD~1 HEAD 2>/dev/null
    git ls-files --others --exclude-standard; } | grep -E '\.cpp$' |
    grep -v -e '^tests/' -e '^fuzz/' -e '/win32/' -e 'win32_main' | sort -u)
  existing=()
  for f in "${changed[@]}"; do [ -f "$f" ] && existing+=("$f"); done
  if [ ${#existing[@]} -gt 0 ]; then
    run-clang-tidy -p build/linux -j "$jobs" -quiet "${existing[@]}" >"$work/tidy.log" 2>&1 ||
      { grep -E "(warning|error):" "$work/tidy.log" | sort -u; status=1; }
  fi
  echo "clang-tidy: ${#existing[@]} files"
  scripts/fuzz.sh replay || { status=1; echo "the fuzz targets did not build or replay their corpus"; }
  closing_line "$work/linux.log"
  rm -rf "$work"
  exit $status
fi

# The machine the figures below were taken on.
echo "== on $(nproc) cores, $(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo)," \
  "$(df -h --output=avail /tmp | tail -n 1 | tr -d ' ') free in /tmp, load $(cut -d ' ' -f 1-3 /proc/loadavg)"
scripts/install-deps.sh || exit 1
scripts/build.sh linux win32 win64 linux-asan linux-tsan fuzz || exit 1

# Three lanes side by side, each with a log of its own, shown in turn when all have ended: the
# native tests (then again under the sanitizers), the Windows builds' tests under Wine (mostly
# waiting on simulated readers and Wine itself), and the CPU work that needs no reader (static
# analysis, the packages, fuzzing). The tests' time bounds hold on a machine this busy.
# Each step that failed, by name, for the closing lines (a failed test is named there too).
failed() { echo "$1" >>"$work/failed"; }

native_lane() {
  phase "tests: linux"
  ctest --preset linux -j "$jobs" >"$work/linux.log" 2>&1 || failed "the linux tests"
  cat "$work/linux.log"
  phase "tests: linux under AddressSanitizer and UBSan"
  ctest --preset linux-asan -j "$jobs" >"$work/asan.log" 2>&1 || failed "the tests under AddressSanitizer"
  cat "$work/asan.log"
  # The tests whose programs run threads (readers side by side, the plant's sender, the
  # screen), under ThreadSanitizer: a data race fails them.
  phase "tests of threads under ThreadSanitizer"
  ctest --preset linux-tsan -j "$jobs" >"$work/tsan.log" 2>&1 || failed "the tests under ThreadSanitizer"
  cat "$work/tsan.log"
}

wine_lane() {
  phase "tests: win64 under Wine"
  # The Windows window needs a display: a private virtual one.
  local display=:$((90 + RANDOM % 100))
  Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  local xvfb=$!
  export DISPLAY=$display
  export WINEPREFIX="$work/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  local wineserver=/usr/lib/wine/wineserver wine=/usr/lib/wine/wine64
  # A prefix made whole before anything runs in it: wineboot's last processes finish after it
  # returns, and a program started meanwhile may find no kernel32.
  wine_ready() {
    "$wine" wineboot -i </dev/null >/dev/null 2>&1
    "$wineserver" -w </dev/null >/dev/null 2>&1
    [ "$("$wine" cmd /c echo ready </dev/null 2>/dev/null | tr -d '\r')" = ready ]
  }
  wine_ready || { rm -rf "$WINEPREFIX"; wine_ready; } ||
    { echo "the Wine prefix $WINEPREFIX could not be made: no Windows test can run"; failed "the Wine prefix"; }
  # Windows' own dialog fonts (MS Sans Serif, Tahoma), as Wine ships them: without them in the
  # prefix every face falls back to a wider Linux font, and captions measured for Windows clip.
  cp -n /usr/share/wine/fonts/*.ttf /usr/share/wine/fonts/*.fon "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
  # The wine server must be running outside ctest's pipes, or ctest waits for it.
  "$wineserver" -p </dev/null >/dev/null 2>&1 || true # 2 when one already runs
  "$wine" cmd /c exit </dev/null >/dev/null 2>&1 || true
  KAMPLO_EXIT_BOUND_LOG="$work/exit-bound.log" ctest --preset win64 -j "$jobs" >"$work/win64.log" 2>&1 || failed "the win64 tests"
  cat "$work/win64.log"
  phase "tests: win32 (the i686 release) under Wine, in the same prefix"
  # A 32-bit program that cannot start under Wine (no wine32, a kernel without 32-bit support)
  # can print nothing and end with 0: the tests run only once it is seen to answer.
  local i686_version
  i686_version=$("$wine" build/win32/kamplo-ic.exe --version </dev/null 2>&1 | tr -d '\r')
  if [ "${i686_version#kamplo-ic }" != "$i686_version" ]; then
    if ! /lib/ld-linux.so.2 --version >/dev/null 2>&1; then
      # The 32-bit loader runs through qemu-i386 (this kernel runs no 32-bit program), and under
      # it a Ctrl+C never reaches a 32-bit program: the Ctrl+C checks are left out, and said.
      echo "the i686 tests run through qemu-i386: the Ctrl+C checks are left out"
      export KAMPLO_NO_CTRL_C=1
    fi
    KAMPLO_EXIT_BOUND_LOG="$work/exit-bound.log" ctest --preset win32 -j "$jobs" >"$work/win32.log" 2>&1 || failed "the win32 tests"
    cat "$work/win32.log"
    unset KAMPLO_NO_CTRL_C
  else
    echo "the i686 program does not run under Wine here (it said: ${i686_version:-nothing}): is" \
      "wine32:i386 installed, and does the kernel run 32-bit programs? No i686 test ran."
    failed "the i686 program under Wine"
  fi
  "$wineserver" -k || true
  kill "$xvfb" 2>/dev/null || true
}

extras_lane() {
  # Work that waits on nothing yields to the tests: a simulated reader on a machine this busy
  # must still answer within the reader's silence limit.
  renice -n 19 -p "$BASHPID" >/dev/null
  phase "static analysis"
  scripts/analyse.sh || failed "static analysis"
  phase "packages"
  scripts/package.sh || failed "the packages"
  phase "fuzzing"
  scripts/fuzz.sh "${FUZZ_SECONDS:-40}" || failed "fuzzing"
}

native_lane >"$work/native.out" 2>&1 &
native=$!
wine_lane >"$work/wine.out" 2>&1 &
wine_tests=$!
extras_lane >"$work/extras.out" 2>&1 &
extras=$!
wait "$native" "$wine_tests" "$extras"
cat "$work/native.out" "$work/wine.out" "$work/extras.out"
[ -e "$work/failed" ] && status=1
echo "all lanes ended at $((SECONDS - started)) s"

logs=("$work"/linux.log "$work"/asan.log "$work"/tsan.log "$work"/win64.log)
[ -f "$work/win32.log" ] && logs+=("$work/win32.log")
closing_line "${logs[@]}"
i686=$(grep -E "tests passed, [0-9]+ tests failed out of" "$work/win32.log" 2>/dev/null |
  sed -E 's/.* out of ([0-9]+).*/\1/' | tail -n 1)
echo "of them on the i686 release under Wine: ${i686:-0}"
if [ -s "$work/exit-bound.log" ]; then
  echo "Windows test programs ended after their verdict, not ending of themselves:" \
    "$(wc -l <"$work/exit-bound.log")"
  sed 's/^/  /' "$work/exit-bound.log"
fi
if [ "$status" -ne 0 ]; then
  [ -s "$work/failed" ] && echo "the steps that failed: $(paste -sd ',' "$work/failed" | sed 's/,/, /g')"
  echo "what failed, and its first words:"
  scripts/failure-digest.sh "${logs[@]}"
fi
rm -rf "$work"
exit $status
