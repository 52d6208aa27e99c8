// window_scale.cpp: drawing the window's picture and strip.
#include "platform/host/display/window_scale.h"

#include <algorithm>

#include "platform/host/font.h"
#include "platform/host/palette.h"

namespace host {

std::uint32_t argbOf(int ega) {
    const Rgb c = EGA_PALETTE[static_cast<std::size_t>(ega & 15)];
    return 0xFF000000u | std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b;
}

void PageScaler::draw(const std::uint8_t* page, int pageWidth, int pageHeight, const PixelTarget& target,
                      const Rect& picture) {
    if (picture.w <= 0 || picture.h <= 0) return;
    if (forPageWidth_ != pageWidth || forPictureWidth_ != picture.w) {
        forPageWidth_ = pageWidth;
        forPictureWidth_ = picture.w;
        sourceX_.resize(static_cast<std::size_t>(picture.w));
        for (int x = 0; x < picture.w; ++x)
            sourceX_[static_cast<std::size_t>(x)] = (2 * x + 1) * pageWidth / (2 * picture.w);
    }
    std::uint32_t palette[16];
    for (int i = 0; i < 16; ++i) palette[i] = argbOf(i);
    const auto rowAt = [&](int y) {
        return target.pixels + static_cast<std::ptrdiff_t>(picture.y + y) * target.pitch + picture.x;
    };
    int lastSourceY = -1;
    const std::uint32_t* lastRow = nullptr;
    for (int y = 0; y < picture.h; ++y) {
        const int sy = (2 * y + 1) * pageHeight / (2 * picture.h);
        std::uint32_t* out = rowAt(y);
        if (sy == lastSourceY) {
            std::copy_n(lastRow, picture.w, out);
            continue;
        }
        lastSourceY = sy;
        lastRow = out;
        const std::uint8_t* in = page + static_cast<std::ptrdiff_t>(sy) * pageWidth;
        const int* sx = sourceX_.data();
        for (int x = 0; x < picture.w; ++x) out[x] = palette[in[sx[x]] & 15];
    }
}

void drawStrip(std::uint8_t flags, std::vector<std::uint32_t>& pixels) {
    pixels.assign(static_cast<std::size_t>(STRIP_PIXELS_WIDTH) * STRIP_HEIGHT, argbOf(0));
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
            const Glyph8& glyph = FONT_8X8[static_cast<unsigned char>(*c)];
            for (int gy = 0; gy < 8; ++gy)
                for (int gx = 0; gx < 8; ++gx)
                    if (glyph[static_cast<std::size_t>(gy)] & (0x80 >> gx)) put(x + gx, LAMP_TOP + gy, argbOf(LABEL_COLOUR));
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
