#!/usr/bin/env bash
# Installs the Debian/Ubuntu packages the build and the tests need, when any is missing.
set -euo pipefail
# install-deps.sh window: only what building and showing the native window needs (run.sh);
# install-deps.sh (all): the cross toolchains, Wine, the analysers and the test tools as well.
window=(
  cmake g++ make pkg-config qt6-base-dev libasound2-dev libudev-dev nlohmann-json3-dev libtomlplusplus-dev nettle-dev unixodbc-dev
  libxlsxwriter-dev
  xvfb xauth imagemagick
)
packages=("${window[@]}")
if [ "${1:-all}" != window ]; then
  packages+=(
    googletest libgtest-dev
    g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine64 fonts-wine
    xdotool python3 python3-serial socat tmux clang libclang-rt-14-dev
    dpkg-dev file unzip binutils cppcheck clang-tidy clang-format help2man lintian
    bash-completion wixl msitools osslsigncode
    unixodbc unixodbc-dev odbc-postgresql postgresql chromium bc time
    # The spreadsheet engine the tests read records --csv and --xlsx back with.
    libreoffice-calc-nogui
    # The 32-bit release runs its tests under Wine too: the 32-bit loader, and the 32-bit ODBC
    # stack its odbc32 reaches the plant's database through.
    wine32:i386 libodbc2:i386 odbc-postgresql:i386
  )
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  if printf '%s\n' "${missing[@]}" | grep -q ':i386$' &&
    ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${sudo_cmd[@]}" dpkg --add-architecture i386
  fi
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
[ "${1:-all}" = window ] && exit 0

# A kernel that runs no 32-bit program itself (no IA32 emulation: "Exec format error") runs
# Wine's 32-bit loader through qemu-i386, 10 or later (Debian 12's own 7.2 hangs under Wine):
# the real loader is kept aside by a diversion and a wrapper takes its place.
/lib/ld-linux.so.2 --version >/dev/null 2>&1 && exit 0
qemu_major() { qemu-i386 --version 2>/dev/null | head -n 1 | sed -E 's/.*version ([0-9]+).*/\1/'; }
if [ "$(qemu_major)" = "" ] || [ "$(qemu_major)" -lt 10 ]; then
  echo "This kernel runs no 32-bit programs: installing qemu-user 10 for Wine's 32-bit loader"
  . /etc/os-release
  backports=()
  if [ "${VERSION_CODENAME:-}" = bookworm ]; then
    # The suite beside the release, from the machine's own mirror (or proxy) and keyring.
    if ! grep -rqs bookworm-backports /etc/apt/sources.list /etc/apt/sources.list.d/; then
      entry=$("$(dirname "$0")/backports-source.sh" bookworm) || {
        echo "no APT sources entry for bookworm found to take the backports suite's mirror from:" \
          "add bookworm-backports to your sources and run this again"
        exit 1
      }
      printf '%s\n' "$entry" | "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/kamplo-backports.sources >/dev/null
    fi
    backports=(-t bookworm-backports)
  fi
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${backports[@]}" qemu-user
fi
if [ -z "$(dpkg-divert --list /usr/lib/wine/wine)" ]; then
  "${sudo_cmd[@]}" dpkg-divert --local --rename --divert /usr/lib/wine/wine.real \
    --add /usr/lib/wine/wine
  printf '#!/bin/sh\n# Wine'"'"'s 32-bit loader through qemu-i386: this kernel runs no 32-bit program itself.\nWINELOADERNOEXEC=1 exec qemu-i386 -0 /usr/lib/wine/wine /usr/lib/wine/wine.real "$@"\n' |
    "${sudo_cmd[@]}" tee /usr/lib/wine/wine >/dev/null
  "${sudo_cmd[@]}" chmod 755 /usr/lib/wine/wine
fi
