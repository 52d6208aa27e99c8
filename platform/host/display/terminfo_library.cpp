// SPDX-License-Identifier: GPL-3.0-or-later
// terminfo_library.cpp: libtinfo's calls for the terminal display, bound once.
#include "platform/host/display/terminfo_library.h"

#include <curses.h>
#include <term.h>

#include <type_traits>

#include "common/dynamic_library.h"

namespace host {

// Compile-time checks tie each pointer in TerminfoLibrary to the term.h function it stands for,
// and terminfoLibrary() then fills those pointers by symbol name. A name looked up at run time
// carries no type, so a mismatch would otherwise show only as a bad call.
static_assert(std::is_same_v<decltype(&::setupterm), decltype(TerminfoLibrary::setUp)>);
static_assert(std::is_same_v<decltype(&::set_curterm), decltype(TerminfoLibrary::setCurrent)>);
static_assert(std::is_same_v<decltype(&::del_curterm), decltype(TerminfoLibrary::remove)>);
static_assert(std::is_same_v<decltype(&::tigetstr), decltype(TerminfoLibrary::stringOf)>);
static_assert(std::is_same_v<decltype(&::tigetnum), decltype(TerminfoLibrary::numberOf)>);
static_assert(std::is_same_v<decltype(&::tigetflag), decltype(TerminfoLibrary::flagOf)>);
// tiparm is variadic, and so must the pointer be: calling it through a fixed-argument type is
// undefined.
static_assert(std::is_same_v<decltype(&::tiparm), decltype(TerminfoLibrary::withParameters)>);

const TerminfoLibrary* terminfoLibrary(std::string& why) {
    // The versioned name comes first because the plain one usually exists only where development
    // files are installed.
    return common::boundOnce<TerminfoLibrary>(
        {"libtinfo.so.6", "libtinfo.so"},
        [](common::SymbolBinder& bind, TerminfoLibrary& library) {
            bind(library.setUp, "setupterm");
            // set_curterm returns the terminal it replaces, which forgetTerminal() hands to
            // del_curterm.
            bind(library.setCurrent, "set_curterm");
            bind(library.remove, "del_curterm");
            bind(library.stringOf, "tigetstr");
            bind(library.numberOf, "tigetnum");
            bind(library.flagOf, "tigetflag");
            bind(library.withParameters, "tiparm");
        },
        why);
}

}  // namespace host
