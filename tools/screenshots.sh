#!/usr/bin/env bash
# Makes the README's pictures with the program's own {shot}: the title card, the menu,
# and the track listing of the demo disc.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bin="$here/build/release/bin"
out="$here/docs"
mkdir -p "$out"
run="$(mktemp -d)"
trap 'rm -rf "$run"' EXIT
export PATH="$bin:$PATH" TRKPLAY_DEVICE="$here/build/release/demo/cadenzo-demo.cue" SDL_AUDIODRIVER=dummy
export XDG_RUNTIME_DIR="$run" TRKPLAY_STATE_DIR="$run"  # a player of its own, never the user's
"$bin/cadenzo" --display=none --seed 1987 \
  --keys "{wait 40}{shot $out/title.png}x{shot $out/menu.png}1{Enter}{shot $out/index.png}q{Esc}"
# The window, under a private X server when there is one to start.
if command -v Xvfb >/dev/null; then
  Xvfb :97 -screen 0 1024x768x24 >/dev/null 2>&1 &
  xvfb=$!
  sleep 1
  DISPLAY=:97 "$bin/cadenzo" --display=window --fps 0 --seed 1987 \
    --keys "{wait 40}{shot $out/window.png}{Esc}"
  kill "$xvfb"
fi
echo "Wrote the pictures in $out"
