// SPDX-License-Identifier: GPL-3.0-or-later
// png_reference.cpp: the small libpng program cadenzo's start-up is measured against: it
// writes a 320x200 PNG in 16 colours like the title card (blue blocks of text and 35 white
// stars on black, in the EGA palette) to the file named.
#include <png.h>

#include <array>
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
            for (int x = column * 8; x < (column + length) * 8; x += 3) pixels[static_cast<std::size_t>(y) * WIDTH + x] = 1;
    std::uint32_t seed = 1;
    for (int star = 0; star < 35; ++star) {
        seed = seed * 1103515245u + 12345u;
        const int x = static_cast<int>(seed >> 16) % WIDTH;
        seed = seed * 1103515245u + 12345u;
        const int y = static_cast<int>(seed >> 16) % HEIGHT;
        pixels[static_cast<std::size_t>(y) * WIDTH + x] = 15;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = WIDTH;
    image.height = HEIGHT;
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = 16;
    return png_image_write_to_file(&image, argv[1], 0, pixels.data(), WIDTH, PALETTE.data()) ? 0 : 1;
}
