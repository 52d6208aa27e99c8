#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# platform_faults_test.sh: the platform check fails on faults planted in a scratch copy of
# the PC model, the DOS platform and the browser's.
#
# Usage: platform_faults_test.sh CHECKER SOURCE_DIR
# Each row plants one fault in a fresh copy of platform/pc/, dos/ and web/ and expects the
# check to fail naming the fault and what to do instead; the clean copy must pass.
set -euo pipefail
source "$(dirname "$0")/expect_row.sh"

checker=${1:?} src=${2:?}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# name | file | sed script planting the fault | what the check must say
CASES=(
    "none|||keep to their parts"
    "OS header in the PC model|platform/pc/keyboard.cpp|1a #include <unistd.h>|platform/pc/keyboard.cpp:2 includes <unistd.h>: the PC model includes no OS header"
    "stream in the PC model|platform/pc/adapter.h|1a #include <fstream>|platform/pc/adapter.h:2 includes <fstream>: the PC model includes no OS header"
    "the Machine in the PC model|platform/pc/teletype.cpp|1a #include \"platform/host/machine.h\"|platform/pc/teletype.cpp:2 includes \"platform/host/machine.h\": the PC model needs no platform"
    "DOS taking a moved fact from the host|platform/dos/screen.cpp|1a #include \"platform/host/random.h\"|platform/dos/screen.cpp:2 includes \"platform/host/random.h\": DOS takes the PC's facts from the PC model; include \"platform/pc/random.h\" instead"
    "DOS taking the Linux PC|platform/dos/dos.cpp|1a #include \"platform/host/machine.h\"|platform/dos/dos.cpp:2 includes \"platform/host/machine.h\": platform/host/ is the Linux PC"
    "the browser taking the Linux PC|platform/web/web_pc.cpp|1a #include \"platform/host/png.h\"|platform/web/web_pc.cpp:2 includes \"platform/host/png.h\": the browser's PC takes nothing of another platform"
)

failed=0
for row in "${CASES[@]}"; do
    IFS='|' read -r name file edit expected <<<"$row"
    copy=$scratch/copy
    rm -rf "$copy"
    mkdir -p "$copy/platform"
    cp -r "$src/platform/pc" "$src/platform/dos" "$src/platform/web" "$copy/platform/"
    [ -z "$file" ] || sed -i "$edit" "$copy/$file"
    wantStatus=1
    [ "$name" != none ] || wantStatus=0
    expectRow "$name" "$wantStatus" "$expected" "$checker" "$copy"
done
[ $failed -eq 0 ]
