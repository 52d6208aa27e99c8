#!/usr/bin/env bash
# Installs what the build needs on Debian 12 (when missing) and builds a preset.
# Usage: tools/setup.sh [preset...]   (default: release)
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(build-essential cmake pkg-config git googletest libgtest-dev libgmock-dev libbenchmark-dev
          zlib1g-dev libpng-dev libncurses-dev libsdl2-dev
          libcdio-dev libcdio-cdda-dev libcdio-paranoia-dev libsndfile1-dev libcdio-utils
          console-setup-linux clang libclang-rt-14-dev tmux xvfb xauth
          libx11-dev x11-utils xdotool imagemagick openbox
          g++-multilib dosbox)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi

presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(release)
for preset in "${presets[@]}"; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$(nproc)"
done
