#!/usr/bin/env bash
# The Windows Installer package under Wine, as an IT department deploys it: a silent install,
# the installed window and tool run from where they were put, a newer build installed over it,
# and a silent uninstall that leaves what the user made (the remembered port, a profile).
#   wine-msi.sh WINE MSI STAGE_DIR WXS VERSION [ARCH]   ARCH: x64 (default) or x86, the 32-bit
#   package, which goes to "Program Files (x86)" and registers in the registry's 32-bit view.
set -u
. "$(dirname "$0")/windows-path.sh"
wine=$1 msi=$2 stage=$3 wxs=$4 version=$5 arch=${6:-x64}
prefix=${WINEPREFIX:-$HOME/.wine}
folder="Program Files" uninstall='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
if [ "$arch" = x86 ]; then
  folder="Program Files (x86)"
  uninstall='HKLM\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall'
fi
failures=0 checks=0
check() { # check WHAT COMMAND...: counts a failure when COMMAND fails
  local what=$1; shift
  checks=$((checks + 1))
  if ! "$@"; then failures=$((failures + 1)); echo "FAILED: $what"; fi
}
installed="$prefix/drive_c/$folder/KAMPLO-IC Test"
uninstall_entries() { # the Apps & features entries of the product, as "NAME|VERSION|PUBLISHER"
  "$wine" reg query "$uninstall" /s 2>/dev/null |
    tr -d '\r' | awk '
      /^HKEY/ { if (name == "KAMPLO-IC Test") print name "|" ver "|" pub; name = ver = pub = "" }
      $1 == "DisplayName" { $1 = $2 = ""; sub(/^ +/, ""); name = $0 }
      $1 == "DisplayVersion" { ver = $3 }
      $1 == "Publisher" { $1 = $2 = ""; sub(/^ +/, ""); pub = $0 }
      END { if (name == "KAMPLO-IC Test") print name "|" ver "|" pub }'
}
shortcut() { find "$prefix/drive_c" -name "$1.lnk" -path "*KAMPLO-IC Test*" 2>/dev/null | head -n 1; }

# What a user made, which no uninstall may take.
"$wine" reg add 'HKLM\Software\LOBEN\KAMPLO_Test' /v ScanCommNo /t REG_DWORD /d 7 /f >/dev/null 2>&1
appdata=$("$wine" cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')
profile=$("$wine" winepath -u "$appdata\\kamplo-ic\\config" 2>/dev/null)
mkdir -p "$(dirname "$profile")" && echo "port = 3" >"$profile"

"$wine" msiexec /i "$(windows_path "$msi")" /qn </dev/null >/dev/null 2>&1
check "msiexec /i ... /qn ends with 0" test $? -eq 0
for f in kamplo-ic-test.exe kamplo-ic.exe kamplo-ic-sim.exe README.txt LICENSE.txt; do
  check "$f installed" test -f "$installed/$f"
done
check "the Start menu has the window" test -n "$(shortcut "KAMPLO-IC Test")"
check "the Start menu has the command prompt" test -n "$(shortcut "KAMPLO-IC command prompt")"
entries=$(uninstall_entries)
check "Apps & features lists version $version by its publisher (got: $entries)" \
  test "$entries" = "KAMPLO-IC Test|$version|KAMPLO-IC Test developers"
out=$("$wine" "C:\\$folder\\KAMPLO-IC Test\\kamplo-ic.exe" --version 2>/dev/null | tr -d '\r')
check "the installed tool runs (got: $out)" test "$out" = "kamplo-ic $version"
"$wine" "C:\\$folder\\KAMPLO-IC Test\\kamplo-ic-test.exe" </dev/null >/dev/null 2>&1 &
window=$!
sleep 3
check "the installed window keeps running" kill -0 "$window"
kill "$window" 2>/dev/null; wait "$window" 2>/dev/null

# A newer build over it: one entry, the new version, the programs in place.
newer=$(mktemp -d)
next=$(awk -F. '{ print $1 "." $2 "." $3 + 1 }' <<<"$version")
(cd "$stage" && wixl -a "$arch" -D Version="$next" -D Arch="$arch" -o "$newer/newer.msi" "$wxs") ||
  { echo "FAILED: wixl for the newer package"; exit 1; }
"$wine" msiexec /i "$(windows_path "$newer/newer.msi")" /qn </dev/null >/dev/null 2>&1
check "the newer package installs over the older one" test $? -eq 0
entries=$(uninstall_entries)
check "one entry, version $next (got: $entries)" \
  test "$entries" = "KAMPLO-IC Test|$next|KAMPLO-IC Test developers"
check "the programs are still there" test -f "$installed/kamplo-ic.exe"

"$wine" msiexec /x "$(windows_path "$newer/newer.msi")" /qn </dev/null >/dev/null 2>&1
check "msiexec /x ... /qn ends with 0" test $? -eq 0
check "the programs are gone" test ! -e "$installed/kamplo-ic.exe"
check "the Start menu entries are gone" test -z "$(shortcut "KAMPLO-IC Test")$(shortcut "KAMPLO-IC command prompt")"
check "Apps & features no longer lists it" test -z "$(uninstall_entries)"
port=$("$wine" reg query 'HKLM\Software\LOBEN\KAMPLO_Test' /v ScanCommNo 2>/dev/null | tr -d '\r' | awk '$1 == "ScanCommNo" { print $3 }')
check "the remembered port stays (got: $port)" test "$port" = 0x7
check "the user's profile stays" test -f "$profile"
rm -rf "$newer" "$(dirname "$profile")"
"$wine" reg delete 'HKLM\Software\LOBEN\KAMPLO_Test' /f >/dev/null 2>&1
echo "$((checks - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
