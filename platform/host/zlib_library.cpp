// SPDX-License-Identifier: GPL-3.0-or-later
// zlib_library.cpp: zlib's functions for a PNG, bound once.
#include "platform/host/zlib_library.h"

#include "common/dynamic_library.h"

namespace host {

const ZlibLibrary* zlibLibrary(std::string& why) {
    static ZlibLibrary library;
    static std::string failure;
    static const bool loaded = [] {
        void* handle = common::openLibrary({"libz.so.1", "libz.so"}, failure);
        if (handle == nullptr) return false;
        common::SymbolBinder bind{handle};
        bind(library.deflateInitVersioned, "deflateInit_");  // what deflateInit() expands to
        bind(library.deflate, "deflate");
        bind(library.deflateEnd, "deflateEnd");
        bind(library.crc32, "crc32");
        if (bind.missing != nullptr) failure = std::string("libz.so.1 has no ") + bind.missing;
        return bind.missing == nullptr;
    }();
    if (!loaded) {
        why = failure;
        return nullptr;
    }
    return &library;
}

}  // namespace host
