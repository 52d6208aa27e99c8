// SPDX-License-Identifier: GPL-3.0-or-later
// display.cpp: what every display does alike: typing a key it decoded into the PC.
#include "platform/host/display/display.h"

#include <cstdio>

#include "platform/pc/pc_keyboard.h"

namespace host {

void typeKey(const DisplayContext& pc, KeyWord word) {
    char text[16];
    std::snprintf(text, sizeof text, "key %04X", static_cast<unsigned>(word));
    pc.trace(text);
    pressKey(pc.keyboard, word);
}

void typeCharacterKey(const DisplayContext& pc, KeyWord word) {
    typeKey(pc, letterUnderFlags(word, pc.keyboard.flags()));
}

}  // namespace host
