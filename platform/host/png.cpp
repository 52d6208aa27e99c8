// SPDX-License-Identifier: GPL-3.0-or-later
// png.cpp: a minimal PNG writer (one IDAT, filter 0) on zlib, which the first shot loads.
#include "platform/host/png.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/zlib_library.h"
#include "platform/pc/palette.h"

namespace host {

namespace {

void putBig32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// Ends the chunk whose length and type start at `start`: its length, then its CRC.
void endChunk(const ZlibLibrary& zlib, std::vector<std::uint8_t>& out, std::size_t start) {
    const auto length = static_cast<std::uint32_t>(out.size() - start - 8);
    for (int i = 0; i < 4; ++i)
        out[start + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
    const uLong crc = zlib.crc32(0, &out[start + 4], static_cast<uInt>(out.size() - start - 4));
    putBig32(out, static_cast<std::uint32_t>(crc));
}

std::size_t startChunk(std::vector<std::uint8_t>& out, const char* type) {
    const std::size_t start = out.size();
    putBig32(out, 0);
    out.insert(out.end(), type, type + 4);
    return start;
}

void putChunk(const ZlibLibrary& zlib, std::vector<std::uint8_t>& out, const char* type,
              const std::vector<std::uint8_t>& data) {
    const std::size_t start = startChunk(out, type);
    out.insert(out.end(), data.begin(), data.end());
    endChunk(zlib, out, start);
}

constexpr std::uint8_t INDEXED = 3;
constexpr std::uint8_t TRUECOLOUR = 2;

// The picture's rows, deflated one at a time (filter byte 0, then the row's bytes from
// `fillRow`) straight into an IDAT chunk of `file`: no copy of the whole picture is made,
// and the bytes come out as they would from the picture deflated in one piece.
template <typename FillRow>
bool putImageData(const ZlibLibrary& zlib, std::vector<std::uint8_t>& file, int height, std::size_t rowBytes,
                  FillRow fillRow) {
    z_stream stream{};
    if (zlib.deflateInitVersioned(&stream, 6, ZLIB_VERSION, static_cast<int>(sizeof(z_stream))) != Z_OK) return false;
    const std::size_t start = startChunk(file, "IDAT");
    std::vector<std::uint8_t> row(rowBytes + 1, 0);
    std::array<Bytef, 4096> packed;
    bool fine = true;
    auto pack = [&](int flush) {
        int status = Z_OK;
        do {
            stream.next_out = packed.data();
            stream.avail_out = static_cast<uInt>(packed.size());
            status = zlib.deflate(&stream, flush);
            if (status == Z_STREAM_ERROR) return false;
            file.insert(file.end(), packed.data(), stream.next_out);
        } while (stream.avail_out == 0);
        // Room left over: all the input is taken, and at the end all is written.
        return flush != Z_FINISH || status == Z_STREAM_END;
    };
    for (int y = 0; y < height && fine; ++y) {
        fillRow(y, row.data() + 1);
        stream.next_in = row.data();
        stream.avail_in = static_cast<uInt>(row.size());
        fine = pack(Z_NO_FLUSH);
    }
    fine = fine && pack(Z_FINISH);
    zlib.deflateEnd(&stream);
    if (fine) endChunk(zlib, file, start);
    return fine;
}

// A PNG of `height` rows of `rowBytes` bytes each; a palette goes with INDEXED.
template <typename FillRow>
std::vector<std::uint8_t> encodePng(int width, int height, std::uint8_t colourType, std::size_t rowBytes,
                                    FillRow fillRow, const std::vector<std::uint8_t>& palette) {
    std::string why;
    const ZlibLibrary* zlib = zlibLibrary(why);
    if (zlib == nullptr) return {};
    std::vector<std::uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    putBig32(header, static_cast<std::uint32_t>(width));
    putBig32(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {8, colourType, 0, 0, 0});
    putChunk(*zlib, file, "IHDR", header);
    if (!palette.empty()) putChunk(*zlib, file, "PLTE", palette);
    if (!putImageData(*zlib, file, height, rowBytes, fillRow)) return {};
    putChunk(*zlib, file, "IEND", {});
    return file;
}

bool writeFile(const std::string& path, const std::vector<std::uint8_t>& file) {
    return !file.empty() &&
           writeWholeFile(path, std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));
}

}  // namespace

bool writePagePng(const std::string& path, const Adapter& adapter, int page) {
    return writeFile(path, pagePng(adapter, page));
}

std::vector<std::uint8_t> pagePng(const Adapter& adapter, int page) {
    const int width = adapter.geometry().width;
    const int height = adapter.geometry().height;
    const std::uint8_t* pixels = adapter.pixels(page);
    std::vector<std::uint8_t> palette;
    for (const Rgb& c : EGA_PALETTE) palette.insert(palette.end(), {c.r, c.g, c.b});
    const auto rowBytes = static_cast<std::size_t>(width);
    return encodePng(
        width, height, INDEXED, rowBytes,
        [&](int y, std::uint8_t* row) { std::copy_n(pixels + static_cast<std::size_t>(y) * rowBytes, rowBytes, row); },
        palette);
}

bool writeRgbPng(const std::string& path, int width, int height, const std::vector<std::uint32_t>& pixels) {
    if (width <= 0 || height <= 0 || pixels.size() != static_cast<std::size_t>(width) * height) return false;
    const auto columns = static_cast<std::size_t>(width);
    auto fillRow = [&](int y, std::uint8_t* row) {
        const std::uint32_t* from = &pixels[static_cast<std::size_t>(y) * columns];
        for (std::size_t x = 0; x < columns; ++x) {
            row[3 * x] = static_cast<std::uint8_t>(from[x] >> 16);
            row[3 * x + 1] = static_cast<std::uint8_t>(from[x] >> 8);
            row[3 * x + 2] = static_cast<std::uint8_t>(from[x]);
        }
    };
    return writeFile(path, encodePng(width, height, TRUECOLOUR, 3 * columns, fillRow, {}));
}

bool writeWholeFile(const std::string& path, std::string_view bytes) {
    // Straight to the file: a buffer of stdio's would only be copied into once.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool written = true;
    for (std::size_t done = 0; written && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = EIO;  // no room, and no word why
        written = n > 0;
        if (written) done += static_cast<std::size_t>(n);
    }
    const int failure = errno;
    const bool closed = ::close(fd) == 0;
    if (!written) errno = failure;
    return written && closed;
}

}  // namespace host
