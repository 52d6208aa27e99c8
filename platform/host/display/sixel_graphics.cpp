// SPDX-License-Identifier: GPL-3.0-or-later
// sixel_graphics.cpp: pixels as bands of six rows, each colour of a band run-length coded.
#include "platform/host/display/sixel_graphics.h"

#include <algorithm>
#include <array>

#include "platform/pc/palette.h"

namespace host {

namespace {

void appendNumber(std::string& out, int n) { out += std::to_string(n); }

void appendRun(std::string& out, char sixel, int count) {
    if (count <= 0) return;
    if (count >= 4) {
        out += '!';
        appendNumber(out, count);
        out += sixel;
    } else {
        out.append(static_cast<std::size_t>(count), sixel);
    }
}

}  // namespace

int sixelScale(const Adapter& adapter, int width, int height) {
    const ModeGeometry& g = adapter.geometry();
    return std::max(1, std::min(width / g.width, height / g.height));
}

std::string sixelFrame(const Adapter& adapter, int scale) {
    const ModeGeometry& g = adapter.geometry();
    const std::uint8_t* pixels = adapter.pixels(adapter.shownPage());
    const int width = g.width * scale, height = g.height * scale;
    // Cursor saved and sent home; P2=1: only the drawn pixels change; 1:1 pixels.
    std::string out = "\0337\033[H\033P0;1;0q\"1;1;";
    appendNumber(out, width);
    out += ';';
    appendNumber(out, height);
    // The EGA palette; sixel colours are percentages.
    for (int i = 0; i < 16; ++i) {
        const Rgb c = EGA_PALETTE[static_cast<std::size_t>(i)];
        out += '#';
        appendNumber(out, i);
        out += ";2;";
        appendNumber(out, (c.r * 100 + 127) / 255);
        out += ';';
        appendNumber(out, (c.g * 100 + 127) / 255);
        out += ';';
        appendNumber(out, (c.b * 100 + 127) / 255);
    }
    std::vector<std::array<std::uint8_t, 6>> band(static_cast<std::size_t>(g.width));
    for (int top = 0; top < height; top += 6) {
        // The source row of each of the band's six rows (-1: below the picture).
        std::array<int, 6> source{};
        for (int k = 0; k < 6; ++k) source[static_cast<std::size_t>(k)] = top + k < height ? (top + k) / scale : -1;
        std::uint16_t present = 0;
        for (int x = 0; x < g.width; ++x)
            for (int k = 0; k < 6; ++k) {
                const int y = source[static_cast<std::size_t>(k)];
                const std::uint8_t p = y < 0 ? 0xFF : pixels[y * g.width + x];
                band[static_cast<std::size_t>(x)][static_cast<std::size_t>(k)] = p;
                if (p < 16) present |= static_cast<std::uint16_t>(1u << p);
            }
        bool firstColour = true;
        for (int colour = 0; colour < 16; ++colour) {
            if (!(present & (1u << colour))) continue;
            if (!firstColour) out += '$';
            firstColour = false;
            out += '#';
            appendNumber(out, colour);
            char run = 0;
            int count = 0;
            for (int x = 0; x < g.width; ++x) {
                int bits = 0;
                for (int k = 0; k < 6; ++k)
                    if (band[static_cast<std::size_t>(x)][static_cast<std::size_t>(k)] == colour) bits |= 1 << k;
                const char sixel = static_cast<char>(63 + bits);
                // Each source pixel is `scale` columns wide.
                if (sixel == run) {
                    count += scale;
                    continue;
                }
                appendRun(out, run, count);
                run = sixel;
                count = scale;
            }
            if (run != '?') appendRun(out, run, count);  // a blank run at the end need not be sent
        }
        // The next band; none after the last, which would move the cursor below the picture.
        if (top + 6 < height) out += '-';
    }
    out += "\033\\\0338";
    return out;
}

}  // namespace host
