// kitty_test.cpp: the terminal's picture mode: escapes that carry exactly the shown page.
#include <gtest/gtest.h>
#include <png.h>

#include <string>
#include <vector>

#include "tests/support/program.h"
#include "platform/host/adapter.h"
#include "platform/host/display/kitty_graphics.h"

namespace {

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
            out.push_back(static_cast<std::uint8_t>(bits >> count));
        }
    }
    return out;
}

TEST(KittyGraphics, TheEscapesCarryTheShownPageExactly) {
    host::Adapter adapter;
    adapter.requestMode(console::Mode::Title);
    adapter.selectPages(2, 0);
    adapter.setTextColour(1);
    adapter.moveCursor(5, 10);
    adapter.print("TALVEK SOFTWARE PRESENTS");
    for (int i = 0; i < 300; ++i)
        adapter.plotPixel(static_cast<float>(i % 320), static_cast<float>((i * 7) % 200), 15);
    adapter.copyPage(2, 0);

    const std::string frame = host::kittyFrame(adapter);
    // Cursor saved, moved home, and put back around the picture.
    ASSERT_TRUE(frame.starts_with("\0337\033[H"));
    ASSERT_TRUE(frame.ends_with("\0338"));
    std::string payload;
    int escapes = 0;
    for (std::size_t at = frame.find("\033_G"); at != std::string::npos; at = frame.find("\033_G", at + 1)) {
        const std::size_t semicolon = frame.find(';', at), end = frame.find("\033\\", at);
        ASSERT_NE(end, std::string::npos);
        const std::string keys = frame.substr(at + 3, semicolon - at - 3);
        const std::string chunk = frame.substr(semicolon + 1, end - semicolon - 1);
        EXPECT_LE(chunk.size(), 4096u);
        if (escapes == 0) {
            EXPECT_NE(keys.find("a=T,f=100,i=1,p=1"), std::string::npos) << keys;
            EXPECT_NE(keys.find("c=80,r=25"), std::string::npos) << keys;
        }
        const bool last = frame.find("\033_G", end) == std::string::npos;
        EXPECT_TRUE(keys.ends_with(last ? "m=0" : "m=1")) << keys;
        payload += chunk;
        ++escapes;
    }
    EXPECT_GT(escapes, 0);

    const support::Image image = support::readPngData(fromBase64(payload));
    ASSERT_EQ(image.width, 320);
    ASSERT_EQ(image.height, 200);
    // Each pixel's colour is the page's, through the EGA palette.
    long wrong = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const int ega = adapter.pixel(0, x, y);
            wrong += image.at(x, y) != (ega == 1 || ega == 15 ? ega : 0);
        }
    EXPECT_EQ(wrong, 0);
}

}  // namespace
