// SPDX-License-Identifier: GPL-3.0-or-later
// options.h: the settings of the emulated PC, given on cadenzo's command line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/pc/keyscript.h"

namespace host {

struct Options {
    std::string display;                          // "none", "terminal", "window"; empty: the best there is
    std::optional<std::vector<ScriptStep>> keys;  // a key script typed into the keyboard buffer
    std::optional<double> seed;                   // replaces the time of day as the random seed
    std::optional<int> fps;                       // frames a second of the title loop; 0: unpaced
    int videoMemoryKilobytes = 256;
    std::vector<std::pair<char, std::string>> drives;  // DOS drive letter, host folder
    std::string trace;                                 // a file for the platform's events (mode, bell, run)
    int dosMajor = 3, dosMinor = 30;                   // the DOS version the emulated PC reports
    bool kittyGraphics = false;                        // the terminal shows the exact pixels as a picture
    bool sixelGraphics = false;                        // ... through sixel graphics
    int windowScale = 0;                               // the window's picture in 320x240 steps; 0: the default
    bool windowFullscreen = false;                     // the window starts full screen
    std::string cd;                                    // the disc in the CD drive: an image or a device
    bool help = false;
    bool version = false;
};

struct ParsedOptions {
    Options options;
    std::string error;  // empty when the command line was good
};

ParsedOptions parseOptions(int argc, const char* const* argv);

// cadenzo --help: every option of the table, then the environment, the key script and
// the exit statuses.
std::string helpText();

// "cadenzo 1.1.0"
std::string_view versionText();

}  // namespace host
