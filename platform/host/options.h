// options.h: the settings of the emulated PC, given on cadenzo's command line.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/keyscript.h"

namespace host {

struct Options {
    std::string display;                  // "none", "terminal", "window"; empty: the best there is
    std::optional<std::vector<ScriptStep>> keys;  // a key script typed into the keyboard buffer
    std::optional<double> seed;           // replaces the time of day as the random seed
    std::optional<int> fps;               // frames a second of the title loop; 0: unpaced
    int videoMemoryKilobytes = 256;
    std::vector<std::pair<char, std::string>> drives;  // DOS drive letter, host folder
    std::string trace;                    // a file for the platform's events (mode, bell, run)
    int dosMajor = 3, dosMinor = 30;      // the DOS version the emulated PC reports
    bool kittyGraphics = false;           // the terminal shows the exact pixels as a picture
    int windowScale = 0;                  // the window's picture in 320x240 steps; 0: the default
    bool windowFullscreen = false;        // the window starts full screen
    bool help = false;
    bool version = false;
};

struct ParsedOptions {
    Options options;
    std::string error;  // empty when the command line was good
};

ParsedOptions parseOptions(int argc, const char* const* argv);

extern const char* const HELP_TEXT;

}  // namespace host
