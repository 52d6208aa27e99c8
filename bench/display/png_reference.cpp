// SPDX-License-Identifier: GPL-3.0-or-later
// png_reference.cpp: the small libpng program cadenzo's start-up is measured against: it
// writes a 32 KB PNG (256x128 grey noise, which does not compress) to the file named.
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    constexpr int WIDTH = 256, HEIGHT = 128;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(WIDTH) * HEIGHT);
    std::uint32_t seed = 1;
    for (std::uint8_t& p : pixels) {
        seed = seed * 1103515245u + 12345u;
        p = static_cast<std::uint8_t>(seed >> 24);
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = WIDTH;
    image.height = HEIGHT;
    image.format = PNG_FORMAT_GRAY;
    return png_image_write_to_file(&image, argv[1], 0, pixels.data(), WIDTH, nullptr) ? 0 : 1;
}
