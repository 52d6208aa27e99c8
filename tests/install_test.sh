#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# install_test.sh: CADENZO installed into a scratch prefix (DESTDIR), run from another folder
# with only the system's PATH, then removed by its install manifest.
# Usage: install_test.sh BUILD_DIR [CONFIG [CMAKE [XVFB_RUN]]]   (no XVFB_RUN: no window check)
set -euo pipefail
build="$1"
config="${2:-}"
cmake="${3:-cmake}"
xvfbRun="${4:-}"
here="$(cd "$(dirname "$0")" && pwd)"
scratch="$(mktemp -d)"
manifest="$build/install_manifest.txt"
# The install writes its manifest into the build folder: keep a user's own one.
[ -f "$manifest" ] && cp "$manifest" "$scratch/manifest.saved"
restore() {
  if [ -f "$scratch/manifest.saved" ]; then cp "$scratch/manifest.saved" "$manifest"; else rm -f "$manifest"; fi
  rm -rf "$scratch"
}
trap restore EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

stage="$scratch/stage"
prefix=/opt/cadenzo
root="$stage$prefix"
DESTDIR="$stage" "$cmake" --install "$build" --prefix "$prefix" ${config:+--config "$config"} >"$scratch/install.log"

# What a system install holds.
for file in bin/cadenzo bin/trkplay \
      share/cadenzo/cadenzo-demo.cue share/cadenzo/cadenzo-demo.bin \
      share/man/man1/cadenzo.1.gz share/man/man1/trkplay.1.gz \
      share/applications/cadenzo.desktop share/metainfo/invalid.cadenzo.cadenzo.metainfo.xml \
      share/bash-completion/completions/cadenzo share/bash-completion/completions/trkplay \
      share/doc/cadenzo/README.md share/doc/cadenzo/LICENSE share/doc/cadenzo/copyright \
      share/icons/hicolor/16x16/apps/cadenzo.png share/icons/hicolor/48x48/apps/cadenzo.png \
      share/icons/hicolor/256x256/apps/cadenzo.png; do
  [ -f "$root/$file" ] || fail "not installed: $file"
done
[ -d "$root/share/cadenzo/drive-c/CADENZO" ] || fail "not installed: drive C:'s CADENZO folder"
for program in cadenzo trkplay; do
  [ -x "$root/bin/$program" ] || fail "$program is not executable"
done
# The window is a module in a folder of its own under the library folder.
module="$(find "$root" -path '*/cadenzo/cadenzo-window.so' -print -quit)"
[ -n "$module" ] || fail "not installed: the window module"

# Runs the installed cadenzo from a folder of its own with a clean environment; the page
# action 1 leaves goes to $run/out.txt. Extra arguments go to cadenzo.
run="$scratch/elsewhere"
listing() {
  rm -rf "$run"
  mkdir -p "$run/runtime"
  chmod 700 "$run/runtime"
  (cd "$run" && timeout -k 5 60 env -i PATH=/usr/bin:/bin HOME="$run" XDG_RUNTIME_DIR="$run/runtime" \
    SDL_AUDIODRIVER=dummy "$root/bin/cadenzo" --display=none "$@" \
    --keys 'x1{Enter}{text out.txt}q{Esc}' >"$run/stdout" 2>"$run/stderr") \
    || fail "cadenzo $* exited with status $?: $(cat "$run/stderr")"
  [ -f "$run/out.txt" ] || { fail "cadenzo $* left no page"; touch "$run/out.txt"; }
}
# The titles a CUE sheet gives its tracks (the oracle for what action 1 lists).
trackTitles() { sed -n 's/^ *TITLE "\(.*\)"$/\1/p' "$1" | tail -n +2; }

# Out of the box: the demo disc that came with the install.
listing
demoTitles="$(trackTitles "$root/share/cadenzo/cadenzo-demo.cue")"
[ -n "$demoTitles" ] || fail "the demo disc names no tracks"
while IFS= read -r title; do
  if ! grep -qF "$title" "$run/out.txt"; then fail "action 1 does not list the demo disc's \"$title\""; fi
done <<<"$demoTitles"
if grep -q 'not found\|no CD drive' "$run/out.txt"; then fail "action 1 found no trkplay or no disc"; fi

# --cd puts another disc in the drive: two silent tracks with names of their own.
other="$scratch/other disc"
mkdir -p "$other"
head -c $((2352 * 75 * 6)) /dev/zero >"$other/scratch.bin"
cat >"$other/scratch.cue" <<'CUE'
TITLE "Scratch Disc"
FILE "scratch.bin" BINARY
  TRACK 01 AUDIO
    TITLE "Quiet Opening"
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    TITLE "Quieter Ending"
    INDEX 01 00:03:00
CUE
listing --cd "$other/scratch.cue"
for title in "Quiet Opening" "Quieter Ending"; do
  if ! grep -qF "$title" "$run/out.txt"; then fail "with --cd, action 1 does not list \"$title\""; fi
done
while IFS= read -r title; do
  if grep -qF "$title" "$run/out.txt"; then fail "with --cd, action 1 still lists the demo disc's \"$title\""; fi
done <<<"$demoTitles"

# The window display, where an X server can be started: the installed program finds the
# installed module from wherever it is run. (A sanitizer build is told of the leaks in the
# system libraries SDL uses, as the window tests are.)
if [ -n "$xvfbRun" ]; then
  rm -rf "$run"
  mkdir -p -m 700 "$run" "$run/runtime"
  (cd "$run" && timeout -k 5 60 "$xvfbRun" -a -s "-screen 0 1024x768x24" \
    env -u TRKPLAY_DEVICE PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$run/runtime" SDL_VIDEODRIVER=x11 \
    LSAN_OPTIONS="suppressions=$here/display/lsan.supp" \
    SDL_AUDIODRIVER=dummy "$root/bin/cadenzo" --display=window --fps 0 --seed 7 \
    --keys '{wait 2}{shot window.png}{Esc}' >"$run/stdout" 2>"$run/stderr") \
    || fail "the installed cadenzo opened no window (status $?): $(cat "$run/stderr")"
  if [ "$(head -c 8 "$run/window.png" 2>/dev/null | od -An -tx1 | tr -d ' \n')" != 89504e470d0a1a0a ]; then
    fail "the window's {shot} wrote no PNG picture"
  fi
fi

# Removing what the manifest lists (paths under the prefix, without DESTDIR) leaves no file
# behind (empty folders aside).
[ -s "$manifest" ] || fail "the install wrote no manifest"
sed "s|^|$stage|" "$manifest" | xargs -d '\n' rm -f
left="$(find "$stage" ! -type d)"
[ -z "$left" ] || fail "left after removing the manifest's files: $left"

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "Installed, ran from elsewhere, and removed cleanly."
