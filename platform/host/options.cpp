// SPDX-License-Identifier: GPL-3.0-or-later
// options.cpp: cadenzo's command line: one table gives both the parsing and --help.
#include "platform/host/options.h"

#include <cctype>
#include <charconv>

namespace host {

namespace {

// The whole of `text` as a number of out's type.
template <typename Number>
bool parseNumber(std::string_view text, Number& out) {
    // from_chars skips no blanks and takes no leading '+', and a value too large for the type
    // comes back as an error. A minus sign is accepted for signed types, so callers check the
    // range themselves.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    // Without the end check "256K" would pass as 256.
    return ec == std::errc{} && end == text.data() + text.size() && !text.empty();
}

// Applies an option's value; an error says what was wrong with it.
using Apply = std::string (*)(Options&, std::string_view value);

// One row serves findOption, parseOptions, helpText and optionTable. An empty value field does
// more than shorten the help: it makes parseOptions refuse "=value" and leave the next argument
// alone.
struct OptionRow {
    std::string_view name;   // "--display"
    std::string_view alias;  // "-h", or empty
    std::string_view value;  // what --help shows for the value; empty: the option takes none
    std::string_view help;   // lines after the first start with a newline
    Apply apply;
};

// What the user typed, as a message echoes it: cut after ECHO_LIMIT characters (never
// inside a UTF-8 sequence), "..." marking the cut, so that a huge argument gives a short line.
std::string quoted(std::string_view value) {
    // end counts bytes and characters counts UTF-8 characters. The loop stops on the first byte of
    // character 41, so 40 characters are echoed whole and 41 become 40 followed by "...".
    std::size_t end = 0;
    for (std::size_t characters = 0; end < value.size(); ++end) {
        // Bytes of the form 10xxxxxx continue a character already counted, so they are passed over
        // and the cut cannot fall on one.
        if ((static_cast<unsigned char>(value[end]) & 0xC0) == 0x80) continue;
        if (characters++ == ECHO_LIMIT) break;
    }
    return "'" + std::string(value.substr(0, end)) + (end < value.size() ? "...'" : "'");
}

// The order here is the order of --help and of optionTable. Each apply checks its value before it
// writes to Options, so a refused value leaves the setting as it was. A repeated option overwrites
// the earlier value, except --drive, which appends.
constexpr OptionRow OPTIONS[] = {
    {"--display", "", "none|terminal|window",
     "how the PC is shown (default: a window in a\ngraphical session, else the terminal)",
     [](Options& o, std::string_view v) -> std::string {
         // An empty value is refused too, so an empty display in Options means that the option was
         // not given.
         if (v != "none" && v != "terminal" && v != "window")
             return "unknown display " + quoted(v) + " (none, terminal or window)";
         o.display = v;
         return {};
     }},
    {"--keys", "", "SCRIPT", "type the keys of SCRIPT (see below)",
     [](Options& o, std::string_view v) -> std::string {
         // The script is read while the command line is, so a mistake in it ends the program with
         // status 2 before the PC is made.
         ParsedScript script = parseKeyScript(v);
         if (!script.error.empty()) return "--keys: " + script.error;
         // An empty script still sets keys, to an empty list, which differs from no --keys at all.
         o.keys = std::move(script.steps);
         return {};
     }},
    {"--cd", "", "IMAGE|DEVICE",
     "put a disc in the PC's CD drive: a CUE or TOC\nsheet, or a drive (default: TRKPLAY_DEVICE, else\na drive holding "
     "an audio disc, else the demo disc;\n--cd= with nothing after it is the default)",
     [](Options& o, std::string_view v) -> std::string {
         // Empty is what a desktop entry's --cd=%f leaves when it is started without a file.
         o.cd = v;
         return {};
     }},
    {"--drive", "", "C=DIR", "make host folder DIR the DOS drive C: (repeatable)",
     [](Options& o, std::string_view v) -> std::string {
         // The shortest good value is three characters, such as C=/; "C=" names no folder and is
         // refused. The cast matters because isalpha is undefined for a negative char.
         if (v.size() < 3 || v[1] != '=' || !std::isalpha(static_cast<unsigned char>(v[0])))
             return "--drive takes LETTER=FOLDER, not " + quoted(v);
         // The letter is stored in upper case, so c=/tmp gives 'C' and "/tmp", matching the 'C'
         // that startMachine asks for when it decides on a default drive.
         o.drives.emplace_back(static_cast<char>(std::toupper(static_cast<unsigned char>(v[0]))),
                               std::string(v.substr(2)));
         return {};
     }},
    {"--seed", "", "N", "seed the random sequence with N instead of the time",
     [](Options& o, std::string_view v) -> std::string {
         // A double, so a fraction such as 0.5 is a seed as well.
         double seed = 0;
         if (!parseNumber(v, seed)) return "--seed takes a number, not " + quoted(v);
         o.seed = seed;
         return {};
     }},
    {"--fps", "", "N", "frames a second of the title card; 0 is unpaced",
     [](Options& o, std::string_view v) -> std::string {
         int fps = 0;
         // Zero is kept as a real setting: startMachine takes the display's default rate only when
         // fps is unset, and frameShown paces only above zero.
         if (!parseNumber(v, fps) || fps < 0 || fps > 1000)
             return "--fps takes a whole number from 0 to 1000, not " + quoted(v);
         o.fps = fps;
         return {};
     }},
    {"--video-memory", "", "64|128|256", "display memory of the adapter in KB (default 256)",
     [](Options& o, std::string_view v) -> std::string {
         int kb = 0;
         if (!parseNumber(v, kb) || (kb != 64 && kb != 128 && kb != 256))
             return "--video-memory takes 64, 128 or 256, not " + quoted(v);
         o.videoMemoryKilobytes = kb;
         return {};
     }},
    {"--dos-version", "", "X.Y", "the DOS version the PC reports (default 3.30)",
     [](Options& o, std::string_view v) -> std::string {
         const auto dot = v.find('.');
         int major = -1, minor = -1;
         // The tests run left to right, so the range checks see only numbers that parsed. A second
         // dot, as in 3.3.0, fails because "3.0" is not a whole int.
         if (dot == std::string_view::npos || !parseNumber(v.substr(0, dot), major) ||
             !parseNumber(v.substr(dot + 1), minor) || major < 1 || major > 9 || minor < 0 || minor > 99)
             return "--dos-version takes a version such as 3.30, not " + quoted(v);
         // DOS counts the minor version in hundredths: 2.1 is 2.10.
         if (v.size() - dot - 1 == 1) minor *= 10;
         // By now a single digit has been scaled: 3.3 and 3.30 both store 30, while 3.05 stores 5.
         // main compares major * 100 + minor with 210, so 2.1 passes and 2.09 does not.
         o.dosMajor = major;
         o.dosMinor = minor;
         return {};
     }},
    {"--trace", "", "FILE", "write the PC's events (modes, bells, commands)",
     [](Options& o, std::string_view v) -> std::string {
         o.trace = v;
         return {};
     }},
    {"--terminal-graphics", "", "kitty|sixel",
     "in the terminal, show the exact pixels with the\nkitty graphics protocol or sixels, not braille",
     [](Options& o, std::string_view v) -> std::string {
         // The default, Text, has no name here: it is what remains when the option is absent.
         if (v != "kitty" && v != "sixel") return "--terminal-graphics takes kitty or sixel, not " + quoted(v);
         o.terminalGraphics = v == "kitty" ? TerminalGraphics::Kitty : TerminalGraphics::Sixel;
         return {};
     }},
    {"--scale", "", "N", "the window's picture N times 320x240 (1 to 8;\ndefault 2)",
     [](Options& o, std::string_view v) -> std::string {
         int scale = 0;
         // Zero is refused because windowScale uses it for "not given".
         if (!parseNumber(v, scale) || scale < 1 || scale > 8)
             return "--scale takes a whole number from 1 to 8, not " + quoted(v);
         o.windowScale = scale;
         return {};
     }},
    {"--fullscreen", "", "", "start the window full screen (Alt+Enter toggles it)",
     [](Options& o, std::string_view) -> std::string {
         o.windowFullscreen = true;
         return {};
     }},
    {"--help", "-h", "", "show this help and exit",
     [](Options& o, std::string_view) -> std::string {
         o.help = true;
         return {};
     }},
    {"--version", "", "", "show the version and exit",
     [](Options& o, std::string_view) -> std::string {
         o.version = true;
         return {};
     }},
};

// The row an option names: its whole name or alias, else, as getopt_long takes them, the
// unambiguous beginning of a long option's name (--disp for --display).
const OptionRow* findOption(std::string_view name, std::string& error) {
    // Exact names are tried over the whole table first, so a full name would still be found if it
    // were also the beginning of a longer one. Aliases match only in full.
    for (const OptionRow& row : OPTIONS)
        if (row.name == name || (!row.alias.empty() && row.alias == name)) return &row;
    const OptionRow* found = nullptr;
    std::string candidates;
    int matches = 0;
    // The length test keeps a bare "--" from matching every row.
    if (name.starts_with("--") && name.size() > 2) {
        for (const OptionRow& row : OPTIONS) {
            if (!row.name.starts_with(name)) continue;
            // The comma goes before every candidate but the first: --v gives "--video-memory,
            // --version", while --ver has one match and is accepted.
            candidates += (matches++ > 0 ? ", " : "") + std::string(row.name);
            found = &row;
        }
    }
    if (matches == 1) return found;
    error = matches == 0 ? "unknown option " + quoted(name)
                         : "option " + quoted(name) + " is ambiguous (" + candidates + ")";
    return nullptr;
}

// The option list goes between this text and HELP_TAIL, so a new row needs no change in either.
constexpr std::string_view HELP_HEAD =
    "Usage: cadenzo [OPTION]...\n"
    "CADENZO, the CD player front end, on an emulated EGA PC.\n"
    "\n";

// Written by hand, unlike the option list: a change to the script's key names, the environment or
// the exit statuses has to be made here too.
constexpr std::string_view HELP_TAIL =
    "\n"
    "Environment:\n"
    "  TRKPLAY_DEVICE   the disc when --cd is not given; the started programs get\n"
    "                   the disc in the drive under this name\n"
    "  COMSPEC          the menu's command interpreter (default /bin/sh)\n"
    "  PATH             where the actions find trkplay; cadenzo's own folder is\n"
    "                   added at its end\n"
    "  DISPLAY, WAYLAND_DISPLAY  a graphical session: the window is the default\n"
    "  TERM             the terminal the terminal display draws on\n"
    "  SDL_AUDIODRIVER  passed on to trkplay's sound output\n"
    "\n"
    "Key script (--keys): a printable character types that key; {Enter} {Esc} {Tab}\n"
    "{Bksp} {Ins} {Del} {Home} {End} {PgUp} {PgDn} {Up} {Down} {Left} {Right}\n"
    "{C-Left} {C-Right} {C-Home} {C-End} {C-Break} {F1}..{F12} {C-x} {A-x}: keys;\n"
    "[...] types keys together; {wait N} lets N looks for a key find none;\n"
    "{shot FILE} saves the screen as PNG; {text FILE} saves its text. The run ends\n"
    "when the script is used up. A typed letter is its key read with the PC's\n"
    "flags byte, in every display and in scripts: with Caps Lock on, x arrives as X.\n"
    "\n"
    "Exit status:\n"
    "  0  the run ended with Escape, *Break* or a used-up key script\n"
    "  1  a failure report, \"Requires DOS 2.10 or later\", or a file that could\n"
    "     not be written\n"
    "  2  a bad command line\n"
    "\n"
    "In tmux or GNU screen, set escape-time (tmux) or maptimeout (screen) to 10-25\n"
    "ms, or Escape followed quickly by a key reads as Alt with that key.\n"
    "\n"
    "See man cadenzo for the rest.\n";

}  // namespace

// Options are applied in order and the first error ends the reading, with the earlier ones already
// stored. A caller must therefore check error first; a mistake after --help is still reported
// instead of the help.
ParsedOptions parseOptions(int argc, const char* const* argv) {
    ParsedOptions parsed;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // "--" ends the options. cadenzo takes no arguments: a disc goes in with --cd.
        if (arg == "--" || !arg.starts_with("-") || arg == "-") {
            // A "--" at the very end is harmless. Otherwise ++i moves on to the argument after it,
            // and that is the one the message echoes.
            if (arg == "--" && ++i == argc) break;
            parsed.error = "takes no arguments, only options: " + quoted(argv[i]) +
                           (arg == "--" || !arg.starts_with("-") ? " (a disc goes in with --cd)" : "");
            return parsed;
        }
        std::string_view value;
        bool hasValue = false;
        // Only long options split at '=', and at the first one, so --drive=C=/tmp gives the value
        // "C=/tmp" and -h=1 is looked up whole. hasValue tells --cd= from --cd, since value is
        // empty in both.
        if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            hasValue = true;
        }
        const OptionRow* row = findOption(arg, parsed.error);
        if (!row) return parsed;
        // From here on messages give the full name, even if the user typed a shortened one:
        // --full=1 is reported as '--fullscreen'.
        arg = row->name;
        if (row->value.empty() && hasValue) {
            parsed.error = "option " + quoted(arg) + " takes no value";
            return parsed;
        }
        if (!row->value.empty() && !hasValue) {
            if (i + 1 >= argc) {
                parsed.error = "option " + quoted(arg) + " needs a value";
                return parsed;
            }
            // The next argument is taken whatever it looks like, so a value may begin with '-';
            // the ++i keeps it from being read as an option.
            value = argv[++i];
        }
        if (std::string error = row->apply(parsed.options, value); !error.empty()) {
            parsed.error = std::move(error);
            return parsed;
        }
    }
    return parsed;
}

std::string helpText() {
    constexpr std::size_t HELP_COLUMN = 26;
    std::string text(HELP_HEAD);
    for (const OptionRow& row : OPTIONS) {
        std::string left = "  ";
        if (!row.alias.empty()) left += std::string(row.alias) + ", ";
        left += row.name;
        if (!row.value.empty()) left += " " + std::string(row.value);
        // At least two spaces must separate the columns. "  --seed N" is 10 wide and is padded to
        // 26; "  --video-memory 64|128|256" is 27, so its help starts on the next line, indented
        // by 26.
        if (left.size() + 2 > HELP_COLUMN) left += "\n" + std::string(HELP_COLUMN, ' ');
        else left.resize(HELP_COLUMN, ' ');
        text += left;
        // A newline inside a help text is followed by the same indent, which keeps later lines in
        // the help column.
        for (const char c : row.help) text += c == '\n' ? "\n" + std::string(HELP_COLUMN, ' ') : std::string(1, c);
        text += '\n';
    }
    return text + std::string(HELP_TAIL);
}

// The views point at the table's string literals, so they stay valid for the whole run.
std::vector<OptionInfo> optionTable() {
    std::vector<OptionInfo> table;
    for (const OptionRow& row : OPTIONS) table.push_back({row.name, row.alias, row.value});
    return table;
}

// CADENZO_VERSION must be a string literal, since it is joined to the name at compile time.
std::string_view versionText() { return "cadenzo " CADENZO_VERSION; }

}  // namespace host
