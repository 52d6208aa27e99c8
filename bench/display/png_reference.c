/* SPDX-License-Identifier: GPL-3.0-or-later */
/* png_reference.c: the small libpng program cadenzo's start-up is measured against: it
   writes a 320x200 PNG in 16 colours like the title card (blue blocks of text and 35 white
   stars on black, in the EGA palette), encoded as cadenzo encodes a shot, to the file named.
   It is C, as a libpng program usually is: it loads no C++ run-time. */
#include <png.h>

#include <setjmp.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

enum { WIDTH = 320, HEIGHT = 200 };

static const uint8_t PALETTE[16 * 3] = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0xAA, 0x00, 0xAA, 0x00, 0x00, 0xAA, 0xAA, 0xAA, 0x00, 0x00, 0xAA,
    0x00, 0xAA, 0xAA, 0x55, 0x00, 0xAA, 0xAA, 0xAA, 0x55, 0x55, 0x55, 0x55, 0x55, 0xFF, 0x55, 0xFF,
    0x55, 0x55, 0xFF, 0xFF, 0xFF, 0x55, 0x55, 0xFF, 0x55, 0xFF, 0xFF, 0xFF, 0x55, 0xFF, 0xFF, 0xFF};

/* Six lines of text as blocks of blue glyph-like stripes: text row, column, length. */
static const int LINES[6][3] = {{4, 9, 24}, {6, 13, 11}, {7, 13, 9}, {8, 11, 17}, {9, 9, 24}, {23, 2, 37}};

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    uint8_t* pixels = calloc((size_t)WIDTH * HEIGHT, 1);
    if (!pixels) return 1;
    for (int line = 0; line < 6; ++line) {
        const int row = LINES[line][0], column = LINES[line][1], length = LINES[line][2];
        for (int y = row * 8 + 1; y < row * 8 + 7; y += 2)
            for (int x = column * 8; x < (column + length) * 8; x += 3) pixels[(size_t)y * WIDTH + x] = 1;
    }
    uint32_t seed = 1;
    for (int star = 0; star < 35; ++star) {
        seed = seed * 1103515245u + 12345u;
        const int x = (int)(seed >> 16) % WIDTH;
        seed = seed * 1103515245u + 12345u;
        const int y = (int)(seed >> 16) % HEIGHT;
        pixels[(size_t)y * WIDTH + x] = 15;
    }
    /* Encoded as cadenzo encodes a shot: 8 bits a pixel in a palette, no filter, deflate 6. */
    FILE* out = fopen(argv[1], "wb");
    if (!out) return 1;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(out);
        return 1;
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, WIDTH, HEIGHT, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color colours[16];
    for (int i = 0; i < 16; ++i) {
        colours[i].red = PALETTE[3 * i];
        colours[i].green = PALETTE[3 * i + 1];
        colours[i].blue = PALETTE[3 * i + 2];
    }
    png_set_PLTE(png, info, colours, 16);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 6);
    png_write_info(png, info);
    for (int y = 0; y < HEIGHT; ++y) png_write_row(png, &pixels[(size_t)y * WIDTH]);
    png_write_end(png, NULL);
    png_destroy_write_struct(&png, &info);
    free(pixels);
    return fclose(out) == 0 ? 0 : 1;
}
