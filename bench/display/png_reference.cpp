// SPDX-License-Identifier: GPL-3.0-or-later
// png_reference.cpp: the small libpng program cadenzo's start-up is measured against: it
// writes a 320x200 PNG in 16 colours like the title card (blue blocks of text and 35 white
// stars on black, in the EGA palette), encoded as cadenzo encodes a shot, to the file named.
#include <png.h>

#include <array>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    constexpr int WIDTH = 320, HEIGHT = 200;
    constexpr std::array<std::uint8_t, 16 * 3> PALETTE = {
        0x00, 0x00, 0x00, 0x00, 0x00, 0xAA, 0x00, 0xAA, 0x00, 0x00, 0xAA, 0xAA, 0xAA, 0x00, 0x00, 0xAA,
        0x00, 0xAA, 0xAA, 0x55, 0x00, 0xAA, 0xAA, 0xAA, 0x55, 0x55, 0x55, 0x55, 0x55, 0xFF, 0x55, 0xFF,
        0x55, 0x55, 0xFF, 0xFF, 0xFF, 0x55, 0x55, 0xFF, 0x55, 0xFF, 0xFF, 0xFF, 0x55, 0xFF, 0xFF, 0xFF};
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(WIDTH) * HEIGHT, 0);
    // Six lines of text as blocks of blue glyph-like stripes, then the stars.
    constexpr std::array<std::array<int, 3>, 6> LINES = {
        {{4, 9, 24}, {6, 13, 11}, {7, 13, 9}, {8, 11, 17}, {9, 9, 24}, {23, 2, 37}}};
    for (const auto& [row, column, length] : LINES)
        for (int y = row * 8 + 1; y < row * 8 + 7; y += 2)
            for (int x = column * 8; x < (column + length) * 8; x += 3)
                pixels[static_cast<std::size_t>(y) * WIDTH + x] = 1;
    std::uint32_t seed = 1;
    for (int star = 0; star < 35; ++star) {
        seed = seed * 1103515245u + 12345u;
        const int x = static_cast<int>(seed >> 16) % WIDTH;
        seed = seed * 1103515245u + 12345u;
        const int y = static_cast<int>(seed >> 16) % HEIGHT;
        pixels[static_cast<std::size_t>(y) * WIDTH + x] = 15;
    }
    // Encoded as cadenzo encodes a shot: 8 bits a pixel in a palette, no filter, deflate 6.
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) return 1;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(out);
        return 1;
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, WIDTH, HEIGHT, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::array<png_color, 16> colours{};
    for (std::size_t i = 0; i < colours.size(); ++i)
        colours[i] = {PALETTE[3 * i], PALETTE[3 * i + 1], PALETTE[3 * i + 2]};
    png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 6);
    png_write_info(png, info);
    for (int y = 0; y < HEIGHT; ++y) png_write_row(png, &pixels[static_cast<std::size_t>(y) * WIDTH]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(out) == 0 ? 0 : 1;
}
