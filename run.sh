#!/usr/bin/env bash
# Sets up and builds CADENZO (installing what it needs on Debian 12), then runs it.
# Extra arguments go to cadenzo, e.g. ./run.sh --display=window
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/tools/setup.sh" release >/dev/null
bin="$here/build/release/bin"
# The demo disc stands in for a drive unless one is named.
if [ -z "${TRKPLAY_DEVICE:-}" ] && [ -f "$here/build/release/demo/cadenzo-demo.cue" ]; then
  export TRKPLAY_DEVICE="$here/build/release/demo/cadenzo-demo.cue"
fi
# With no sound card and no sound server, the music plays silently rather than not at all.
runtime="${XDG_RUNTIME_DIR:-/nonexistent}"
if [ -z "${SDL_AUDIODRIVER:-}" ] && [ -z "${PULSE_SERVER:-}" ] && ! ls /dev/snd/pcm* >/dev/null 2>&1 \
   && [ ! -S "$runtime/pulse/native" ] && [ ! -S "$runtime/pipewire-0" ]; then
  export SDL_AUDIODRIVER=dummy
fi
export PATH="$bin:$PATH"
exec "$bin/cadenzo" "$@"
