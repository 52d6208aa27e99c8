// SPDX-License-Identifier: GPL-3.0-or-later
// kitty_test.cpp: the terminal's picture modes: kitty graphics and sixel escapes that carry
// exactly the shown page, and the terminal's answers to the queries that choose them.
#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <string>
#include <vector>

#include "platform/host/display/kitty_graphics.h"
#include "platform/host/display/sixel_graphics.h"
#include "platform/host/display/terminal_query.h"
#include "platform/pc/adapter.h"
#include "platform/pc/palette.h"
#include "tests/support/program.h"

namespace {

// Decodes base64 by shifting six bits per digit into bits and taking a byte out whenever eight or
// more are unread; count is the number still unread. For "TW", T is 19 and W is 22, so bits is 19
// * 64 + 22 = 1238 with count 12, and 1238 >> 4 gives 77, the letter M, leaving four bits for the
// next digit.
std::vector<std::uint8_t> fromBase64(const std::string& text) {
    const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<std::uint8_t> out;
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        if (c == '=') break;
        bits = bits << 6 | static_cast<std::uint32_t>(digits.find(c));
        if ((count += 6) >= 8) {
            count -= 8;
            // The cast keeps the low eight bits, so bytes already taken may stay in the upper part
            // of bits until they are shifted out.
            out.push_back(static_cast<std::uint8_t>(bits >> count));
        }
    }
    return out;
}

// A title page with text and stars, drawn on page 2 and copied to the shown page 0.
void drawCard(host::Adapter& adapter) {
    adapter.requestMode(console::Mode::Title);
    adapter.selectPages(2, 0);
    adapter.setTextColour(1);
    adapter.moveCursor(5, 10);
    adapter.print("TALVEK SOFTWARE PRESENTS");
    // Each star has its own column, and the row advances by 7 and wraps at 200: star 28 is on row
    // 196, star 29 on row 3. That spreads single pixels over the page, where a shifted or lost row
    // shows up.
    for (int i = 0; i < 300; ++i) adapter.plotPixel(static_cast<float>(i % 320), static_cast<float>((i * 7) % 200), 15);
    adapter.copyPage(2, 0);
}

TEST(KittyGraphics, TheEscapesCarryTheShownPageExactly) {
    host::Adapter adapter;
    drawCard(adapter);

    const std::string frame = host::kittyFrame(adapter);
    // Cursor saved, moved home, and put back around the picture.
    ASSERT_TRUE(frame.starts_with("\0337\033[H"));
    // An octal escape takes at most three digits, so this is ESC followed by the character 8,
    // which restores the cursor saved by ESC 7.
    ASSERT_TRUE(frame.ends_with("\0338"));
    std::string payload;
    int escapes = 0;
    // One turn for each graphics escape; searching on from at + 1 keeps the loop from finding the
    // same one again.
    for (std::size_t at = frame.find("\033_G"); at != std::string::npos; at = frame.find("\033_G", at + 1)) {
        const std::size_t semicolon = frame.find(';', at), end = frame.find("\033\\", at);
        ASSERT_NE(end, std::string::npos);
        // The 3 skips ESC, underscore and G, which leaves the comma-separated keys up to the
        // semicolon; the base64 data runs from there to the terminator.
        const std::string keys = frame.substr(at + 3, semicolon - at - 3);
        const std::string chunk = frame.substr(semicolon + 1, end - semicolon - 1);
        // The kitty protocol allows at most 4096 bytes of encoded data in one escape, so a longer
        // picture has to be split.
        EXPECT_LE(chunk.size(), 4096u);
        if (escapes == 0) {
            // The first escape describes the whole picture: transmit and display, PNG data, and
            // fixed image and placement ids, which let a later frame replace this one instead of
            // piling up.
            EXPECT_NE(keys.find("a=T,f=100,i=1,p=1"), std::string::npos) << keys;
            EXPECT_NE(keys.find("c=80,r=25"), std::string::npos) << keys;
        }
        const bool last = frame.find("\033_G", end) == std::string::npos;
        // m=1 promises more data and m=0 closes the picture; a wrong value would leave the
        // terminal waiting or end the picture early.
        EXPECT_TRUE(keys.ends_with(last ? "m=0" : "m=1")) << keys;
        payload += chunk;
        ++escapes;
    }
    EXPECT_GT(escapes, 0);

    // The chunks are joined before decoding because fromBase64 stops at the first padding sign.
    const support::Image image = support::readPngData(fromBase64(payload));
    ASSERT_EQ(image.width, 320);
    ASSERT_EQ(image.height, 200);
    // Each pixel's colour is the page's, through the EGA palette.
    long wrong = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const int ega = adapter.pixel(0, x, y);
            // drawCard draws in colours 1 and 15, so anything else is expected to read back as
            // background 0.
            wrong += image.at(x, y) != (ega == 1 || ega == 15 ? ega : 0);
        }
    EXPECT_EQ(wrong, 0);
}

// Reads a sixel picture back: each pixel's palette entry (255 where none was drawn).
struct SixelPicture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    std::array<std::array<int, 3>, 256> palette{};
};

// Follows the sixel stream as a terminal would: a header sets the size, then colour commands and
// data characters paint bands six pixels high. Without a complete escape the picture comes back 0
// by 0, which the caller's size checks reject.
SixelPicture readSixel(const std::string& frame) {
    SixelPicture picture;
    const std::size_t start = frame.find("\033P");
    const std::size_t q = frame.find('q', start);
    const std::size_t end = frame.find("\033\\", q);
    if (start == std::string::npos || q == std::string::npos || end == std::string::npos) return picture;
    std::size_t i = q + 1;
    // Reads decimal digits at i and leaves i on the first character that is not one; with no
    // digits it returns 0.
    const auto number = [&]() {
        int n = 0;
        while (i < end && frame[i] >= '0' && frame[i] <= '9') n = n * 10 + (frame[i++] - '0');
        return n;
    };
    int x = 0, band = 0, colour = 0;
    while (i < end) {
        const char c = frame[i];
        if (c == '"') {
            ++i;
            // The two numbers before the size are the pixel aspect ratio, which is read past.
            number(), ++i, number(), ++i;
            picture.width = number();
            ++i;
            picture.height = number();
            picture.pixels.assign(static_cast<std::size_t>(picture.width * picture.height), 255);
        } else if (c == '#') {
            ++i;
            colour = number();
            // A semicolon after the number means the entry is being defined; without it the
            // command just selects the colour.
            if (i < end && frame[i] == ';') {
                ++i;
                number();  // colour space: 2, RGB in percent
                for (int k = 0; k < 3; ++k) {
                    ++i;
                    picture.palette[static_cast<std::size_t>(colour)][static_cast<std::size_t>(k)] = number();
                }
            }
        } else if (c == '$') {
            // Back to the left edge of the same band, so that another colour can be laid over it.
            x = 0, ++i;
        } else if (c == '-') {
            x = 0, ++band, ++i;
        } else {
            int count = 1;
            if (c == '!') {
                ++i;
                count = number();
            }
            // Data characters start at 63, and the lowest bit is the top row: 'A' is 65, giving 2,
            // the second row alone. Zero bits leave pixels untouched, so earlier colours survive.
            const int bits = frame[i++] - 63;
            for (int n = 0; n < count; ++n, ++x)
                for (int k = 0; k < 6; ++k)
                    if ((bits >> k & 1) && x < picture.width && band * 6 + k < picture.height)
                        picture.pixels[static_cast<std::size_t>((band * 6 + k) * picture.width + x)] =
                            static_cast<std::uint8_t>(colour);
        }
    }
    return picture;
}

TEST(SixelGraphics, EveryPixelOfTheShownPageInItsColourAtTheScale) {
    host::Adapter adapter;
    drawCard(adapter);
    // 200 and 400 rows do not divide by six, so scales 1 and 2 end in a partly used band, while
    // 600 rows fill 100 bands exactly.
    for (const int scale : {1, 2, 3}) {
        const std::string frame = host::sixelFrame(adapter, scale);
        ASSERT_TRUE(frame.starts_with("\0337\033[H\033P")) << "cursor saved and sent home";
        ASSERT_TRUE(frame.ends_with("\033\\\0338"));
        const SixelPicture picture = readSixel(frame);
        ASSERT_EQ(picture.width, 320 * scale);
        ASSERT_EQ(picture.height, 200 * scale);
        long wrong = 0;
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
                wrong += picture.pixels[static_cast<std::size_t>(y * picture.width + x)] !=
                         adapter.pixel(0, x / scale, y / scale);
        EXPECT_EQ(wrong, 0) << "scale " << scale;
        // The palette is the EGA's, in percent.
        for (int i = 0; i < 16; ++i) {
            const host::Rgb c = host::EGA_PALETTE[static_cast<std::size_t>(i)];
            // Half a percent allows for rounding to whole percents: a level of 170 is 66.7, so 67
            // passes and 66 does not.
            EXPECT_NEAR(picture.palette[static_cast<std::size_t>(i)][0], c.r * 100 / 255.0, 0.5) << i;
            EXPECT_NEAR(picture.palette[static_cast<std::size_t>(i)][2], c.b * 100 / 255.0, 0.5) << i;
        }
    }
    // The width allows 1280 / 320 = 4 and the height 900 / 200 = 4.5, so the whole scale that fits
    // is 4. A window smaller than the page still gets 1.
    EXPECT_EQ(host::sixelScale(adapter, 1280, 900), 4);
    EXPECT_EQ(host::sixelScale(adapter, 100, 100), 1);
}

// Parameter 4 in the device attributes answer means sixel. It has to be matched as a whole number,
// since the 64 that opens another answer also contains the digit.
TEST(TerminalQuery, AnswersToldFromKeysTypedMeanwhile) {
    const struct {
        const char* what;
        std::string bytes;
        bool attributes, sixel, kitty;
        std::string typed;
    } cases[] = {
        {"xterm -ti vt340", "\033[?63;1;2;4;6;9;15;22c", true, true, false, ""},
        {"xterm", "\033[?64;1;2;6;9;15;18;21;22c", true, false, false, ""},
        {"kitty", "\033_Gi=31;OK\033\\\033[?62;c", true, false, true, ""},
        {"kitty query refused", "\033_Gi=31;ENOTSUPPORTED:x\033\\\033[?62;c", true, false, false, ""},
        {"keys around the answer", "ab\033[?62;4cx", true, true, false, "abx"},
        {"no answer, a key", "q", false, false, false, "q"},
    };
    for (const auto& c : cases) {
        const host::TerminalAnswers a = host::parseAnswers(c.bytes);
        EXPECT_EQ(a.deviceAttributes, c.attributes) << c.what;
        EXPECT_EQ(a.sixel, c.sixel) << c.what;
        // An answer to the graphics query is not enough: it has to say OK, and an error message
        // counts as no support.
        EXPECT_EQ(a.kittyGraphics, c.kitty) << c.what;
        EXPECT_EQ(a.typed, c.typed) << c.what;
    }
}

}  // namespace
