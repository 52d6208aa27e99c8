#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the README's pictures of the DOS build: CADENZO.COM (the BIOS's own fonts) in
# DOSBox on a private X server, its title card and its menu, by DOSBox's own screenshot
# key (Ctrl+F5). Needs dosbox, Xvfb and xdotool, and a release build.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$here/build/release"
out="$here/docs"
run="$(mktemp -d)"
xvfb=""
box=""
cleanup() {
  [ -n "$box" ] && kill "$box" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$run"
}
trap cleanup EXIT
mkdir -p "$run/c" "$run/shots" "$out"
cp "$build/dos/CADENZO.COM" "$build/dos/KEYS.COM" "$run/c/"
Xvfb :96 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=:96 SDL_AUDIODRIVER=dummy HOME="$run"

# shoot NAME KEYS...: CADENZO with the keys typed ahead; the picture after two seconds.
shoot() {
  local name="$1"
  shift
  rm -f "$run/shots/"*.png
  {
    printf '[sdl]\noutput=surface\nwindowresolution=original\n'
    printf '[dosbox]\nmachine=ega\ncaptures=%s\n' "$run/shots"
    printf '[cpu]\ncycles=fixed 20000\n[render]\nscaler=none\naspect=false\n'
    printf '[autoexec]\nmount c "%s"\nc:\n' "$run/c"
    [ $# -gt 0 ] && printf 'KEYS %s\n' "$*"
    printf 'CADENZO\n'
  } > "$run/dosbox.conf"
  dosbox -conf "$run/dosbox.conf" >/dev/null 2>&1 &
  box=$!
  sleep 2
  xdotool search --sync --pid "$box" windowfocus key ctrl+F5 >/dev/null 2>&1
  for _ in $(seq 50); do
    ls "$run/shots/"*.png >/dev/null 2>&1 && break
    sleep 0.1
  done
  sleep 0.2
  kill "$box"
  wait "$box" 2>/dev/null || true
  box=""
  cp "$(ls "$run/shots/"*.png | head -1)" "$out/$name"
}
sleep 1
shoot dos-title.png
shoot dos-menu.png 2D78
echo "Wrote $out/dos-title.png and $out/dos-menu.png"
