// SPDX-License-Identifier: GPL-3.0-or-later
// zlib_library.cpp: zlib's functions for a PNG, bound once.
#include "platform/host/zlib_library.h"

#include "common/dynamic_library.h"

namespace host {

const ZlibLibrary* zlibLibrary(std::string& why) {
    return common::boundOnce<ZlibLibrary>(
        {"libz.so.1", "libz.so"},
        [](common::SymbolBinder& bind, ZlibLibrary& library) {
            bind(library.deflateInitVersioned, "deflateInit_");  // what deflateInit() expands to
            bind(library.deflate, "deflate");
            bind(library.deflateEnd, "deflateEnd");
            bind(library.crc32, "crc32");
        },
        why);
}

}  // namespace host
