#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# completion_test.sh: the bash completion of cadenzo's options and trkplay's commands, as
# bash-completion runs it, for a table of command lines.
# Usage: completion_test.sh COMPLETIONS_DIR BASH_COMPLETION
set -uo pipefail
source "${2:?usage: completion_test.sh COMPLETIONS_DIR BASH_COMPLETION}"
source "$1/cadenzo"
source "$1/trkplay"
compopt() { :; }  # only the completion machinery itself may call it

folder="$(mktemp -d)" bin="$(mktemp -d)"
trap 'rm -rf "$folder" "$bin"' EXIT
mkdir "$folder/music" "$folder/notes"
touch "$folder/disc.cue" "$folder/disc.bin" "$folder/other.toc"
# A stand-in trkplay whose disc has audio tracks 1, 2 and 4 and a data track 3.
cat >"$bin/trkplay" <<'INDEX'
#!/bin/sh
[ "$1" = index ] || exit 2
cat <<'LIST'
Disc: /discs/rip.cue
Track  Type   Start     Length  Title / Performer
File: rip.bin
    1  audio  00:02:00  00:13   One / Somebody
    2  audio  00:15:25  00:53   2 audio tracks
    3  data   01:08:50  00:53
    4  audio  02:08:50  00:20
Total time 02:00, 4 tracks (3 audio)
Nothing is playing.
LIST
INDEX
chmod +x "$bin/trkplay"
PATH="$bin:$PATH"

# Completes LINE (the cursor at its end) as bash would: the line cut into words at blanks
# and at the = that bash's COMP_WORDBREAKS holds.
complete_line() {
  local line="$1" function="$2"
  COMP_LINE="$line"
  COMP_POINT=${#line}
  local spaced="${line//=/ = }"
  read -r -a COMP_WORDS <<<"$spaced"
  [[ $line == *" " || $line == *"=" ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  "$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}

failures=0
# Each case: the command line | its completion function | the completions, sorted.
while IFS='|' read -r line function expected; do
  [ -n "$line" ] || continue
  line="${line//@/$folder}"
  expected="${expected//@/$folder}"
  got="$(complete_line "$line" "$function")"
  if [ "$got" != "$expected" ]; then
    echo "FAIL: '$line' completes to '$got', not '$expected'"
    failures=$((failures + 1))
  fi
done <<'CASES'
cadenzo --di|_cadenzo|--display=
cadenzo --display=|_cadenzo|none terminal window
cadenzo --display=w|_cadenzo|window
cadenzo --video-memory |_cadenzo|128 256 64
cadenzo --terminal-graphics=|_cadenzo|kitty sixel
cadenzo --cd @/di|_cadenzo|@/disc.cue
cadenzo --cd @/|_cadenzo|@/disc.cue @/music @/notes @/other.toc
cadenzo --scale |_cadenzo|1 2 3 4 5 6 7 8
cadenzo --drive C=@/mu|_cadenzo|@/music
cadenzo --seed |_cadenzo|
cadenzo --h|_cadenzo|--help
cadenzo -|_cadenzo|--cd --display= --dos-version --drive --fps --fullscreen --help --keys --scale --seed --terminal-graphics= --trace --version --video-memory -h
trkplay |_trkplay|1 2 4 all index outputs pause resume stop upc
trkplay --analog i|_trkplay|index
trkplay index |_trkplay|
trkplay 2 |_trkplay|2 4
trkplay --analog 1 |_trkplay|1 2 4
trkplay --output 3 2 |_trkplay|2 4
trkplay 4 |_trkplay|4
trkplay 2 4 |_trkplay|
trkplay all |_trkplay|
trkplay --|_trkplay|--analog --help --output --version
trkplay --output x p|_trkplay|pause
CASES
[ "$failures" -eq 0 ] || exit 1
echo "All completions as expected."
