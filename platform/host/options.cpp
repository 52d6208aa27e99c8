// options.cpp: reading cadenzo's command line.
#include "platform/host/options.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <string_view>

namespace host {

const char* const HELP_TEXT =
    "Usage: cadenzo [OPTION]...\n"
    "CADENZO, the CD player front end, on an emulated EGA PC.\n"
    "\n"
    "  --display=none|terminal|window  how the PC is shown (default: a window when a\n"
    "                          graphical session is there, else the terminal)\n"
    "  --keys SCRIPT           type the keys of SCRIPT into the keyboard (see README)\n"
    "  --seed N                seed the random sequence with N instead of the time\n"
    "  --fps N                 frames a second of the title card; 0 is unpaced\n"
    "  --video-memory 64|128|256  display memory of the adapter in KB (default 256)\n"
    "  --drive C=DIR           make host folder DIR the DOS drive C: (repeatable)\n"
    "  --trace FILE            write the PC's events (modes, bells, commands) to FILE\n"
    "  --dos-version X.Y       the DOS version the PC reports (default 3.30)\n"
    "  --terminal-graphics=kitty  in the terminal, show the exact pixels with the kitty\n"
    "                          graphics protocol instead of text and braille\n"
    "  --scale N               the window's picture N times 320x240 (1 to 8; default 2)\n"
    "  --fullscreen            start the window full screen (Alt+Enter toggles it)\n"
    "  --help                  show this help and exit\n"
    "  --version               show the version and exit\n";

namespace {

bool parseInt(std::string_view text, int& out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc{} && end == text.data() + text.size();
}

bool parseDouble(std::string_view text, double& out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc{} && end == text.data() + text.size() && !text.empty();
}

}  // namespace

ParsedOptions parseOptions(int argc, const char* const* argv) {
    ParsedOptions parsed;
    Options& o = parsed.options;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::string_view value;
        bool hasValue = false;
        if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            hasValue = true;
        }
        const auto needValue = [&]() -> bool {
            if (hasValue) return true;
            if (i + 1 >= argc) {
                parsed.error = "option '" + std::string(arg) + "' needs a value";
                return false;
            }
            value = argv[++i];
            return true;
        };
        if (arg == "--help") {
            o.help = true;
        } else if (arg == "--version") {
            o.version = true;
        } else if (arg == "--display") {
            if (!needValue()) return parsed;
            if (value != "none" && value != "terminal" && value != "window") {
                parsed.error = "unknown display '" + std::string(value) + "' (none, terminal or window)";
                return parsed;
            }
            o.display = value;
        } else if (arg == "--keys") {
            if (!needValue()) return parsed;
            ParsedScript script = parseKeyScript(value);
            if (!script.error.empty()) {
                parsed.error = "--keys: " + script.error;
                return parsed;
            }
            o.keys = std::move(script.steps);
        } else if (arg == "--seed") {
            if (!needValue()) return parsed;
            double seed = 0;
            if (!parseDouble(value, seed)) {
                parsed.error = "--seed takes a number, not '" + std::string(value) + "'";
                return parsed;
            }
            o.seed = seed;
        } else if (arg == "--fps") {
            if (!needValue()) return parsed;
            int fps = 0;
            if (!parseInt(value, fps) || fps < 0 || fps > 1000) {
                parsed.error = "--fps takes a whole number from 0 to 1000, not '" + std::string(value) + "'";
                return parsed;
            }
            o.fps = fps;
        } else if (arg == "--scale") {
            if (!needValue()) return parsed;
            int scale = 0;
            if (!parseInt(value, scale) || scale < 1 || scale > 8) {
                parsed.error = "--scale takes a whole number from 1 to 8, not '" + std::string(value) + "'";
                return parsed;
            }
            o.windowScale = scale;
        } else if (arg == "--fullscreen") {
            o.windowFullscreen = true;
        } else if (arg == "--video-memory") {
            if (!needValue()) return parsed;
            int kb = 0;
            if (!parseInt(value, kb) || (kb != 64 && kb != 128 && kb != 256)) {
                parsed.error = "--video-memory takes 64, 128 or 256, not '" + std::string(value) + "'";
                return parsed;
            }
            o.videoMemoryKilobytes = kb;
        } else if (arg == "--drive") {
            if (!needValue()) return parsed;
            if (value.size() < 3 || value[1] != '=' || !std::isalpha(static_cast<unsigned char>(value[0]))) {
                parsed.error = "--drive takes LETTER=FOLDER, not '" + std::string(value) + "'";
                return parsed;
            }
            o.drives.emplace_back(static_cast<char>(std::toupper(static_cast<unsigned char>(value[0]))),
                                  std::string(value.substr(2)));
        } else if (arg == "--dos-version") {
            if (!needValue()) return parsed;
            const auto dot = value.find('.');
            int major = -1, minor = -1;
            if (dot == std::string_view::npos || !parseInt(value.substr(0, dot), major) ||
                !parseInt(value.substr(dot + 1), minor) || major < 1 || major > 9 || minor < 0 || minor > 99) {
                parsed.error = "--dos-version takes a version such as 3.30, not '" + std::string(value) + "'";
                return parsed;
            }
            // DOS counts the minor version in hundredths: 2.1 is 2.10.
            if (value.size() - dot - 1 == 1) minor *= 10;
            o.dosMajor = major;
            o.dosMinor = minor;
        } else if (arg == "--terminal-graphics") {
            if (!needValue()) return parsed;
            if (value != "kitty") {
                parsed.error = "--terminal-graphics takes kitty, not '" + std::string(value) + "'";
                return parsed;
            }
            o.kittyGraphics = true;
        } else if (arg == "--trace") {
            if (!needValue()) return parsed;
            o.trace = value;
        } else {
            parsed.error = "unknown option '" + std::string(argv[i]) + "'";
            return parsed;
        }
    }
    return parsed;
}

}  // namespace host
