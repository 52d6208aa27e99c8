// SPDX-License-Identifier: GPL-3.0-or-later
// Random program output drawn by the teletype, in the menu's 80 columns or the title's 40,
// split into writes at random places. Whatever the bytes, the cursor stays on the screen.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/pc/adapter.h"
#include "platform/pc/teletype.h"

namespace {

void require(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // The first byte: the mode and where the cursor starts; the second: how to split.
    static host::Adapter adapter;
    adapter.requestMode((data[0] & 1) ? console::Mode::Title : console::Mode::Menu);
    adapter.clearScreen();
    const auto& geometry = adapter.geometry();
    require(adapter.moveCursor(1 + (data[0] >> 1) % geometry.rows, 1 + (data[0] >> 3) % geometry.columns) ==
            host::Fault::None);
    const std::size_t piece = 1 + data[1] % 16;
    int bells = 0;
    host::Teletype teletype(adapter, [&bells] { ++bells; });
    const char* bytes = reinterpret_cast<const char*>(data + 2);
    for (std::size_t at = 0; at < size - 2; at += piece) {
        teletype.write(std::string_view(bytes + at, std::min(piece, size - 2 - at)));
        require(adapter.cursorRow() >= 1 && adapter.cursorRow() <= geometry.rows);
        require(adapter.cursorColumn() >= 1 && adapter.cursorColumn() <= geometry.columns);
        require(!adapter.wrapPending());
    }
    require(bells <= static_cast<int>(size));
    return 0;
}
