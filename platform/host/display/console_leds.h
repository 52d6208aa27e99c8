// SPDX-License-Identifier: GPL-3.0-or-later
// console_leds.h: the keyboard lights of a Linux virtual console, lit from the emulated
// PC's lock bits (the lights only: the host's own lock states are never touched).
#pragma once

#include <cstdint>

namespace host {

class ConsoleLeds {
public:
    // Takes the lights when `fd` is a virtual console (/dev/ttyN) that allows it.
    bool open(int fd);
    // Lights Num, Caps and Scroll from bits 0x20, 0x40 and 0x10 of the flags byte.
    void show(std::uint8_t flags);
    // Gives the lights back to the host. Safe in a signal handler.
    static void giveBack();

private:
    int shown_ = -1;
};

}  // namespace host
