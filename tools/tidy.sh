#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs clang-tidy (the house naming and bug-prone checks of .clang-tidy) on C++ sources.
# Usage: tools/tidy.sh [-p BUILD_DIR]... --all        every tracked source (what CI runs)
#        tools/tidy.sh [-p BUILD_DIR]... FILE...      the files named
#        tools/tidy.sh [-p BUILD_DIR]... --since REV  the sources changed from REV to HEAD
#        tools/tidy.sh [-p BUILD_DIR]... --landed     the sources the newest landing changed
# The newest landing: when HEAD is a merge (a branch landed on main), what it brought, its
# first parent to HEAD; otherwise what the newest commit changed, HEAD~1 to HEAD.
# CADENZO_TIDY_BASE, when set, replaces that base. Headers are checked through the sources
# that include them (a changed x.h brings in x.cpp). Each source is checked with the first of
# the BUILD_DIRs (-p may be repeated; default build/release, its DOS programs' database
# build/release/dos, build/fuzz, then build/web) whose compile_commands.json compiles it. One that none
# compiles is skipped, said so; with --all that is a failure, so no source goes unchecked.
set -euo pipefail
cd "$(dirname "$0")/.."

# The compilation databases, tried in turn for each file: by default the release build's, the
# DOS programs' (written by its configure), the fuzz build's (built only with clang), then the
# browser page's (platform/web, built only by emscripten).
builds=()
while [ "${1:-}" = "-p" ]; do
  builds+=("$2")
  shift 2
done
[ ${#builds[@]} -gt 0 ] || builds=(build/release build/release/dos build/fuzz build/web)
databases=()
for build in "${builds[@]}"; do
  [ -f "$build/compile_commands.json" ] && databases+=("$build")
done
[ ${#databases[@]} -gt 0 ] || { echo "tidy: no compile_commands.json in ${builds[*]} (build the release preset first)" >&2; exit 2; }

files=()
all=0
case "${1:-}" in
  --all)
    all=1
    mapfile -t files < <(git ls-files '*.cpp')
    echo "tidy: all ${#files[@]} sources, ${CADENZO_JOBS:-8} at a time (about half a minute)"
    ;;
  --since | --landed)
    if [ "$1" = --since ]; then
      base="${2:?--since needs a revision}"
    elif [ -n "${CADENZO_TIDY_BASE:-}" ]; then
      base="$CADENZO_TIDY_BASE"
    elif git rev-parse -q --verify HEAD^2 >/dev/null; then
      base="HEAD^1"
    elif git rev-parse -q --verify HEAD~1 >/dev/null; then
      base="HEAD~1"
    else
      base="$(git hash-object -t tree /dev/null)"  # the first commit: all of it
    fi
    # A changed header is checked through the source of the same name beside it.
    while IFS= read -r file; do
      [ "${file%.h}" = "$file" ] || file="${file%.h}.cpp"
      [ -f "$file" ] && files+=("$file")
    done < <(git diff --name-only --diff-filter=d "$base" HEAD -- '*.cpp' '*.h')
    mapfile -t files < <(printf '%s\n' "${files[@]}" | sort -u | sed '/^$/d')
    echo "tidy: ${#files[@]} changed source(s) since $(git rev-parse --short "$base" 2>/dev/null || echo "$base")"
    ;;
  "")
    echo "usage: tools/tidy.sh [-p BUILD_DIR]... --all | FILE... | --since REV | --landed" >&2
    exit 2
    ;;
  *)
    files=("$@")
    ;;
esac

# Each file with the first database that compiles it.
declare -A byBuild=()
skipped=0
for file in "${files[@]}"; do
  found=""
  for build in "${databases[@]}"; do
    if grep -qF "\"$(realpath "$file")\"" "$build/compile_commands.json"; then
      found="$build"
      break
    fi
  done
  if [ -n "$found" ]; then
    byBuild[$found]+="$file"$'\n'
  else
    echo "tidy: skipping $file (compiled in none of ${databases[*]})"
    skipped=$((skipped + 1))
  fi
done
if [ "$all" = 1 ] && [ "$skipped" -gt 0 ]; then
  echo "tidy: $skipped source(s) in no compilation database: build the release, fuzz and web presets" \
       "(tools/setup.sh release fuzz web), or add a new program's sources to a target" >&2
  exit 1
fi
# One clang-tidy per file, eight at a time; any finding fails (WarningsAsErrors). Its count
# of warnings in system headers says nothing and is dropped.
status=0
for build in "${!byBuild[@]}"; do
  printf '%s' "${byBuild[$build]}" | tr '\n' '\0' |
    xargs -0 -n1 -P"${CADENZO_JOBS:-8}" clang-tidy -p "$build" --quiet \
      --extra-arg=-Wno-unknown-warning-option --extra-arg=-Wno-unused-command-line-argument \
      2> >(grep -v '^[0-9]* warnings\? generated\.$' >&2) || status=1
done
if [ "$status" != 0 ]; then
  echo "tidy: findings above; each names its check in brackets and, for a name, the spelling to" \
       "use instead (.clang-tidy lists the house names). Fix the code; NOLINT only where a" \
       "library or the linker fixes the name, with the reason beside it" >&2
fi
exit "$status"
