// SPDX-License-Identifier: GPL-3.0-or-later
// zlib_library.h: the part of zlib a shot's PNG needs, opened with dlopen at the first shot,
// so that a run that writes no picture never loads it.
#pragma once

#include <zlib.h>

#include <string>

namespace host {

struct ZlibLibrary {
    int (*deflateInitVersioned)(z_streamp stream, int level, const char* version, int streamSize) = nullptr;
    int (*deflate)(z_streamp stream, int flush) = nullptr;
    int (*deflateEnd)(z_streamp stream) = nullptr;
    uLong (*crc32)(uLong crc, const Bytef* buffer, uInt length) = nullptr;
};

// zlib, opened on the first call; nullptr with the reason in `why` when it cannot be.
const ZlibLibrary* zlibLibrary(std::string& why);

}  // namespace host
