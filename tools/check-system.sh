#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# check-system.sh: fails when the system (title/ and menu/) reaches past the console seam.
#
# Usage: tools/check-system.sh SOURCE_DIR [OBJECT...]
#
# Includes: a system file may include console/ headers, the system's own headers (title/,
# menu/) and a few freestanding standard headers. The console/ headers it includes are held
# to the same list, since the DOS build compiles them too.
# Symbols: what the objects leave undefined must be defined by another system object, be a
# console service, or be one of the few run-time routines the DOS build provides.
set -euo pipefail

src=${1:?usage: check-system.sh SOURCE_DIR [OBJECT...]}
shift

STANDARD_HEADERS=(cstdint array string_view cmath)

# The run-time routines the system's objects call, as nm lists them for the Linux builds
# (optimised and not) and the DOS build: the stars' floor and lrintf, and the memcmp gcc makes
# of comparing arrays. platform/dos/runtime.cpp provides them on DOS.
RUNTIME_SYMBOLS=(floor lrintf memcmp)

failures=0
fail() {
    echo "check-system: $*" >&2
    failures=$((failures + 1))
}

allowedHeader() {
    local header=$1
    case $header in
        '"console/'*'"' | '"title/'*'"' | '"menu/'*'"') return 0 ;;
    esac
    local name
    for name in "${STANDARD_HEADERS[@]}"; do
        [ "$header" = "<$name>" ] && return 0
    done
    return 1
}

# Reads one file's include lines: prints "fault TEXT" for each one not allowed and "header
# PATH" for each console/ header, to be checked in turn.
checkIncludes() {
    local file=$1 lineNumber line header
    lineNumber=0
    while IFS= read -r line || [ -n "$line" ]; do
        lineNumber=$((lineNumber + 1))
        [[ $line =~ ^[[:space:]]*#[[:space:]]*include ]] || continue
        if [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*([\"\<][^\"\>]*[\"\>]) ]]; then
            header=${BASH_REMATCH[1]}
        else
            header=$line
        fi
        if ! allowedHeader "$header"; then
            echo "fault ${file#"$src"/}:$lineNumber includes $header"
        elif [[ $header == '"console/'* ]]; then
            header=${header#\"}
            echo "header ${header%\"}"
        fi
    done <"$file"
}

shopt -s nullglob
systemFiles=("$src"/title/*.h "$src"/title/*.cpp "$src"/menu/*.h "$src"/menu/*.cpp)
[ ${#systemFiles[@]} -gt 0 ] || fail "no system sources under $src"

declare -A seen=()
queue=("${systemFiles[@]}")
while [ ${#queue[@]} -gt 0 ]; do
    file=${queue[0]}
    queue=("${queue[@]:1}")
    [ -z "${seen[$file]:-}" ] || continue
    seen[$file]=1
    if [ ! -f "$file" ]; then
        fail "${file#"$src"/} is included but missing"
        continue
    fi
    while IFS=' ' read -r kind text; do
        case $kind in
            fault) fail "$text" ;;
            header) queue+=("$src/$text") ;;
        esac
    done < <(checkIncludes "$file")
done

for object in "$@"; do
    nm "$object" >/dev/null 2>&1 || fail "cannot read the symbols of $object"
done

if [ $# -gt 0 ] && [ $failures -eq 0 ]; then
    declare -A defined=()
    while IFS= read -r symbol; do
        defined[$symbol]=1
    done < <(nm -C --defined-only --format=posix "$@" | sed -nE 's/^(.*) [A-Za-z] [0-9a-f]+( [0-9a-f]+)? *$/\1/p')
    declare -A runtime=()
    for symbol in "${RUNTIME_SYMBOLS[@]}"; do
        runtime[$symbol]=1
    done
    while IFS= read -r symbol; do
        [ -n "$symbol" ] || continue
        [ -z "${defined[$symbol]:-}" ] || continue
        [ -z "${runtime[$symbol]:-}" ] || continue
        case $symbol in
            console::*) continue ;;
            # Sanitizer builds call into their run-time; the DOS build has none.
            __asan_* | __ubsan_* | __sanitizer_* | __gcov_*) continue ;;
        esac
        fail "the system calls $symbol, which DOS does not give it: use a console service" \
             "(console/console.h) or the system's own code; the run-time has only ${RUNTIME_SYMBOLS[*]}" \
             "(to widen that, add it to RUNTIME_SYMBOLS here and to platform/dos/runtime.cpp, and say why)"
    done < <(nm -C --undefined-only --format=posix "$@" | sed -nE 's/^(.*) U *$/\1/p' | sort -u)
fi

if [ $failures -gt 0 ]; then
    echo "check-system: $failures fault(s)" >&2
    exit 1
fi
echo "check-system: ${#seen[@]} files and $# objects keep to the console seam"
