#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# check-licence-lines.sh: every source, build and script file of the project names its licence
# in an SPDX line at its top (after a #! line, if any). Usage: tools/check-licence-lines.sh [--add]
set -euo pipefail
cd "$(dirname "$0")/.."
LINE='SPDX-License-Identifier: GPL-3.0-or-later'
add=false
# Outside a git checkout (a source tarball) there is no list of the project's files: skip.
git rev-parse --is-inside-work-tree >/dev/null 2>&1 || { echo "not a git checkout"; exit 77; }
[ "${1:-}" = "--add" ] && add=true

# The files that carry code: sources, build files and scripts (prose, data and pictures do not).
sources() {
  git ls-files | while IFS= read -r f; do
    case "$f" in
      fuzz/corpus/*|docs/*) continue ;;
      *.cpp|*.h|*.S|*.ld|*.cmake|*.sh|CMakeLists.txt|*/CMakeLists.txt) echo "$f" ;;
      .ci/run|tests/fixtures/*|packaging/completions/*) echo "$f" ;;
    esac
  done
}

comment() {
  case "$1" in
    *.cpp|*.h|*.S) echo "// $LINE" ;;
    *.ld) echo "/* $LINE */" ;;
    *) echo "# $LINE" ;;
  esac
}

missing=0
while IFS= read -r f; do
  [ -f "$f" ] || continue
  if head -n 2 "$f" | grep -qF "$LINE"; then continue; fi
  if $add; then
    line="$(comment "$f")"
    if head -c 2 "$f" | grep -q '^#!'; then
      { head -n 1 "$f"; echo "$line"; tail -n +2 "$f"; } > "$f.new"
    else
      { echo "$line"; cat "$f"; } > "$f.new"
    fi
    chmod --reference="$f" "$f.new"
    mv "$f.new" "$f"
  else
    echo "$f: no licence line ($LINE)"
    missing=$((missing + 1))
  fi
done < <(sources)
[ "$missing" -eq 0 ]
