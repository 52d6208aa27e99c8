// SPDX-License-Identifier: GPL-3.0-or-later
// terminal_query.h: asking the terminal what it can show (the kitty graphics query, the
// primary device attributes for sixel) and waiting for its answer with a time limit.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace host {

// What came back: the answers, and what else arrived meanwhile (keys, for the decoder).
struct TerminalAnswers {
    bool deviceAttributes = false;  // the answer to the device attributes query came
    bool sixel = false;             // ... and listed sixel graphics (attribute 4)
    bool kittyGraphics = false;     // the kitty graphics query was answered OK
    std::string typed;              // bytes that were no answer
};

// The kitty graphics protocol's query (a 1x1 picture that is not kept), then the device
// attributes query: every terminal answers the second, so an answer to the first must
// come before it.
inline constexpr std::string_view KITTY_QUERY = "\033_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\033\\\033[c";
inline constexpr std::string_view DEVICE_ATTRIBUTES_QUERY = "\033[c";

// Reads what a terminal sent: the answers in it and the rest.
TerminalAnswers parseAnswers(std::string_view bytes);

// Writes `query` to `out` and reads `in` until the device attributes answer came or
// `timeout` passed.
TerminalAnswers askTerminal(int in, int out, std::string_view query, std::chrono::milliseconds timeout);

}  // namespace host
