#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# completion_test.sh: the bash completion of cadenzo's options and trkplay's commands, as
# bash-completion runs it, for a table of command lines.
# Usage: completion_test.sh COMPLETIONS_DIR
set -uo pipefail
source /usr/share/bash-completion/bash_completion
source "$1/cadenzo"
source "$1/trkplay"
compopt() { :; }  # only the completion machinery itself may call it

folder="$(mktemp -d)"
trap 'rm -rf "$folder"' EXIT
mkdir "$folder/music" "$folder/notes"
touch "$folder/disc.cue" "$folder/disc.bin" "$folder/other.toc"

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
cadenzo --terminal-graphics=|_cadenzo|kitty
cadenzo --cd @/di|_cadenzo|@/disc.cue
cadenzo --cd @/|_cadenzo|@/disc.cue @/music @/notes @/other.toc
cadenzo --scale |_cadenzo|1 2 3 4 5 6 7 8
cadenzo --drive C=@/mu|_cadenzo|@/music
cadenzo --seed |_cadenzo|
cadenzo --h|_cadenzo|--help
cadenzo -|_cadenzo|--cd --display= --dos-version --drive --fps --fullscreen --help --keys --scale --seed --terminal-graphics= --trace --version --video-memory -h
trkplay |_trkplay|all index outputs pause resume stop upc
trkplay --analog i|_trkplay|index
trkplay index |_trkplay|
trkplay --|_trkplay|--analog --help --output --version
trkplay --output x p|_trkplay|pause
CASES
[ "$failures" -eq 0 ] || exit 1
echo "All completions as expected."
