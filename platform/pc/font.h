// SPDX-License-Identifier: GPL-3.0-or-later
// font.h: the adapter's character fonts, 8x8 for the title mode and 8x14 for text and menu.
// Made at build time from the console-setup VGA faces, in code page 437 order.
#pragma once

#include <array>
#include <cstdint>

namespace host {

using Glyph8 = std::array<std::uint8_t, 8>;
using Glyph14 = std::array<std::uint8_t, 14>;

extern const std::array<Glyph8, 256> FONT_8X8;
extern const std::array<Glyph14, 256> FONT_8X14;

}  // namespace host
