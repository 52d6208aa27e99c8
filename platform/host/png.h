// SPDX-License-Identifier: GPL-3.0-or-later
// png.h: screenshots: a page of the adapter as an indexed-colour PNG with the EGA
// palette, a frame of 0xRRGGBB pixels as a truecolour PNG. A page's text is page_text.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/adapter.h"
#include "platform/pc/page_text.h"

namespace host {

// False when the file cannot be written.
bool writePagePng(const std::string& path, const Adapter& adapter, int page);
// The same PNG, in memory; empty if it cannot be made.
std::vector<std::uint8_t> pagePng(const Adapter& adapter, int page);

// A frame of 0xRRGGBB pixels, row by row (the window's picture).
bool writeRgbPng(const std::string& path, int width, int height, const std::vector<std::uint32_t>& pixels);

// `bytes` as the whole of the file at `path` (a shot, a page's text); false, with errno
// saying why, when it cannot be written.
bool writeWholeFile(const std::string& path, std::string_view bytes);

}  // namespace host
