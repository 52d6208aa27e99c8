#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks that the tracked C++ files are laid out as .clang-format says (CTest house.format).
# Usage: tools/format.sh [--fix] [FILE...]   (default: every tracked .cpp and .h)
# --fix rewrites the files in place. Hand-laid tables stand between `// clang-format off`
# and `// clang-format on`. CLANG_FORMAT names the program (default: clang-format).
set -euo pipefail
cd "$(dirname "$0")/.."
format="${CLANG_FORMAT:-clang-format}"

fix=0
if [ "${1:-}" = --fix ]; then
  fix=1
  shift
fi
files=("$@")
if [ ${#files[@]} -eq 0 ]; then
  # Outside a git checkout (a source tarball) there is no list of the project's files.
  git rev-parse --is-inside-work-tree >/dev/null 2>&1 || { echo "format: not a git checkout"; exit 77; }
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
fi
[ ${#files[@]} -gt 0 ] || { echo "format: no C++ files" >&2; exit 2; }

if [ "$fix" = 1 ]; then
  "$format" -i "${files[@]}"
  exit 0
fi
# Each misplaced line is named (file:line); the count goes at the end.
report="$("$format" --dry-run -Werror "${files[@]}" 2>&1)" && status=0 || status=$?
if [ "$status" != 0 ]; then
  printf '%s\n' "$report" >&2
  mapfile -t bad < <(printf '%s\n' "$report" | sed -nE 's/^([^:]+):[0-9]+:[0-9]+: error: .*/\1/p' | sort -u)
  echo "format: ${#bad[@]} file(s) not laid out as .clang-format says: ${bad[*]}" >&2
  echo "format: run tools/format.sh --fix ${bad[*]} (or clang-format -i FILE), and commit the result" >&2
  exit 1
fi
echo "format: ${#files[@]} files laid out as .clang-format says"
