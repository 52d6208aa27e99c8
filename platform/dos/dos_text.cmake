# SPDX-License-Identifier: GPL-3.0-or-later
# dos_text.cmake: makes a DOS text file: code page 437 (the source must be plain ASCII,
# which code page 437 holds unchanged) with CR LF line ends.
#   cmake -DINPUT=README.TXT -DOUTPUT=out/README.TXT -P dos_text.cmake
file(READ ${INPUT} text HEX)
if(text MATCHES "^(..)*[89a-f].")
  message(FATAL_ERROR "${INPUT} holds bytes outside ASCII; write it in plain ASCII")
endif()
file(READ ${INPUT} text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
