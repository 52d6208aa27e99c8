// SPDX-License-Identifier: GPL-3.0-or-later
// console_leds.cpp: KDSETLED on a Linux virtual console.
#include "platform/host/display/console_leds.h"

#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cctype>
#include <cstring>

#include "platform/pc/keyboard.h"

namespace host {

namespace {
// The console whose lights are taken; -1 when none. Read by the signal handlers.
volatile int ledFd = -1;
}  // namespace

bool ConsoleLeds::open(int fd) {
    const char* name = ttyname(fd);
    if (!name || std::strncmp(name, "/dev/tty", 8) != 0 || !std::isdigit(static_cast<unsigned char>(name[8])))
        return false;
    char lights = 0;
    if (ioctl(fd, KDGETLED, &lights) != 0) return false;
    ledFd = fd;
    return true;
}

void ConsoleLeds::show(std::uint8_t flags) {
    if (ledFd < 0) return;
    const int lights = ((flags & flag::SCROLL_LOCK) ? LED_SCR : 0) | ((flags & flag::NUM_LOCK) ? LED_NUM : 0) |
                       ((flags & flag::CAPS_LOCK) ? LED_CAP : 0);
    if (lights == shown_) return;
    shown_ = lights;
    ioctl(ledFd, KDSETLED, static_cast<unsigned long>(lights));
}

void ConsoleLeds::giveBack() {
    const int fd = ledFd;
    if (fd < 0) return;
    ledFd = -1;
    // A value above 7 hands the lights back to the keyboard's own states.
    ioctl(fd, KDSETLED, 0xFFul);
}

}  // namespace host
