#!/usr/bin/env bash
# Installs the Debian/Ubuntu packages the build and the tests need, when any is missing.
set -euo pipefail
packages=(
  cmake g++ make pkg-config googletest libgtest-dev
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine64 fonts-wine
  qt6-base-dev libasound2-dev libudev-dev
  xvfb xauth xdotool imagemagick
  python3 python3-serial socat clang libclang-rt-14-dev
  dpkg-dev file unzip binutils cppcheck clang-tidy clang-format nlohmann-json3-dev help2man lintian
  bash-completion
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
