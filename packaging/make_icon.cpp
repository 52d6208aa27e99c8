// SPDX-License-Identifier: GPL-3.0-or-later
// make_icon: the desktop icon from a shot of the title card: the 4:3 screen in a square.
// Usage: make_icon CARD.png SIZE OUT.png
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Picture {
    int width = 0, height = 0;
    std::vector<double> rgb;  // three values a pixel, 0..255
    double at(int x, int y, int channel) const { return rgb[(static_cast<std::size_t>(y) * width + x) * 3 + channel]; }
};

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool readPng(const char* path, Picture& picture) {
    File file(std::fopen(path, "rb"));
    if (!file) return false;
    // Declared before setjmp: a libpng error jumps back past nothing that needs destroying.
    std::vector<png_byte> bytes;
    std::vector<png_bytep> rows;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file.get());
    png_read_info(png, info);
    // Whatever the shot's format, read it as 8-bit RGB.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
    png_read_update_info(png, info);
    picture.width = static_cast<int>(png_get_image_width(png, info));
    picture.height = static_cast<int>(png_get_image_height(png, info));
    bytes.resize(static_cast<std::size_t>(picture.width) * picture.height * 3);
    rows.resize(static_cast<std::size_t>(picture.height));
    for (int y = 0; y < picture.height; ++y)
        rows[static_cast<std::size_t>(y)] = bytes.data() + static_cast<std::size_t>(y) * picture.width * 3;
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    picture.rgb.assign(bytes.begin(), bytes.end());
    return true;
}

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

// How much of source cell [cell, cell+1) the span [from, to) covers.
double overlap(int cell, double from, double to) {
    return std::max(0.0, std::min<double>(cell + 1, to) - std::max<double>(cell, from));
}

// The whole screen as the monitor showed it, 4:3, across the square and centred in it with
// clear rows above and below; each icon pixel the average of the card's area under it.
std::vector<png_byte> squareIcon(const Picture& card, int size) {
    const int screenHeight = std::max(1, (size * 3 + 2) / 4);
    const int top = (size - screenHeight) / 2;
    const double stepX = static_cast<double>(card.width) / size;
    const double stepY = static_cast<double>(card.height) / screenHeight;
    std::vector<png_byte> out(static_cast<std::size_t>(size) * size * 4, 0);
    for (int y = 0; y < screenHeight; ++y) {
        const double from = y * stepY, to = from + stepY;
        for (int x = 0; x < size; ++x) {
            const double left = x * stepX, right = left + stepX;
            double sum[3] = {0, 0, 0}, weight = 0;
            for (int sy = static_cast<int>(from); sy < card.height && sy < to; ++sy) {
                const double wy = overlap(sy, from, to);
                for (int sx = static_cast<int>(left); sx < card.width && sx < right; ++sx) {
                    const double w = wy * overlap(sx, left, right);
                    for (int c = 0; c < 3; ++c) sum[c] += w * card.at(sx, sy, c);
                    weight += w;
                }
            }
            png_byte* pixel = &out[(static_cast<std::size_t>(top + y) * size + x) * 4];
            for (int c = 0; c < 3; ++c) {
                const double value = weight > 0 ? sum[c] / weight : 0;
                pixel[c] = static_cast<png_byte>(std::clamp(value + 0.5, 0.0, 255.0));
            }
            pixel[3] = 255;
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_icon CARD.png SIZE OUT.png\n");
        return 2;
    }
    const int size = std::atoi(argv[2]);
    if (size < 1 || size > 1024) {
        std::fprintf(stderr, "make_icon: size %s is not 1 to 1024\n", argv[2]);
        return 2;
    }
    Picture card;
    if (!readPng(argv[1], card) || card.width < 4 || card.height < 1) {
        std::fprintf(stderr, "make_icon: cannot read %s as a PNG picture\n", argv[1]);
        return 1;
    }
    if (!writePng(argv[3], size, squareIcon(card, size))) {
        std::fprintf(stderr, "make_icon: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
