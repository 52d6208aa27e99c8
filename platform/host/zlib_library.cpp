// SPDX-License-Identifier: GPL-3.0-or-later
// zlib_library.cpp: zlib's three functions for a PNG, bound once.
#include "platform/host/zlib_library.h"

#include "common/dynamic_library.h"

namespace host {

const ZlibLibrary* zlibLibrary(std::string& why) {
    static ZlibLibrary library;
    static std::string failure;
    static const bool loaded = [] {
        void* handle = common::openLibrary({"libz.so.1", "libz.so"}, failure);
        if (handle == nullptr) return false;
        const bool all = common::bindSymbol(handle, "compressBound", library.compressBound) &&
                         common::bindSymbol(handle, "compress2", library.compress2) &&
                         common::bindSymbol(handle, "crc32", library.crc32);
        if (!all) failure = "libz.so.1 lacks compress2, compressBound or crc32";
        return all;
    }();
    if (!loaded) {
        why = failure;
        return nullptr;
    }
    return &library;
}

}  // namespace host
