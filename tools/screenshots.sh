#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the README's pictures with the program's own {shot}: the title card, the menu,
# and the track listing of the demo disc, from an installed copy of the release build.
# As root, the copy is seen at /usr/local (in a mount namespace of this script's own, the
# system's /usr/local untouched), so the listing shows the path a user's install has.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
out="$here/docs"
mkdir -p "$out"

if [ -z "${CADENZO_SHOTS_PREFIX:-}" ]; then
  stage="$(mktemp -d)"
  trap 'rm -rf "$stage"' EXIT
  DESTDIR="$stage" cmake --install "$here/build/release" --prefix /usr/local >/dev/null
  if [ "$(id -u)" -eq 0 ] && command -v unshare >/dev/null; then
    # Again, inside a private mount namespace with the staged copy over /usr/local.
    unshare --mount --propagation private bash -c \
      'mount --bind "$1/usr/local" /usr/local && CADENZO_SHOTS_PREFIX=/usr/local exec "$2"' \
      - "$stage" "$0"
    exit
  fi
  echo "(not root: the listing shows the scratch folder the copy is installed in)"
  export CADENZO_SHOTS_PREFIX="$stage/usr/local"
  "$0"
  exit
fi

prefix="$CADENZO_SHOTS_PREFIX"
run="$(mktemp -d)"
trap 'rm -rf "$run"' EXIT
cd "$run"
export PATH="$prefix/bin:/usr/bin:/bin" SDL_AUDIODRIVER=dummy
export XDG_RUNTIME_DIR="$run" TRKPLAY_STATE_DIR="$run"  # a player of its own, never the user's
export TRKPLAY_DEVICE="$prefix/share/cadenzo/cadenzo-demo.cue"
cadenzo --display=none --seed 1987 \
  --keys "{wait 40}{shot $out/title.png}x{shot $out/menu.png}1{Enter}{shot $out/index.png}q{Esc}"
# The window, under a private X server when there is one to start.
if command -v Xvfb >/dev/null; then
  Xvfb :97 -screen 0 1024x768x24 >/dev/null 2>&1 &
  xvfb=$!
  sleep 1
  DISPLAY=:97 cadenzo --display=window --fps 0 --seed 1987 \
    --keys "{wait 40}{shot $out/window.png}{Esc}"
  kill "$xvfb"
fi
echo "Wrote the pictures in $out"
