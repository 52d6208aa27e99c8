// SPDX-License-Identifier: GPL-3.0-or-later
// png.cpp: a minimal PNG writer (one IDAT, filter 0) on zlib, which the first shot loads.
#include "platform/host/png.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/host/zlib_library.h"
#include "platform/pc/palette.h"

namespace host {

namespace {

void putBig32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void putChunk(const ZlibLibrary& zlib, std::vector<std::uint8_t>& out, const char* type,
              const std::vector<std::uint8_t>& data) {
    putBig32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = zlib.crc32(0, &out[start], static_cast<uInt>(out.size() - start));
    putBig32(out, static_cast<std::uint32_t>(crc));
}

constexpr std::uint8_t INDEXED = 3;
constexpr std::uint8_t TRUECOLOUR = 2;

// `rows` holds each row's filter byte (0) and its pixels; a palette goes with INDEXED.
std::vector<std::uint8_t> encodePng(int width, int height, std::uint8_t colourType,
                                    const std::vector<std::uint8_t>& rows, const std::vector<std::uint8_t>& palette) {
    std::string why;
    const ZlibLibrary* zlib = zlibLibrary(why);
    if (zlib == nullptr) return {};
    uLongf packedSize = zlib->compressBound(static_cast<uLong>(rows.size()));
    std::vector<std::uint8_t> packed(packedSize);
    if (zlib->compress2(packed.data(), &packedSize, rows.data(), static_cast<uLong>(rows.size()), 6) != Z_OK) return {};
    packed.resize(packedSize);

    std::vector<std::uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    putBig32(header, static_cast<std::uint32_t>(width));
    putBig32(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {8, colourType, 0, 0, 0});
    putChunk(*zlib, file, "IHDR", header);
    if (!palette.empty()) putChunk(*zlib, file, "PLTE", palette);
    putChunk(*zlib, file, "IDAT", packed);
    putChunk(*zlib, file, "IEND", {});
    return file;
}

bool writeFile(const std::string& path, const std::vector<std::uint8_t>& file) {
    if (file.empty()) return false;
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    return std::fclose(out) == 0 && written;
}

}  // namespace

bool writePagePng(const std::string& path, const Adapter& adapter, int page) {
    return writeFile(path, pagePng(adapter, page));
}

std::vector<std::uint8_t> pagePng(const Adapter& adapter, int page) {
    const int width = adapter.geometry().width;
    const int height = adapter.geometry().height;
    std::vector<std::uint8_t> rows;
    rows.reserve(static_cast<std::size_t>(width + 1) * height);
    const std::uint8_t* pixels = adapter.pixels(page);
    for (int y = 0; y < height; ++y) {
        rows.push_back(0);
        rows.insert(rows.end(), pixels + y * width, pixels + (y + 1) * width);
    }
    std::vector<std::uint8_t> palette;
    for (const Rgb& c : EGA_PALETTE) palette.insert(palette.end(), {c.r, c.g, c.b});
    return encodePng(width, height, INDEXED, rows, palette);
}

bool writeRgbPng(const std::string& path, int width, int height, const std::vector<std::uint32_t>& pixels) {
    if (width <= 0 || height <= 0 || pixels.size() != static_cast<std::size_t>(width) * height) return false;
    std::vector<std::uint8_t> rows;
    rows.reserve(static_cast<std::size_t>(width * 3 + 1) * height);
    for (int y = 0; y < height; ++y) {
        rows.push_back(0);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = pixels[static_cast<std::size_t>(y) * width + x];
            rows.insert(rows.end(), {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
                                     static_cast<std::uint8_t>(p)});
        }
    }
    return writeFile(path, encodePng(width, height, TRUECOLOUR, rows, {}));
}

}  // namespace host
