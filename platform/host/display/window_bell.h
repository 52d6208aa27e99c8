// SPDX-License-Identifier: GPL-3.0-or-later
// window_bell.h: the window's bell: a short 800 Hz tone, like the PC speaker's beep. The
// sound device is opened at the first bell, not before.
#pragma once

#include <cstdint>

namespace host {

class WindowBell {
public:
    ~WindowBell() { close(); }
    void ring();
    void close();

private:
    std::uint32_t device_ = 0;
    bool tried_ = false;
};

}  // namespace host
