#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# expect_row.sh: one row of a planted-fault table, for the system_rules tests to source.
#
# expectRow NAME WANT_STATUS EXPECTED COMMAND...: runs the check; the row holds when it
# ends with WANT_STATUS and says EXPECTED. Prints "ok" or "FAIL" with what the check said,
# and counts the failures in `failed`.
expectRow() {
    local name=$1 wantStatus=$2 expected=$3
    shift 3
    local status=0 output
    output=$("$@" 2>&1) || status=$?
    if [ "$status" -ne "$wantStatus" ] || [[ $output != *"$expected"* ]]; then
        echo "FAIL $name: status $status, said:"
        echo "$output"
        failed=$((failed + 1))
    else
        echo "ok   $name"
    fi
}
