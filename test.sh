#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up and builds everything (installing what it needs on Debian 12), then runs the
# whole test suite: the optimised build, the sanitizer build, the fuzz targets, the plain
# Release build a packager types first, the .deb and its checks (built twice, in other folders,
# it is the same byte for byte), and clang-tidy on every source. CADENZO_JOBS sets the parallel jobs (default: all processors).
# CADENZO_APT_CHECK=1 also installs the .deb with apt-get (as root), checks it and removes it.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cd "$here"
jobs="${CADENZO_JOBS:-$(nproc)}"
export CMAKE_BUILD_PARALLEL_LEVEL="$jobs" CTEST_PARALLEL_LEVEL="$jobs"
step() { echo "== $*"; }
# Passes a long step's lines on at most one every few seconds, then its last three: it shows
# that it moves without flooding the log.
every_few_seconds() {
  local line last=-10
  local -a recent=()
  while IFS= read -r line; do
    if ((SECONDS - last >= 5)); then
      echo "  $line"
      last=$SECONDS
    fi
    recent+=("$line")
    ((${#recent[@]} <= 3)) || recent=("${recent[@]:1}")
  done
  printf '%s\n' "${recent[@]}"
}

# The workflows below configure and build release and sanitize themselves; setup.sh installs
# the packages (all of them, for any preset but run and package) and builds the fuzz targets.
tools/setup.sh fuzz
step "Optimised build: the tests (the ci workflow)"
cmake --workflow --preset ci
step "Sanitizer build: the tests"
cmake --workflow --preset sanitize
step "The browser page: built, then tested in node and headless Chromium (the web workflow)"
tools/setup.sh web
cmake --workflow --preset web
# After every build that makes a compilation database: release, fuzz, the DOS programs, the page.
step "clang-tidy on every source"
tools/tidy.sh --all

for target in build/fuzz/fuzz/*_fuzz; do
  [ -x "$target" ] || continue
  name="$(basename "$target")"
  corpus="fuzz/corpus/${name%_fuzz}"
  # New inputs go to a scratch folder; the committed seeds are only read.
  scratch="$(mktemp -d)"
  args=("$scratch")
  [ -d "$corpus" ] && args+=("$corpus")
  step "Fuzzing: $name"
  "$target" -runs=300000 -max_len=512 "${args[@]}" 2>&1 | every_few_seconds
  rm -rf "$scratch"
done

# What a packager types first: no preset, the default options, no warnings as errors.
step "Plain Release build"
cmake -S . -B build/plain -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/plain

step "The .deb (the package workflow)"
cmake --workflow --preset package >/dev/null
deb="$(ls build/package/cadenzo_*.deb)"
echo "$deb"
lintian --fail-on error,warning "$deb"
# trkplay opens SDL with dlopen, which dpkg-shlibdeps cannot see: the package must still need it.
dpkg-deb -f "$deb" Depends | grep -q 'libsdl2-2\.0-0' || { echo "the .deb does not depend on SDL" >&2; exit 1; }
for library in libcdio19 libcdio-cdda2 libcdio-paranoia2 libtinfo6 zlib1g; do
  dpkg-deb -f "$deb" Depends | grep -qw "$library" || { echo "the .deb does not depend on $library" >&2; exit 1; }
done
# Unpacked into a scratch root: its files, and the programs run from there.
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
find "$root" ! -type d -printf '/%P\n' | sort
"$root/usr/bin/cadenzo" --version
"$root/usr/bin/trkplay" --version
if [ "${CADENZO_APT_CHECK:-0}" = 1 ]; then
  tools/deb_check.sh "$deb"
fi
step "Reproducible: the .deb built twice, in other folders, byte for byte the same"
tools/check-reproducible.sh

echo "All tests passed."
