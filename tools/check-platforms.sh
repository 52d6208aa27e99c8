#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# check-platforms.sh: fails when the PC model (platform/pc/) reaches the OS or a platform,
# when the DOS programs (platform/dos/) reach into the Linux PC (platform/host/), or when the
# browser's PC (platform/web/) reaches into the Linux PC or DOS.
#
# Usage: tools/check-platforms.sh SOURCE_DIR
#
# The PC model is what every platform that emulates the PC shares, the browser's too: it
# may include console/ headers, its own headers, common/utf8.h and the standard headers
# below; no OS header, no I/O, no Machine. DOS takes what it shares with the Linux PC
# from platform/pc/, never from platform/host/.
set -euo pipefail

src=${1:?usage: check-platforms.sh SOURCE_DIR}

# The standard headers the PC model may take: containers, text and numbers, nothing that
# reaches files, streams, threads or the clock.
MODEL_STANDARD_HEADERS=(algorithm array bit charconv cmath cstddef cstdint cstring functional limits
                        memory new optional span string string_view type_traits utility vector)

failures=0
fail() {
    echo "check-platforms: $*" >&2
    failures=$((failures + 1))
}

# includes FILE: prints "LINE HEADER" for each include line of FILE.
includes() {
    local lineNumber=0 line
    while IFS= read -r line || [ -n "$line" ]; do
        lineNumber=$((lineNumber + 1))
        [[ $line =~ ^[[:space:]]*#[[:space:]]*include ]] || continue
        if [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*([\"\<][^\"\>]*[\"\>]) ]]; then
            echo "$lineNumber ${BASH_REMATCH[1]}"
        else
            echo "$lineNumber $line"
        fi
    done <"$1"
}

modelHeaderAllowed() {
    local header=$1 name
    case $header in
        '"console/'*'"' | '"platform/pc/'*'"' | '"common/utf8.h"') return 0 ;;
    esac
    for name in "${MODEL_STANDARD_HEADERS[@]}"; do
        [ "$header" = "<$name>" ] && return 0
    done
    return 1
}

shopt -s nullglob
modelFiles=("$src"/platform/pc/*.h "$src"/platform/pc/*.cpp)
[ ${#modelFiles[@]} -gt 0 ] || fail "no PC model sources under $src/platform/pc"
for file in "${modelFiles[@]}"; do
    where=${file#"$src"/}
    while read -r lineNumber header; do
        modelHeaderAllowed "$header" && continue
        case $header in
            '"platform/host/'* | '"platform/dos/'* | '"platform/web/'*)
                fail "$where:$lineNumber includes $header: the PC model needs no platform;" \
                    "take the adapter, the keyboard and a key source as arguments, and keep what needs" \
                    "the OS or the Machine in that platform" ;;
            *)
                fail "$where:$lineNumber includes $header: the PC model includes no OS header and does no" \
                    "I/O; that belongs to the platform (platform/host/ for Linux), or add a standard" \
                    "header to MODEL_STANDARD_HEADERS here and say why in the commit" ;;
        esac
    done < <(includes "$file")
done

dosFiles=("$src"/platform/dos/*.h "$src"/platform/dos/*.cpp)
for file in "${dosFiles[@]}"; do
    where=${file#"$src"/}
    while read -r lineNumber header; do
        [[ $header == '"platform/host/'* ]] || continue
        name=${header#\"platform/host/}
        name=${name%\"}
        if [ -f "$src/platform/pc/$name" ]; then
            fail "$where:$lineNumber includes $header: DOS takes the PC's facts from the PC model;" \
                "include \"platform/pc/$name\" instead"
        else
            fail "$where:$lineNumber includes $header: platform/host/ is the Linux PC; what DOS shares" \
                "with it belongs in platform/pc/ (header-only where the .COM programs need it)"
        fi
    done < <(includes "$file")
done

# The browser's PC builds on the PC model alone; what it shares with another platform
# belongs in platform/pc/.
webFiles=("$src"/platform/web/*.h "$src"/platform/web/*.cpp)
for file in "${webFiles[@]}"; do
    where=${file#"$src"/}
    while read -r lineNumber header; do
        [[ $header == '"platform/host/'* || $header == '"platform/dos/'* ]] || continue
        fail "$where:$lineNumber includes $header: the browser's PC takes nothing of another platform;" \
            "what both need belongs in platform/pc/"
    done < <(includes "$file")
done

if [ $failures -gt 0 ]; then
    echo "check-platforms: $failures fault(s)" >&2
    exit 1
fi
echo "check-platforms: ${#modelFiles[@]} PC model files, ${#dosFiles[@]} DOS files and ${#webFiles[@]} browser files keep to their parts"
