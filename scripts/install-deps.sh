#!/usr/bin/env bash
# Installs the Debian/Ubuntu packages the build and the tests need, when any is missing.
set -euo pipefail
# install-deps.sh window: only what building and showing the native window needs (run.sh);
# install-deps.sh (all): the cross toolchains, Wine, the analysers and the test tools as well.
window=(
  cmake g++ make pkg-config qt6-base-dev libasound2-dev libudev-dev nlohmann-json3-dev unixodbc-dev
  xvfb xauth imagemagick
)
packages=("${window[@]}")
if [ "${1:-all}" != window ]; then
  packages+=(
    googletest libgtest-dev
    g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine64 fonts-wine
    xdotool python3 python3-serial socat clang libclang-rt-14-dev
    dpkg-dev file unzip binutils cppcheck clang-tidy clang-format help2man lintian
    bash-completion wixl msitools osslsigncode
    unixodbc unixodbc-dev odbc-postgresql postgresql chromium bc time
    # The 32-bit release runs its tests under Wine too: the 32-bit loader, and the 32-bit ODBC
    # stack its odbc32 reaches the plant's database through.
    wine32:i386 libodbc2:i386 odbc-postgresql:i386
  )
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
if printf '%s\n' "${missing[@]}" | grep -q ':i386$' && ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo_cmd[@]}" dpkg --add-architecture i386
fi
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
