// SPDX-License-Identifier: GPL-3.0-or-later
// menu_screen.h: the menu's nine lines as a person should see them, for every test that
// looks at the menu, whatever shows it.
#pragma once

#include <array>
#include <string>

namespace support {

inline const std::array<std::string, 9> MENU_LINES = {
    "                                  CADENZO",
    "You need trkplay.exe to run this program.  Here are your choices.",
    "-----------------------------------------------------------------------------",
    "1. Shows all the tracks on your CD.",
    "2. Stops music from playing.",
    "3. Plays a track. ",
    "4. (# of starting track) (# of ending track) Plays from track n to track m.",
    "5. Plays the entire CD",
    "6. Prints the UPC symbol of the CD.  Only some CDs support this.",
};

// A screen dump or a terminal pane drops the blanks at the end of a row.
inline std::string trimmed(std::string row) {
    while (!row.empty() && row.back() == ' ') row.pop_back();
    return row;
}

}  // namespace support
