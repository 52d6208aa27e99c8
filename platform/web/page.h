// SPDX-License-Identifier: GPL-3.0-or-later
// page.h: what the PC asks of the page around it (platform/web/page.js is the other side):
// the picture, the keys, the clock, downloads and the run's state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace web {

// The page's clock, in milliseconds.
double pageNow();
// The local time of day in seconds since midnight, to the hundredth.
float pageSecondsSinceMidnight();
// The value of a setting of the page's address (seed, keys, fps), if given.
std::optional<std::string> pageSetting(std::string_view name);

// The shown picture, RGBA, and the lock bits of the flags byte.
void pagePresent(const std::uint8_t* rgba, int width, int height, int locks);
void pageBell();
// Whether the page keeps a log of every shown frame (its tests do), and one frame for it:
// the shown page's plane hash and the lock bits of the flags byte.
bool pageWantsFrames();
void pageFrame(std::uint32_t hash, int locks);
void pageToggleFullscreen();
// data-state of #cadenzo.
void pageState(std::string_view state);
// Downloads: a page's colour indexes as an EGA-palette PNG, or text.
void pageSaveShot(std::string_view name, const std::uint8_t* pixels, int width, int height);
void pageSaveText(std::string_view name, std::string_view text);

// One key event the page caught, or false when there is none; `locks` gets the browser's
// lock states with it (1 Caps, 2 Num, 4 Scroll).
bool pageTakeKey(std::string& code, std::string& key, bool& down, bool& repeat, int* locks = nullptr);

// The page's turn: how long the PC waits.
enum class Wait {
    Frame,   // until the deadline, at the display's frames
    Timer,   // until the deadline, by a timer
    Yield,   // only long enough for the page to handle what came
    ForKey,  // until a key event comes, or the deadline
};
void pageWait(Wait how, double deadline);
// The PC stops here for good; the page may start another.
[[noreturn]] void pageHalt();

}  // namespace web
