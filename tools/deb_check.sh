#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the .deb with apt-get as a user would, runs the installed cadenzo from a scratch
# folder and checks that action 1 lists the demo disc, then removes the package again.
# Usage: tools/deb_check.sh CADENZO.deb   (as root; leaves alone a cadenzo installed before)
set -euo pipefail
deb="$(realpath "$1")"
if [ "$(id -u)" -ne 0 ]; then echo "deb_check: needs root; skipped"; exit 0; fi
if dpkg-query -W -f='${Status}' cadenzo 2>/dev/null | grep -q 'install ok installed'; then
  echo "deb_check: a cadenzo package is installed already; skipped"
  exit 0
fi
work="$(mktemp -d)"
cleanup() {
  dpkg -r cadenzo >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=120 "$deb" \
  >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; exit 1; }
cd "$work"
mkdir -m 700 runtime
timeout -k 5 60 env -i PATH=/usr/bin:/bin HOME="$work" XDG_RUNTIME_DIR="$work/runtime" \
  SDL_AUDIODRIVER=dummy cadenzo --display=none --keys 'x1{Enter}{text out.txt}q{Esc}'
# The track titles the installed demo disc's sheet names.
missing=0
while IFS= read -r title; do
  grep -qF "$title" out.txt || { echo "deb_check: action 1 does not list \"$title\"" >&2; missing=1; }
done < <(sed -n 's/^ *TITLE "\(.*\)"$/\1/p' /usr/share/cadenzo/cadenzo-demo.cue | tail -n +2)
man -w cadenzo trkplay >/dev/null
[ "$missing" -eq 0 ] || { cat out.txt >&2; exit 1; }
echo "deb_check: installed with apt-get, action 1 listed the demo disc, removed again"
