#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up and builds CADENZO (installing what it needs on Debian 12), then runs it.
# Extra arguments go to cadenzo, e.g. ./run.sh --display=window or ./run.sh --cd mydisc.cue
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/tools/setup.sh" run
# With no sound card and no sound server, the music plays silently rather than not at all.
runtime="${XDG_RUNTIME_DIR:-/nonexistent}"
if [ -z "${SDL_AUDIODRIVER:-}" ] && [ -z "${PULSE_SERVER:-}" ] && ! ls /dev/snd/pcm* >/dev/null 2>&1 \
   && [ ! -S "$runtime/pulse/native" ] && [ ! -S "$runtime/pipewire-0" ]; then
  export SDL_AUDIODRIVER=dummy
fi
exec "$here/build/run/bin/cadenzo" "$@"
