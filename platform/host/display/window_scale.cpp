// SPDX-License-Identifier: GPL-3.0-or-later
// window_scale.cpp: drawing the window's picture and strip.
#include "platform/host/display/window_scale.h"

#include <algorithm>
#include <cstring>

#include "platform/pc/font.h"
#include "platform/pc/palette.h"

namespace host {

// Turns EGA colour indexes into 32-bit pixels through separate drawing routines. draw and
// drawStrip convert indexes with argbOf, which keeps only the low four bits, while fillRect takes
// a finished colour. PageScaler keeps its column runs and its list of drawn rows between calls, so
// a returned list holds only until the next draw on the same object.
std::uint32_t argbOf(int ega) {
    const Rgb c = EGA_PALETTE[static_cast<std::size_t>(ega & 15)];
    return 0xFF000000u | std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b;
}

// The picture must lie wholly inside the target, since nothing is clipped here.
const std::vector<RowSpan>& PageScaler::draw(const std::uint8_t* page, const std::uint8_t* previous, int pageWidth,
                                             int pageHeight, const PixelTarget& target, const Rect& picture) {
    drawn_.clear();
    if (picture.w <= 0 || picture.h <= 0) return drawn_;
    // The runs depend on the two widths alone, so a change of height or position keeps them.
    if (forPageWidth_ != pageWidth || forPictureWidth_ != picture.w) {
        forPageWidth_ = pageWidth;
        forPictureWidth_ = picture.w;
        runs_.clear();
        for (int x = 0; x < picture.w; ++x) {
            // Sampling at the centre keeps sx below pageWidth: for 320 shown on 640, x 0 and 1
            // give 0, x 2 gives 1 and x 639 gives 319.
            const int sx = (2 * x + 1) * pageWidth / (2 * picture.w);
            if (!runs_.empty() && runs_.back().sourceX == sx) ++runs_.back().length;
            else runs_.push_back({sx, 1});
        }
    }
    std::uint32_t palette[16];
    for (int i = 0; i < 16; ++i) palette[i] = argbOf(i);
    // Spans closer than this are sent as one: fewer, slightly larger updates.
    constexpr int JOIN_GAP = 8;
    int lastSourceY = -1;
    bool lastChanged = false;
    const std::uint32_t* lastRow = nullptr;
    for (int y = 0; y < picture.h; ++y) {
        const int sy = (2 * y + 1) * pageHeight / (2 * picture.h);
        std::uint32_t* out = target.pixels + static_cast<std::ptrdiff_t>(picture.y + y) * target.pitch + picture.x;
        if (sy != lastSourceY) {
            lastSourceY = sy;
            const std::uint8_t* in = page + static_cast<std::ptrdiff_t>(sy) * pageWidth;
            lastChanged = !previous || std::memcmp(in, previous + static_cast<std::ptrdiff_t>(sy) * pageWidth,
                                                   static_cast<std::size_t>(pageWidth)) != 0;
            if (!lastChanged) continue;
            lastRow = out;
            std::uint32_t* o = out;
            for (const Run& run : runs_) {
                const std::uint32_t colour = palette[in[run.sourceX] & 15];
                for (int i = 0; i < run.length; ++i) *o++ = colour;
            }
        } else if (lastChanged) {
            // lastRow points into the target itself, so a repeated row is copied from pixels this
            // call has just drawn.
            std::copy_n(lastRow, picture.w, out);
        } else {
            continue;
        }
        const int row = picture.y + y;
        // last is exclusive: after a span ending at 10, row 18 extends it to 19, but row 19 starts
        // a new span. A joined span also covers rows left untouched, which must still hold the
        // earlier picture.
        if (!drawn_.empty() && row - drawn_.back().last <= JOIN_GAP) drawn_.back().last = row + 1;
        else drawn_.push_back({row, row + 1});
    }
    return drawn_;
}

void drawStrip(std::uint8_t flags, std::vector<std::uint32_t>& pixels) {
    pixels.assign(static_cast<std::size_t>(STRIP_PIXELS_WIDTH) * STRIP_HEIGHT, argbOf(0));
    // Pixels outside the strip are dropped, so a label that is too long is cut off at the edge.
    const auto put = [&](int x, int y, std::uint32_t colour) {
        if (x >= 0 && x < STRIP_PIXELS_WIDTH && y >= 0 && y < STRIP_HEIGHT)
            pixels[static_cast<std::size_t>(y) * STRIP_PIXELS_WIDTH + x] = colour;
    };
    for (const LockLight& light : LOCK_LIGHTS) {
        const std::uint32_t lamp = argbOf((flags & light.bit) ? LAMP_ON_COLOUR : LAMP_OFF_COLOUR);
        for (int y = LAMP_TOP; y < LAMP_TOP + LAMP_HEIGHT; ++y)
            for (int x = light.x; x < light.x + LAMP_WIDTH; ++x) put(x, y, lamp);
        int x = light.x + LAMP_WIDTH + LABEL_GAP;
        for (const char* c = light.label; *c; ++c, x += 8) {
            // In a glyph row bit 0x80 is the leftmost pixel, so 0xC0 lights the first two.
            const Glyph8& glyph = FONT_8X8[static_cast<unsigned char>(*c)];
            for (int gy = 0; gy < 8; ++gy)
                for (int gx = 0; gx < 8; ++gx)
                    if (glyph[static_cast<std::size_t>(gy)] & (0x80 >> gx))
                        put(x + gx, LAMP_TOP + gy, argbOf(LABEL_COLOUR));
        }
    }
}

void fillRect(const PixelTarget& target, const Rect& rect, std::uint32_t colour) {
    const int x0 = std::max(rect.x, 0), x1 = std::min(rect.x + rect.w, target.width);
    const int y0 = std::max(rect.y, 0), y1 = std::min(rect.y + rect.h, target.height);
    for (int y = y0; y < y1; ++y)
        std::fill(target.pixels + static_cast<std::ptrdiff_t>(y) * target.pitch + x0,
                  target.pixels + static_cast<std::ptrdiff_t>(y) * target.pitch + x1, colour);
}

}  // namespace host
