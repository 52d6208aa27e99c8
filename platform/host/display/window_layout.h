// SPDX-License-Identifier: GPL-3.0-or-later
// window_layout.h: where the window puts the picture (4:3, letterboxed) and the lock-light strip.
#pragma once

#include "platform/pc/keyboard.h"

namespace host {

struct Rect {
    int x, y, w, h;
};

struct WindowLayout {
    Rect picture;
    Rect strip;
};

inline constexpr int STRIP_HEIGHT = 16;
inline constexpr int DEFAULT_WINDOW_WIDTH = 640;
inline constexpr int DEFAULT_WINDOW_HEIGHT = 480 + STRIP_HEIGHT;

// The monitor showed 320x200 and 640x350 alike on a 4:3 picture; the strip runs along the bottom.
constexpr WindowLayout layoutWindow(int width, int height) {
    const int areaHeight = height > STRIP_HEIGHT ? height - STRIP_HEIGHT : 0;
    int w = width, h = width * 3 / 4;
    if (h > areaHeight) {
        h = areaHeight;
        w = areaHeight * 4 / 3;
    }
    return {{(width - w) / 2, (areaHeight - h) / 2, w, h}, {0, areaHeight, width, height - areaHeight}};
}

// The lights in the strip, left to right: Num, Caps, Scroll; each a lamp then its label.
struct LockLight {
    const char* label;
    unsigned char bit;
    int x;  // of the lamp, from the strip's left
};
inline constexpr LockLight LOCK_LIGHTS[] = {
    {"Num", flag::NUM_LOCK, 8}, {"Caps", flag::CAPS_LOCK, 88}, {"Scroll", flag::SCROLL_LOCK, 168}};
inline constexpr int LAMP_WIDTH = 16, LAMP_HEIGHT = 8, LAMP_TOP = 4, LABEL_GAP = 6;
inline constexpr int LAMP_ON_COLOUR = 10, LAMP_OFF_COLOUR = 8, LABEL_COLOUR = 7;

}  // namespace host
