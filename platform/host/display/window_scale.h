// SPDX-License-Identifier: GPL-3.0-or-later
// window_scale.h: the window's picture: the shown page at 4:3, nearest neighbour, in the
// EGA palette, with the lock-light strip under it. Drawn into plain 0xXXRRGGBB memory.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/host/display/window_layout.h"

namespace host {

// 32-bit pixels, `pitch` pixels from one row to the next.
struct PixelTarget {
    std::uint32_t* pixels;
    int width, height, pitch;
};

// The 0xFFRRGGBB colour of an EGA colour.
std::uint32_t argbOf(int ega);

// Target rows [first, last) that were drawn.
struct RowSpan {
    int first, last;
};

// Scales a page of EGA colour indexes into `picture` of the target: each target pixel takes
// the page pixel under its centre. Each source row is drawn once and copied to the rows
// that repeat it, and only rows that differ from `previous` (the page as drawn last, of
// the same size) are drawn at all; with no `previous`, all are.
class PageScaler {
public:
    // The target rows drawn, nearby spans joined.
    const std::vector<RowSpan>& draw(const std::uint8_t* page, const std::uint8_t* previous, int pageWidth,
                                     int pageHeight, const PixelTarget& target, const Rect& picture);

private:
    // Runs of target pixels that take the same source pixel, left to right.
    struct Run {
        int sourceX, length;
    };
    std::vector<Run> runs_;
    int forPageWidth_ = -1, forPictureWidth_ = -1;
    std::vector<RowSpan> drawn_;
};

// The strip's picture for the lock bits of a flags byte: STRIP_PIXELS_WIDTH x STRIP_HEIGHT.
inline constexpr int STRIP_PIXELS_WIDTH = 256;
void drawStrip(std::uint8_t flags, std::vector<std::uint32_t>& pixels);

// Fills a rectangle of the target.
void fillRect(const PixelTarget& target, const Rect& rect, std::uint32_t colour);

}  // namespace host
