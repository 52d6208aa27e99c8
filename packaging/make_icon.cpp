// SPDX-License-Identifier: GPL-3.0-or-later
// make_icon: the desktop icon, drawn for each size: a compact disc on the title card's EGA
// blue, with the card's white stars where there is room for them. Each shape is placed on
// whole pixels of that size and its edges smoothed by 8x8 samples a pixel, so that every size
// is sharp rather than a larger one shrunk.
// Usage: make_icon SIZE OUT.png
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool writePng(const char* path, int size, const std::vector<png_byte>& bytes) {
    File file(std::fopen(path, "wb"));
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(size), static_cast<png_uint_32>(size), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < size; ++y) png_write_row(png, bytes.data() + static_cast<std::size_t>(y) * size * 4);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file.release()) == 0;
}

struct Rgba {
    double r, g, b, a;
};

// The EGA colours of the title card.
constexpr Rgba BLUE{0, 0, 170, 1};
constexpr Rgba DARK_BLUE{0, 0, 85, 1};
constexpr Rgba LIGHT_GRAY{170, 170, 170, 1};
constexpr Rgba WHITE{255, 255, 255, 1};
constexpr Rgba LIGHT_CYAN{85, 255, 255, 1};
constexpr Rgba DARK_GRAY{85, 85, 85, 1};
constexpr Rgba CLEAR{0, 0, 0, 0};

// Where the shapes stand at one size, in pixels: all on whole (or half, for the centre) pixels.
struct Layout {
    double size, corner;            // the blue tile: the whole icon, its corners rounded
    double centre, rim, hub, hole;  // the disc's radii
    bool stars, sheen;
};

Layout layoutFor(int size) {
    Layout l{};
    l.size = size;
    l.corner = std::max(2.0, std::round(size * 0.19));
    l.centre = size / 2.0;
    l.rim = std::round(size * 0.40);
    l.hub = std::max(2.0, std::round(size * 0.16));
    l.hole = std::max(1.0, std::round(size * 0.06));
    l.stars = size >= 32;
    l.sheen = true;
    return l;
}

bool insideTile(const Layout& l, double x, double y) {
    const double cx = std::clamp(x, l.corner, l.size - l.corner), cy = std::clamp(y, l.corner, l.size - l.corner);
    return std::hypot(x - cx, y - cy) <= l.corner;
}

// The colour at one point of the icon.
Rgba colourAt(const Layout& l, double x, double y) {
    if (!insideTile(l, x, y)) return CLEAR;
    const double dx = x - l.centre, dy = y - l.centre, r = std::hypot(dx, dy);
    if (r <= l.rim && r > l.hole) {
        if (r <= l.hub) return r <= l.hole + std::max(1.0, (l.hub - l.hole) / 3) ? DARK_GRAY : WHITE;
        // The light on the disc: a wedge of cyan from the top left, another from the bottom right.
        const double angle = std::atan2(dy, dx) * 180 / 3.14159265358979323846;
        if (l.sheen && ((angle > -150 && angle < -110) || (angle > 30 && angle < 70))) return LIGHT_CYAN;
        return r > l.rim - std::max(1.0, l.size / 32) ? WHITE : LIGHT_GRAY;
    }
    if (r <= l.hole) return DARK_BLUE;
    // Stars: single white pixels (two at the largest sizes) in the tile's free corners.
    if (l.stars) {
        const double unit = std::max(1.0, std::floor(l.size / 64));
        static constexpr std::array<std::array<double, 2>, 4> STARS = {
            {{0.14, 0.20}, {0.86, 0.12}, {0.12, 0.86}, {0.88, 0.80}}};
        for (const auto& star : STARS) {
            const double sx = std::floor(star[0] * l.size), sy = std::floor(star[1] * l.size);
            if (x >= sx && x < sx + unit && y >= sy && y < sy + unit) return WHITE;
        }
    }
    return BLUE;
}

// Each pixel the average of 8x8 samples; colours weighted by their cover.
std::vector<png_byte> drawIcon(int size) {
    const Layout l = layoutFor(size);
    constexpr int SAMPLES = 8;
    std::vector<png_byte> out(static_cast<std::size_t>(size) * size * 4, 0);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            double sum[3] = {0, 0, 0}, cover = 0;
            for (int sy = 0; sy < SAMPLES; ++sy) {
                for (int sx = 0; sx < SAMPLES; ++sx) {
                    const Rgba c = colourAt(l, x + (sx + 0.5) / SAMPLES, y + (sy + 0.5) / SAMPLES);
                    sum[0] += c.r * c.a;
                    sum[1] += c.g * c.a;
                    sum[2] += c.b * c.a;
                    cover += c.a;
                }
            }
            png_byte* pixel = &out[(static_cast<std::size_t>(y) * size + x) * 4];
            for (int c = 0; c < 3; ++c)
                pixel[c] = static_cast<png_byte>(cover > 0 ? std::lround(std::clamp(sum[c] / cover, 0.0, 255.0)) : 0);
            pixel[3] = static_cast<png_byte>(std::lround(255 * cover / (SAMPLES * SAMPLES)));
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_icon SIZE OUT.png\n");
        return 2;
    }
    const int size = std::atoi(argv[1]);
    if (size < 16 || size > 1024) {
        std::fprintf(stderr, "make_icon: size %s is not 16 to 1024\n", argv[1]);
        return 2;
    }
    if (!writePng(argv[2], size, drawIcon(size))) {
        std::fprintf(stderr, "make_icon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
