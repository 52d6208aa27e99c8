// SPDX-License-Identifier: GPL-3.0-or-later
// kitty_graphics.cpp: the page as a PNG in base64 chunks of the kitty graphics protocol.
#include "platform/host/display/kitty_graphics.h"

#include <algorithm>

#include "platform/host/png.h"

namespace host {

namespace {

std::string base64(const std::vector<std::uint8_t>& bytes) {
    static constexpr char DIGITS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::uint32_t n = std::uint32_t{bytes[i]} << 16 | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0) |
                                (i + 2 < bytes.size() ? bytes[i + 2] : 0);
        out += DIGITS[n >> 18 & 63];
        out += DIGITS[n >> 12 & 63];
        out += i + 1 < bytes.size() ? DIGITS[n >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? DIGITS[n & 63] : '=';
    }
    return out;
}

// The protocol carries at most 4096 bytes of payload in one escape.
constexpr std::size_t CHUNK = 4096;

}  // namespace

std::string kittyFrame(const Adapter& adapter) {
    const std::string payload = base64(pagePng(adapter, adapter.shownPage()));
    // Image 1, placement 1: each frame replaces the last. q=2: no replies; C=1: the cursor stays.
    std::string out = "\0337\033[H";
    for (std::size_t at = 0; at < payload.size() || at == 0; at += CHUNK) {
        const bool more = at + CHUNK < payload.size();
        out += "\033_G";
        if (at == 0) out += "a=T,f=100,i=1,p=1,q=2,C=1,c=80,r=25,";
        out += more ? "m=1" : "m=0";
        out += ';';
        out.append(payload, at, std::min(CHUNK, payload.size() - std::min(at, payload.size())));
        out += "\033\\";
    }
    out += "\0338";
    return out;
}

}  // namespace host
