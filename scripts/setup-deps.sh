#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running DEVOdid need, and the
# de_DE.UTF-8 locale that the test suite also runs under. Installs only what is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev pkg-config clang-format
  qt6-base-dev libgl-dev libasound2-dev fonts-dejavu-core
  libgtest-dev libgmock-dev libbenchmark-dev
  libmuparser-dev liblua5.4-dev
  locales
)
if [ "${1:-}" = "--screenshots" ]; then
  packages+=(xvfb xauth imagemagick x11-utils openbox wmctrl)
fi

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if ! locale -a 2>/dev/null | grep -qix 'de_DE.utf8'; then
  echo "Generating the de_DE.UTF-8 locale"
  as_root localedef -i de_DE -c -f UTF-8 de_DE.UTF-8
fi
