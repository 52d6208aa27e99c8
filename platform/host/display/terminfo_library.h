// SPDX-License-Identifier: GPL-3.0-or-later
// terminfo_library.h: the terminfo calls the terminal display makes, from libtinfo opened with
// dlopen when that display opens, so that a headless run or a window never loads it.
#pragma once

#include <string>

// term.h's TERMINAL; the header itself stays out, since it makes macros of ordinary words.
struct term;

namespace host {

// Each as term.h declares it (terminfo_library.cpp checks that).
struct TerminfoLibrary {
    int (*setUp)(const char* type, int fd, int* status) = nullptr;
    term* (*setCurrent)(term* terminal) = nullptr;
    int (*remove)(term* terminal) = nullptr;
    char* (*stringOf)(const char* name) = nullptr;
    int (*numberOf)(const char* name) = nullptr;
    int (*flagOf)(const char* name) = nullptr;
    char* (*withParameters)(const char* format, ...) = nullptr;

    // Forgets the terminal set up by setUp, as the display closes.
    void forgetTerminal() const { remove(setCurrent(nullptr)); }
};

// libtinfo, opened on the first call; nullptr with the reason in `why` when it cannot be.
const TerminfoLibrary* terminfoLibrary(std::string& why);

}  // namespace host
