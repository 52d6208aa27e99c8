// SPDX-License-Identifier: GPL-3.0-or-later
// page_hash.cpp: the page read plane by plane, as the DOS build's frame log reads it.
#include "platform/pc/page_hash.h"

namespace host {

std::uint32_t planeHash(const Adapter& adapter, int page) {
    std::uint32_t hash = 2166136261u;
    const std::uint8_t* pixels = adapter.pixels(page);
    const int width = adapter.geometry().width, height = adapter.geometry().height;
    for (int plane = 0; plane < 4; ++plane) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; x += 32) {
                std::uint32_t word = 0;
                for (int b = 0; b < 4; ++b) {
                    std::uint32_t byte = 0;
                    for (int bit = 0; bit < 8; ++bit)
                        if (pixels[y * width + x + b * 8 + bit] & (1 << plane)) byte |= 0x80u >> bit;
                    word |= byte << (8 * b);
                }
                hash = (hash ^ word) * 16777619u;
            }
        }
    }
    return hash;
}

}  // namespace host
