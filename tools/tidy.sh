#!/usr/bin/env bash
# Runs clang-tidy (the house naming and bug-prone checks of .clang-tidy) on C++ sources.
# Usage: tools/tidy.sh [-p BUILD_DIR] FILE...      the files named
#        tools/tidy.sh [-p BUILD_DIR] --since REV  the sources changed from REV to HEAD
#        tools/tidy.sh [-p BUILD_DIR] --landed     the sources the newest landing changed
# The newest landing: when HEAD is a merge (a branch landed on main), what it brought, its
# first parent to HEAD; otherwise what the newest commit changed, HEAD~1 to HEAD.
# CADENZO_TIDY_BASE, when set, replaces that base. Headers are checked through the sources
# that include them (a changed x.h brings in x.cpp). BUILD_DIR (default build/release) must hold compile_commands.json;
# a source it does not compile (the fuzz targets in a gcc build, say) is skipped, said so.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/release
if [ "${1:-}" = "-p" ]; then
  build="$2"
  shift 2
fi
database="$build/compile_commands.json"
[ -f "$database" ] || { echo "tidy: no $database (build the release preset first)" >&2; exit 2; }

files=()
case "${1:-}" in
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
    echo "usage: tools/tidy.sh [-p BUILD_DIR] FILE... | --since REV | --landed" >&2
    exit 2
    ;;
  *)
    files=("$@")
    ;;
esac

checked=()
for file in "${files[@]}"; do
  if grep -qF "$(realpath "$file")" "$database"; then
    checked+=("$file")
  else
    echo "tidy: skipping $file (not compiled in $build)"
  fi
done
[ ${#checked[@]} -gt 0 ] || exit 0
# One clang-tidy per file, eight at a time; any finding fails (WarningsAsErrors). Its count
# of warnings in system headers says nothing and is dropped.
printf '%s\0' "${checked[@]}" | xargs -0 -n1 -P"${CADENZO_JOBS:-8}" clang-tidy -p "$build" --quiet \
  --extra-arg=-Wno-unknown-warning-option \
  2> >(grep -v '^[0-9]* warnings\? generated\.$' >&2)
