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

// How the terminal display shows the exact pixels: not at all (text and braille), or as a
// picture through the kitty graphics protocol or sixels.
enum class TerminalGraphics { Text, Kitty, Sixel };

struct Options {
    std::string display;                          // "none", "terminal", "window"; empty: the best there is
    std::optional<std::vector<ScriptStep>> keys;  // a key script typed into the keyboard buffer
    std::optional<double> seed;                   // replaces the time of day as the random seed
    std::optional<int> fps;                       // frames a second of the title loop; 0: unpaced
    int videoMemoryKilobytes = 256;
    std::vector<std::pair<char, std::string>> drives;  // DOS drive letter, host folder
    std::string trace;                                 // a file for the platform's events (mode, bell, run)
    int dosMajor = 3, dosMinor = 30;                   // the DOS version the emulated PC reports
    int windowScale = 0;                               // the window's picture in 320x240 steps; 0: the default
    bool windowFullscreen = false;                     // the window starts full screen
    std::string cd;                                    // the disc in the CD drive: an image or a device
    // How the terminal display shows the pixels: text and braille, or a picture.
    TerminalGraphics terminalGraphics = TerminalGraphics::Text;
    bool help = false;
    bool version = false;
};

struct ParsedOptions {
    Options options;
    std::string error;  // empty when the command line was good
};

ParsedOptions parseOptions(int argc, const char* const* argv);

// What a message echoes of the user's input is cut after this many characters, with "...".
inline constexpr std::size_t ECHO_LIMIT = 40;

// A row of the option table, as --help, the manual page and the completion show it.
struct OptionInfo {
    std::string_view name;   // "--display"
    std::string_view alias;  // "-h", or empty
    std::string_view value;  // "none|terminal|window", "N", ...; empty: the option takes none
};
std::vector<OptionInfo> optionTable();

// cadenzo --help: every option of the table, then the environment, the key script and
// the exit statuses.
std::string helpText();

// "cadenzo 1.1.0"
std::string_view versionText();

}  // namespace host
