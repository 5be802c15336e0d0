#!/usr/bin/env bash
# Builds what users download and checks it: the .deb (files where they belong, dependencies,
# the programs run from an extracted tree, and on CI a real install) and the Windows zips
# (the programs, the texts, no DLL beyond the system's, the version resource).
set -euo pipefail
cd "$(dirname "$0")/.."
version=$(sed -nE 's/^project\(KamploIcTest VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "package check failed: $*" >&2; exit 1; }

for preset in linux win32 win64; do
  cmake --preset "$preset" >/dev/null
  targets=(package)
  [ "$preset" != linux ] && targets+=(msi)
  cmake --build --preset "$preset" -j "$(nproc)" --target "${targets[@]}" >/dev/null
done

deb=build/linux/packages/kamplo-ic-test_${version}_amd64.deb
[ -f "$deb" ] || fail "no $deb"
dpkg-deb -x "$deb" "$work/root"
for f in usr/bin/kamplo-ic-test usr/bin/kamplo-ic usr/bin/kamplo-ic-sim \
         usr/share/applications/kamplo-ic-test.desktop \
         usr/share/icons/hicolor/scalable/apps/kamplo-ic-test.svg \
         usr/share/doc/kamplo-ic-test/README.md usr/share/doc/kamplo-ic-test/LICENSE \
         usr/share/doc/kamplo-ic-test/copyright usr/share/doc/kamplo-ic-test/changelog.gz \
         usr/share/doc/kamplo-ic-test/ports.md usr/lib/udev/rules.d/60-kamplo-ic-latency.rules \
         usr/share/kamplo-ic-test/sql/kamplo-schema.sql \
         usr/share/man/man1/kamplo-ic.1.gz usr/share/man/man1/kamplo-ic-sim.1.gz \
         usr/share/man/man1/kamplo-ic-test.1.gz usr/share/bash-completion/completions/kamplo-ic \
         usr/share/bash-completion/completions/kamplo-ic-sim; do
  [ -e "$work/root/$f" ] || fail "$deb has no /$f"
done
depends=$(dpkg-deb -f "$deb" Depends)
for d in libqt6widgets6 libasound2 libudev1 libxlsxwriter4; do grep -q "$d" <<<"$depends" || fail "$deb does not depend on $d"; done
[ "$("$work/root/usr/bin/kamplo-ic" --version)" = "kamplo-ic $version" ] || fail "kamplo-ic --version"
[ "$("$work/root/usr/bin/kamplo-ic-sim" --version)" = "kamplo-ic-sim $version" ] || fail "kamplo-ic-sim --version"
# The window program answers --version and --help without a display.
[ "$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= "$work/root/usr/bin/kamplo-ic-test" --version)" = \
  "kamplo-ic-test $version" ] || fail "kamplo-ic-test --version without a display"
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= "$work/root/usr/bin/kamplo-ic-test" --help |
  grep -q "^Usage: kamplo-ic-test" || fail "kamplo-ic-test --help without a display"
for page in kamplo-ic kamplo-ic-sim kamplo-ic-test; do
  zcat "$work/root/usr/share/man/man1/$page.1.gz" | grep -q "^\.SH SYNOPSIS" || fail "man page $page has no synopsis"
  zcat "$work/root/usr/share/man/man1/$page.1.gz" | grep -q '^\.SH "SEE ALSO"' || fail "man page $page has no SEE ALSO"
done
for section in EXAMPLES FILES ENVIRONMENT '"EXIT STATUS"'; do
  zcat "$work/root/usr/share/man/man1/kamplo-ic.1.gz" | grep -qx "\.SH $section" || fail "man page kamplo-ic has no $section"
done
zcat "$work/root/usr/share/man/man1/kamplo-ic-sim.1.gz" | grep -qx "\.SH FAULTS" || fail "man page kamplo-ic-sim has no FAULTS"
! zcat "$work/root/usr/share/man/man1/kamplo-ic.1.gz" | grep -q "A run now would use" ||
  fail "man page kamplo-ic tells the port of the machine it was built on"
# The completion offers the steps, and the mapped COM ports to unmap.
mkdir -p "$work/config/kamplo-ic-test/ports" && ln -sfn /dev/null "$work/config/kamplo-ic-test/ports/com12"
completions=$(XDG_CONFIG_HOME="$work/config" bash -c '
  source /usr/share/bash-completion/bash_completion
  source "$1"
  COMP_WORDS=(kamplo-ic unmap ""); COMP_CWORD=2; _kamplo_ic; echo "${COMPREPLY[*]};"
  COMP_WORDS=(kamplo-ic ""); COMP_CWORD=1; _kamplo_ic; echo "${COMPREPLY[*]}"' _ \
  "$work/root/usr/share/bash-completion/completions/kamplo-ic")
grep -q "12;" <<<"$completions" && grep -q "link card read write test" <<<"$completions" ||
  fail "bash completion: $completions"
# Debian's own checks: no errors, no warnings.
if command -v lintian >/dev/null; then
  findings=$(lintian "$deb" 2>/dev/null | grep -E '^[EW]: ' || true)
  [ -z "$findings" ] || fail "lintian: $findings"
  echo "deb: lintian reports no errors and no warnings"
fi
# The window starts (on Qt's offscreen platform) and keeps running until it is ended.
QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$work/config" "$work/root/usr/bin/kamplo-ic-test" >/dev/null 2>&1 &
app=$!
sleep 2
kill -0 "$app" 2>/dev/null || fail "the extracted kamplo-ic-test did not keep running"
kill "$app"; wait "$app" 2>/dev/null || true
echo "deb: $deb ($(du -h "$deb" | cut -f1)), Depends: $depends"

if [ "$(id -u)" -eq 0 ] && [ "${CI:-}" = true ]; then
  # A real install, as a user does it, then the programs from the menu entry's command.
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q "./$deb" >/dev/null
  command -v kamplo-ic-test >/dev/null || fail "kamplo-ic-test not on PATH after apt-get install"
  grep -q '^Exec=kamplo-ic-test$' /usr/share/applications/kamplo-ic-test.desktop || fail "menu entry"
  QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$work/config" kamplo-ic-test >/dev/null 2>&1 &
  app=$!
  sleep 2
  kill -0 "$app" 2>/dev/null || fail "the installed kamplo-ic-test did not keep running"
  kill "$app"; wait "$app" 2>/dev/null || true
  DEBIAN_FRONTEND=noninteractive apt-get remove -y -q kamplo-ic-test >/dev/null
  echo "deb: installed with apt-get, started, removed"
fi

allowed='^(KERNEL32|USER32|GDI32|ADVAPI32|COMCTL32|WINMM|SETUPAPI|ODBC32|bcrypt|msvcrt)\.dll$'
for arch in win32 win64; do
  zip=build/$arch/packages/kamplo-ic-test-$version-$arch.zip
  [ -f "$zip" ] || fail "no $zip"
  rm -rf "$work/zip"; mkdir "$work/zip"
  (cd "$work/zip" && unzip -q "$OLDPWD/$zip")
  dir=$work/zip/kamplo-ic-test-$version-$arch
  for f in kamplo-ic-test.exe kamplo-ic.exe kamplo-ic-sim.exe README.txt LICENSE.txt; do
    [ -f "$dir/$f" ] || fail "$zip has no $f"
  done
  objdump=i686-w64-mingw32-objdump
  [ "$arch" = win64 ] && objdump=x86_64-w64-mingw32-objdump
  for exe in "$dir"/*.exe; do
    while read -r dll; do
      grep -qiE "$allowed" <<<"$dll" || fail "$(basename "$exe") in $zip imports $dll"
    done < <("$objdump" -p "$exe" | sed -nE 's/.*DLL Name: (.*)/\1/p')
  done
  strings -el "$dir/kamplo-ic-test.exe" | grep -qx "KAMPLO-IC Test" || fail "no product name in the version resource"
  strings -el "$dir/kamplo-ic-test.exe" | grep -qx "$version" || fail "no version $version in the version resource"
  # The readme is the one for the users of the Windows programs, with CRLF line ends.
  grep -q "Device Manager" "$dir/README.txt" || fail "$zip: README.txt is not the Windows readme"
  [ "$(grep -c $'\r$' "$dir/README.txt")" -eq "$(wc -l <"$dir/README.txt")" ] ||
    fail "$zip: README.txt has lines without CRLF"
  echo "zip: $zip ($(du -h "$zip" | cut -f1)): programs import only system DLLs"

  # The installer: its tables, the files it carries, the shortcuts, the upgrade rule.
  msi=build/$arch/packages/kamplo-ic-test-$version-$arch.msi
  [ -f "$msi" ] || fail "no $msi"
  tables=$(msiinfo tables "$msi")
  for t in File Component Directory Shortcut Upgrade Icon Property; do
    grep -qx "$t" <<<"$tables" || fail "$msi has no $t table"
  done
  rm -rf "$work/msi"; mkdir "$work/msi"
  (cd "$work/msi" && msiextract "$OLDPWD/$msi" >/dev/null)
  for f in kamplo-ic-test.exe kamplo-ic.exe kamplo-ic-sim.exe README.txt LICENSE.txt; do
    [ -n "$(find "$work/msi" -name "$f")" ] || fail "$msi carries no $f"
    # Stripping stamps each copy with its own time: the same program has the same size.
    [ "$(stat -c %s "$(find "$work/msi" -name "$f" | head -n 1)")" = "$(stat -c %s "$dir/$f")" ] ||
      fail "$msi: $f is not the zip's"
  done
  properties=$(msiinfo export "$msi" Property)
  grep -qP "^ProductVersion\t$version\r?$" <<<"$properties" || fail "$msi: ProductVersion is not $version"
  grep -qP "^UpgradeCode\t\{6B0F3D52-8C7E-4B1A-9E5D-2F4A7C19B803\}" <<<"$properties" ||
    fail "$msi: not the fixed upgrade code"
  grep -qP "^ARPPRODUCTICON\t" <<<"$properties" || fail "$msi: no icon in Apps & features"
  shortcuts=$(msiinfo export "$msi" Shortcut)
  grep -q "KAMPLO-IC command prompt" <<<"$shortcuts" || fail "$msi: no command prompt shortcut"
  # Read whole before they are searched: grep -q ending a pipe early would fail it (pipefail).
  upgrade=$(msiinfo export "$msi" Upgrade) summary=$(msiinfo suminfo "$msi")
  directories=$(msiinfo export "$msi" Directory)
  grep -q WIX_UPGRADE_DETECTED <<<"$upgrade" || fail "$msi: no upgrade of older versions"
  # The 32-bit package goes to Program Files (x86) on 64-bit Windows, the 64-bit one to Program Files.
  platform=Intel folder=ProgramFilesFolder
  [ "$arch" = win64 ] && platform=x64 folder=ProgramFiles64Folder
  grep -q "^Template: $platform;" <<<"$summary" || fail "$msi is not a $platform package"
  grep -qP "^$folder\t" <<<"$directories" || fail "$msi does not install under $folder"
  echo "msi: $msi ($(du -h "$msi" | cut -f1)): the programs, the readme, shortcuts, upgrade code"
done
