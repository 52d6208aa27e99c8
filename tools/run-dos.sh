#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the DOS build in DOSBox with the demo disc in its CD drive: CADENZO.COM and
# TRKPLAY.COM on drive C:, the disc as drive D: through DOSBox's MSCDEX.
# Usage: tools/run-dos.sh [--stay]   (--stay: keep DOSBox's prompt when CADENZO ends)
# DOSBOX_CYCLES sets the emulated speed (default: fixed 20000, a fast 386).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
stay=false
for arg in "$@"; do
  case "$arg" in
    --stay) stay=true ;;
    *) echo "usage: tools/run-dos.sh [--stay]" >&2; exit 2 ;;
  esac
done
command -v dosbox >/dev/null || { echo "run-dos.sh: DOSBox is not installed (apt-get install dosbox)" >&2; exit 1; }
"$here/tools/setup.sh" release >/dev/null
build="$here/build/release"
for f in "$build/dos/CADENZO.COM" "$build/dos/TRKPLAY.COM"; do
  [ -f "$f" ] || { echo "run-dos.sh: no $f (the DOS build needs g++-multilib)" >&2; exit 1; }
done

run="$(mktemp -d)"
trap 'rm -rf "$run"' EXIT
mkdir -p "$run/c/CADENZO"
cp "$build/dos/CADENZO.COM" "$build/dos/TRKPLAY.COM" "$run/c/"
# DOSBox 0.74 crashes when a program asks MSCDEX for the catalog number of a disc whose
# CUE sheet has one, so its copy of the demo disc goes without.
grep -v '^CATALOG' "$build/demo/cadenzo-demo.cue" > "$run/demo.cue"
ln -s "$build/demo/cadenzo-demo.bin" "$run/cadenzo-demo.bin"
{
  echo "[sdl]"
  echo "output=surface"
  echo "[dosbox]"
  echo "machine=ega"
  echo "[cpu]"
  echo "cycles=${DOSBOX_CYCLES:-fixed 20000}"
  echo "[render]"
  echo "aspect=true"
  echo "[autoexec]"
  echo "mount c \"$run/c\""
  echo "imgmount d \"$run/demo.cue\" -t iso"
  echo "c:"
  echo "set PATH=Z:\\;C:\\"
  echo "CADENZO"
  $stay || echo "exit"
} > "$run/dosbox.conf"
# Its own settings file (~/.dosbox) stays out of the way: this one says all.
HOME="$run" dosbox -conf "$run/dosbox.conf"
