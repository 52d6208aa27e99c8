// args.cpp: reading trkplay's command line.
#include "trkplay/src/args.h"

#include <cctype>

namespace trkplay {
namespace {

bool allDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

bool looksNumeric(std::string_view s) {
    return !s.empty() && (std::isdigit(static_cast<unsigned char>(s[0])) || s[0] == '-' || s[0] == '+');
}

// Parses a track number; CDs have tracks 1..99, so anything longer is out of range
// without needing to look at the disc.
bool parseTrack(std::string_view s, int& out, std::string& error) {
    if (!allDigits(s)) {
        error = "'" + echoed(s) + "' is not a track number";
        return false;
    }
    size_t i = 0;
    while (i + 1 < s.size() && s[i] == '0') ++i;
    s.remove_prefix(i);
    if (s.size() > 2) {
        error = "there is no track " + echoed(s) + " (a CD has at most 99)";
        return false;
    }
    out = std::stoi(std::string(s));
    if (out == 0) {
        error = "there is no track 0 (tracks start at 1)";
        return false;
    }
    return true;
}

}  // namespace

std::string echoed(std::string_view input) {
    if (input.size() <= ECHO_LIMIT) return std::string(input);
    return std::string(input.substr(0, ECHO_LIMIT)) + "...";
}

ParseResult parseArgs(const std::vector<std::string_view>& argv) {
    ParseResult r;
    std::vector<std::string_view> words;
    bool help = false, version = false;
    for (std::string_view a : argv) {
        if (a == "--help" || a == "-h") help = true;
        else if (a == "--version") version = true;
        else if (a == "--analog") r.args.analog = true;
        else if (a.size() > 1 && a[0] == '-' && !std::isdigit(static_cast<unsigned char>(a[1]))) {
            r.error = "unknown option '" + echoed(a) + "'";
            return r;
        } else words.push_back(a);
    }
    if (help || version) {
        r.ok = true;
        r.args.command = help ? Command::Help : Command::Version;
        return r;
    }
    if (words.empty()) {
        r.error = "no command given";
        return r;
    }
    std::string_view w = words[0];
    Command wordCommand{};
    bool isWord = true;
    if (w == "index") wordCommand = Command::Index;
    else if (w == "upc") wordCommand = Command::Upc;
    else if (w == "stop") wordCommand = Command::Stop;
    else if (w == "all") wordCommand = Command::All;
    else isWord = false;

    if (isWord) {
        if (words.size() > 1) {
            r.error = "'" + std::string(w) + "' takes no further arguments, got '" + echoed(words[1]) + "'";
            return r;
        }
        r.ok = true;
        r.args.command = wordCommand;
        return r;
    }
    if (!looksNumeric(w)) {
        r.error = "unknown command '" + echoed(w) + "'";
        return r;
    }
    if (words.size() > 2) {
        r.error = "too many arguments: give one track, or a first and a last track";
        return r;
    }
    int first = 0, last = 0;
    if (!parseTrack(words[0], first, r.error)) return r;
    last = first;
    if (words.size() == 2 && !parseTrack(words[1], last, r.error)) return r;
    if (first > last) {
        r.error = "first track " + std::to_string(first) + " comes after last track " +
                  std::to_string(last);
        return r;
    }
    r.ok = true;
    r.args.command = Command::Play;
    r.args.first = first;
    r.args.last = last;
    return r;
}

std::string helpText() {
    return std::string(USAGE) +
           "\n"
           "\n"
           "  index      list the tracks, the total time and what is playing\n"
           "  upc        show the disc's catalog number (UPC/EAN)\n"
           "  stop       stop the music\n"
           "  all        play every audio track, in order\n"
           "  N          play track N\n"
           "  N M        play tracks N to M\n"
           "\n"
           "  --analog   let the drive play the disc itself (real drives only)\n"
           "  -h, --help show this help\n"
           "  --version  show the version\n"
           "\n"
           "The disc is $TRKPLAY_DEVICE (a drive such as /dev/sr0, a .cue sheet, a .toc\n"
           "or an .nrg image), else the first drive holding an audio disc. A CUE sheet's\n"
           "FILEs may be BINARY or MOTOROLA data of any name, or WAV, FLAC, AIFF, Ogg\n"
           "or MP3 files of 44.1 kHz stereo (one for the disc, or one per track). The\n"
           "music keeps playing after trkplay returns; SDL_AUDIODRIVER chooses the sound\n"
           "output.\n"
           "\n"
           "What plays is kept in /run/user/UID/trkplay (else $XDG_RUNTIME_DIR/trkplay,\n"
           "else /tmp/trkplay-UID), which must be yours with mode 0700. TRKPLAY_STATE_DIR\n"
           "names another such folder instead, for tests that need one of their own.\n";
}

}  // namespace trkplay
