// SPDX-License-Identifier: GPL-3.0-or-later
// args.cpp: reading trkplay's command line.
#include "trkplay/src/args.h"

namespace trkplay {

// Turns the argument list into a ParseResult and builds the two texts shown around it, the help
// and a shortened echo of what was typed. The parsing itself is handed to core::readWords, whose
// result is repacked here with its error as a std::string. An echo of up to ECHO_LIMIT characters
// comes back unchanged; one character more gives the first ECHO_LIMIT followed by "...", so the
// result is three longer than the limit.
std::string echoed(std::string_view input) {
    if (input.size() <= ECHO_LIMIT) return std::string(input);
    return std::string(input.substr(0, ECHO_LIMIT)) + "...";
}

// The words are read by the freestanding core that TRKPLAY.COM shares.
ParseResult parseArgs(const std::vector<std::string_view>& argv) {
    // readWords takes a pointer and an int count, so the vector's size is narrowed here; an empty
    // vector passes a count of 0.
    const core::ReadWords read = core::readWords(argv.data(), static_cast<int>(argv.size()));
    ParseResult r;
    r.ok = read.ok;
    // Copied into a string that ParseResult owns, as `read` ends with this call.
    r.error = std::string(read.error.view());
    r.args = read.words;
    return r;
}

std::string helpText() {
    // A std::string has to start the chain, since two literals or a view and a literal do not
    // concatenate with +. USAGE carries no newline: the first "\n" ends its line.
    return std::string(USAGE) +
           "\n"
           "\n"
           "  index      list the tracks, the total time and what is playing\n"
           "  upc        show the disc's catalog number (UPC/EAN)\n"
           "  stop       stop the music\n"
           "  pause      pause the music (a second pause resumes)\n"
           "  resume     play on from where it was paused\n"
           "  outputs    list the sound outputs, for --output\n"
           "  all        play every audio track, in order\n"
           "  N          play track N\n"
           "  N M        play tracks N to M\n"
           "\n"
           "  --analog   let the drive play the disc itself (real drives only)\n"
           "  --output NAME  play to that sound output, not SDL's default\n"
           "  -h, --help show this help\n"
           "  --version  show the version\n"
           "\n"
           "The disc is $TRKPLAY_DEVICE (a drive such as /dev/sr0, a .cue sheet, a .toc\n"
           "or an .nrg image), else the first drive holding an audio disc. A CUE sheet's\n"
           "FILEs may be BINARY or MOTOROLA data of any name, or WAV, FLAC, AIFF, Ogg\n"
           "or MP3 files of 44.1 kHz stereo (one for the disc, or one per track). The\n"
           "music keeps playing after trkplay returns; SDL_AUDIODRIVER chooses the sound\n"
           "driver, --output or $TRKPLAY_OUTPUT one of its outputs. While it plays, the\n"
           "desktop's media keys and player panel steer it (MPRIS, on the session bus).\n"
           "\n"
           "What plays is kept in /run/user/UID/trkplay (else $XDG_RUNTIME_DIR/trkplay,\n"
           "else ~/.cache/trkplay), which must be yours with mode 0700. TRKPLAY_STATE_DIR\n"
           "names another such folder instead, for tests that need one of their own.\n";
}

}  // namespace trkplay
