#!/usr/bin/env bash
# Static analysis of the product code (not the tests), failing on any finding:
#   - cppcheck's warning, performance and portability checks;
#   - clang-tidy with the checks chosen in .clang-tidy, over the linux build (POSIX and Qt
#     files) and the win64 build (the Win32 files, parsed for the mingw-w64 target);
#   - clang-format: every C++ file of the tree in the house style (.clang-format, 100 columns).
# A finding that is not a fault is suppressed where it stands, with the reason beside it
# (`// cppcheck-suppress id`, `// NOLINT(check)`). Needs build/linux and build/win64 configured.
set -euo pipefail
cd "$(dirname "$0")/.."
product=(app cli link ops platform records sim station ui vcl bench)

cppcheck --quiet --enable=warning,performance,portability --std=c++17 --inline-suppr \
  --error-exitcode=1 -I . "${product[@]}"
echo "cppcheck: no findings"

mapfile -t formatted < <(git ls-files '*.cpp' '*.h')
clang-format --dry-run -Werror "${formatted[@]}"
echo "clang-format: ${#formatted[@]} files in the house style"

mapfile -t posix < <(git ls-files "${product[@]/%//*.cpp}" | grep -v -e '/win32/' -e 'win32_main')
mapfile -t win32 < <(git ls-files "${product[@]/%//*.cpp}" | grep -e '/win32/' -e 'win32_main')
run-clang-tidy -p build/linux -j "$(nproc)" -quiet "${posix[@]}" >/tmp/kamplo-tidy-posix.log 2>&1 ||
  { grep -E "(warning|error):" /tmp/kamplo-tidy-posix.log | sort -u; exit 1; }
# The mingw-w64 standard library and headers, without GCC's own intrinsics (clang has its own).
mingw_includes=()
while read -r dir; do mingw_includes+=("--extra-arg=-isystem$dir"); done < <(
  echo | x86_64-w64-mingw32-g++-posix -xc++ -E -v - 2>&1 |
    sed -n '/#include <...> search starts here/,/End of search list/p' | grep '^ ' |
    grep -v -e '/include$' -e 'include-fixed' | sed 's/^ *//'
  echo /usr/x86_64-w64-mingw32/include)
run-clang-tidy -p build/win64 -j "$(nproc)" -quiet -extra-arg=--target=x86_64-w64-mingw32 \
  "${mingw_includes[@]/--extra-arg=/-extra-arg=}" "${win32[@]}" >/tmp/kamplo-tidy-win32.log 2>&1 ||
  { grep -E "(warning|error):" /tmp/kamplo-tidy-win32.log | sort -u; exit 1; }
echo "clang-tidy: no findings in ${#posix[@]} POSIX and ${#win32[@]} Win32 files"
