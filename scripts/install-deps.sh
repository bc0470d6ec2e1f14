#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need.
# Idempotent, and silent when everything is already there.
set -euo pipefail
packages=(
  cmake ninja-build g++ lld pkg-config ccache
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libgl-dev libegl-dev libgl1-mesa-dri
  libfreetype-dev libfontconfig-dev fonts-dejavu-core fonts-liberation fonts-ipafont-gothic
  libjpeg62-turbo-dev libvorbis-dev libogg-dev libxvidcore-dev
  libcairo2-dev libcups2-dev poppler-utils
  lua5.1
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
