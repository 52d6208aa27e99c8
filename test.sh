#!/usr/bin/env bash
# Sets up and builds everything (installing what it needs on Debian 12), then runs the
# whole test suite: the optimised build, the sanitizer build, and the fuzz targets.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cd "$here"
jobs="$(nproc)"
tools/setup.sh release sanitize fuzz
ctest --preset release -j"$jobs"
ctest --preset sanitize -j"$jobs"
for target in build/fuzz/fuzz/*_fuzz; do
  [ -x "$target" ] || continue
  name="$(basename "$target")"
  corpus="fuzz/corpus/${name%_fuzz}"
  # New inputs go to a scratch folder; the committed seeds are only read.
  scratch="$(mktemp -d)"
  args=("$scratch")
  [ -d "$corpus" ] && args+=("$corpus")
  echo "== $name"
  "$target" -runs=300000 -max_len=512 "${args[@]}" 2>&1 | tail -n 3
  rm -rf "$scratch"
done
echo "All tests passed."
