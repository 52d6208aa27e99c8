#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# planted_faults_test.sh: the seam check fails on faults planted in a scratch copy of the system.
#
# Usage: planted_faults_test.sh CHECKER SOURCE_DIR CXX
# Each row plants one fault in a fresh copy of title/, menu/ and console/ and its objects, and
# expects the check to fail naming the fault; the clean copy must pass.
set -euo pipefail
source "$(dirname "$0")/expect_row.sh"

checker=${1:?} src=${2:?} cxx=${3:?}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# name | file | sed script planting the fault | what the check must say
CASES=(
    "none|||keep to the console seam"
    "C library header|menu/menu.cpp|4a #include <cstdio>|menu/menu.cpp:5 includes <cstdio>"
    "OS header in a system header|title/title.h|5a #include <unistd.h>|title/title.h:6 includes <unistd.h>"
    "host header|title/card.cpp|5a #include \"platform/pc/adapter.h\"|includes \"platform/pc/adapter.h\""
    "console header that is not freestanding|menu/menu.h|s#console/console.h#console/failure_report.h#|console/failure_report.h:5 includes <string>"
    "include through a macro|menu/menu.cpp|4a #include MENU_EXTRA|includes #include MENU_EXTRA"
    "C library call without its header|menu/menu.cpp|\$a extern \"C\" int puts(const char*); void shout() { puts(\"x\"); }|the system calls puts"
    "an object that is not there|title/card.o|ignored|cannot read the symbols of"
    "array new outside the allow-list|title/stars.cpp|\$a void* grab() { return ::operator new[](8); }|the system calls operator new[](unsigned long)"
    "new, which the list once let through|title/stars.cpp|\$a void* grab() { return ::operator new(8); }|the system calls operator new(unsigned long), which DOS does not give it: use a console service"
    "snprintf, which the list once let through|menu/menu.cpp|\$a extern \"C\" int snprintf(char*, unsigned long, const char*, ...); int show(char* b, int v) { return snprintf(b, 8, \"%d\", v); }|the system calls snprintf"
)

compile() {  # SOURCE ROOT OBJECT
    "$cxx" -std=c++20 -O2 -fno-exceptions -fno-rtti -DMENU_EXTRA='<cstddef>' -I"$2" -I"$src" \
        -c "$1" -o "$3" 2>/dev/null
}

# The clean objects, compiled once; a row recompiles only the file it plants in.
mkdir "$scratch/clean"
for source in "$src"/title/*.cpp "$src"/menu/*.cpp; do
    rel=${source#"$src"/}
    mkdir -p "$scratch/clean/$(dirname "$rel")"
    compile "$source" "$src" "$scratch/clean/${rel%.cpp}.o"
done

failed=0
for row in "${CASES[@]}"; do
    IFS='|' read -r name file edit expected <<<"$row"
    copy=$scratch/copy
    rm -rf "$copy"
    mkdir "$copy"
    cp -r "$src/title" "$src/menu" "$src/console" "$copy/"
    cp -r "$scratch/clean/title" "$scratch/clean/menu" "$copy/"
    if [[ $file == *.o ]]; then
        rm "$copy/$file"
    elif [ -n "$file" ]; then
        sed -i "$edit" "$copy/$file"
        # A planted header that does not compile leaves the include check to speak.
        [[ $file != *.cpp ]] || compile "$copy/$file" "$copy" "$copy/${file%.cpp}.o" || rm -f "$copy/${file%.cpp}.o"
    fi
    # Every object the clean build has, named whether it is there or not.
    # Every object the clean build has, named whether it is there or not, but for one whose
    # planted source did not compile.
    objects=()
    for object in "$scratch"/clean/title/*.o "$scratch"/clean/menu/*.o; do
        object=$copy/${object#"$scratch"/clean/}
        [[ $file == *.cpp && $object == "$copy/${file%.cpp}.o" && ! -f $object ]] || objects+=("$object")
    done
    # The clean copy: every object read, none passed over.
    [ "$name" != none ] || expected="and ${#objects[@]} objects keep to the console seam"
    wantStatus=1
    [ "$name" != none ] || wantStatus=0
    expectRow "$name" "$wantStatus" "$expected" "$checker" "$copy" ${objects[@]+"${objects[@]}"}
done
[ $failed -eq 0 ]
