#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# check-reproducible.sh: two .deb builds of the same sources, in folders of other names and
# depths, with the same SOURCE_DATE_EPOCH (default: the newest commit's time), are byte for
# byte the same. Each copy holds the tracked files as a checkout has them.
# Usage: tools/check-reproducible.sh   (CADENZO_JOBS sets the parallel jobs)
set -euo pipefail
cd "$(dirname "$0")/.."
export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}"
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-${CADENZO_JOBS:-$(nproc)}}"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
debs=()
for folder in one "a second/folder of another depth"; do
  copy="$scratch/$folder"
  mkdir -p "$copy"
  git ls-files -z | tar --null -T - -cf - | tar -xf - -C "$copy"
  echo "reproducible: building the .deb in $copy (SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH)"
  (cd "$copy" && cmake --workflow --preset package >/dev/null)
  made=("$copy"/build/package/cadenzo_*.deb)
  debs+=("${made[0]}")
done
if ! cmp "${debs[0]}" "${debs[1]}"; then
  echo "reproducible: the two builds differ; see where with" >&2
  echo "  diffoscope DEB1 DEB2   (or dpkg-deb -R both and diff -r); kept in $scratch" >&2
  echo "reproducible: a path of the build folder, a date not from SOURCE_DATE_EPOCH or an" \
       "unsorted list is the usual cause" >&2
  trap - EXIT
  exit 1
fi
echo "reproducible: $(basename "${debs[0]}") is the same byte for byte from both folders"
