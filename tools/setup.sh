#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what the build needs on Debian 12 (when missing) and builds presets.
# Usage: tools/setup.sh [preset...]   (default: release)
# The run and package presets need only what building and running take (dpkg-shlibdeps
# comes with build-essential); every other preset also needs what the tests, benchmarks,
# fuzzing and the project's checks take.
# CADENZO_JOBS sets the parallel jobs (default: all processors).
set -euo pipefail
cd "$(dirname "$0")/.."

# Building and running.
run_packages=(build-essential cmake ninja-build pkg-config
              zlib1g-dev libpng-dev libncurses-dev libsdl2-dev libx11-dev
              libcdio-dev libcdio-cdda-dev libcdio-paranoia-dev libsndfile1-dev
              libsystemd-dev console-setup-linux scdoc)
# The tests, benchmarks and fuzzing, and CI's checks of the tree and the package.
test_packages=(git googletest libgtest-dev libgmock-dev libbenchmark-dev
               clang libclang-rt-14-dev clang-tidy lld tmux xvfb xauth libcdio-utils
               x11-utils xdotool imagemagick openbox
               g++-multilib dosbox
               mandoc desktop-file-utils appstream lintian dpkg-dev bash-completion
               dbus playerctl)

# The browser page (the web preset): Debian's emscripten, and Chromium for its tests.
web_packages=(emscripten chromium nodejs)

step() { echo "== $*" >&2; }

presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(release)
packages=("${run_packages[@]}")
tests_wanted=0
for preset in "${presets[@]}"; do
  case "$preset" in
    run | package) ;;
    web) packages+=("${web_packages[@]}"); tests_wanted=1 ;;
    *) tests_wanted=1 ;;
  esac
done
[ "$tests_wanted" = 0 ] || packages+=("${test_packages[@]}")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  step "Installing ${#missing[@]} Debian packages: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  # apt's own progress shows: a first install takes minutes.
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}"
fi

jobs="${CADENZO_JOBS:-$(nproc)}"
for preset in "${presets[@]}"; do
  # Configured every time (quietly after the first), so a preset's settings always hold.
  if [ ! -f "build/$preset/CMakeCache.txt" ]; then
    step "Configuring build/$preset"
    cmake --preset "$preset" >/dev/null
    step "Building build/$preset (the first build takes a few minutes)"
  else
    cmake --preset "$preset" >/dev/null
  fi
  # An up-to-date build says nothing; otherwise Ninja shows its progress.
  if ninja -C "build/$preset" -n 2>/dev/null | grep -q '^ninja: no work to do'; then continue; fi
  cmake --build --preset "$preset" -j"$jobs"
done
