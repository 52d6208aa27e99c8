#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# make_man.sh: a manual page from its scdoc source, as roff without the empty paragraphs
# scdoc leaves around headings and indented blocks (mandoc -Tlint warns of each).
# Usage: make_man.sh SCDOC SOURCE.scd OUT
set -eu
"$1" <"$2" | awk '
  function isBreak(line) { return line ~ /^\.(P|PP|SH|SS|RE|TH)( |$)/ }
  { lines[NR] = $0 }
  END {
    previous = ""
    for (i = 1; i <= NR; i++) {
      line = lines[i]
      if (line == ".P") {
        next_line = (i < NR) ? lines[i + 1] : ".SH"
        if (previous ~ /^\.(P|SH|SS|TH)( |$)/ || isBreak(next_line)) continue
      }
      print line
      if (line !~ /^\.\\"/) previous = line
    }
  }' >"$3.tmp"
mv "$3.tmp" "$3"
