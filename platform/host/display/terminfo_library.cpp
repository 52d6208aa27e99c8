// SPDX-License-Identifier: GPL-3.0-or-later
// terminfo_library.cpp: libtinfo's calls for the terminal display, bound once.
#include "platform/host/display/terminfo_library.h"

#include <curses.h>
#include <term.h>

#include <type_traits>

#include "common/dynamic_library.h"

namespace host {

static_assert(std::is_same_v<decltype(&::setupterm), decltype(TerminfoLibrary::setUp)>);
static_assert(std::is_same_v<decltype(&::set_curterm), decltype(TerminfoLibrary::setCurrent)>);
static_assert(std::is_same_v<decltype(&::del_curterm), decltype(TerminfoLibrary::remove)>);
static_assert(std::is_same_v<decltype(&::tigetstr), decltype(TerminfoLibrary::stringOf)>);
static_assert(std::is_same_v<decltype(&::tigetnum), decltype(TerminfoLibrary::numberOf)>);
static_assert(std::is_same_v<decltype(&::tigetflag), decltype(TerminfoLibrary::flagOf)>);
static_assert(std::is_same_v<decltype(&::tiparm), decltype(TerminfoLibrary::withParameters)>);

const TerminfoLibrary* terminfoLibrary(std::string& why) {
    static TerminfoLibrary library;
    static std::string failure;
    static const bool loaded = [] {
        void* handle = common::openLibrary({"libtinfo.so.6", "libtinfo.so"}, failure);
        if (handle == nullptr) return false;
        const char* missing = nullptr;
        const auto bind = [&](const char* name, auto& slot) {
            if (missing == nullptr && !common::bindSymbol(handle, name, slot)) missing = name;
        };
        bind("setupterm", library.setUp);
        bind("set_curterm", library.setCurrent);
        bind("del_curterm", library.remove);
        bind("tigetstr", library.stringOf);
        bind("tigetnum", library.numberOf);
        bind("tigetflag", library.flagOf);
        bind("tiparm", library.withParameters);
        if (missing != nullptr) failure = std::string("libtinfo.so.6 has no ") + missing;
        return missing == nullptr;
    }();
    if (!loaded) {
        why = failure;
        return nullptr;
    }
    return &library;
}

}  // namespace host
