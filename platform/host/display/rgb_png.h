// rgb_png.h: a picture of 0xRRGGBB pixels written as a PNG (the window's screenshots).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

bool writeRgbPng(const std::string& path, int width, int height, const std::vector<std::uint32_t>& pixels);

}  // namespace host
