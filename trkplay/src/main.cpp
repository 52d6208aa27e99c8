// SPDX-License-Identifier: GPL-3.0-or-later
// trkplay: a command-line CD player. Plays in the background, like a drive would.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string_view>
#include <vector>

#include "trkplay/src/args.h"
#include "trkplay/src/disc.h"
#include "trkplay/src/format.h"
#include "trkplay/src/player.h"
#include "trkplay/src/state.h"
#include "trkplay/src/text.h"

#ifndef CADENZO_VERSION
#error "CADENZO_VERSION must be defined by the build"
#endif
#ifndef TRKPLAY_DEMO_DISC
#error "TRKPLAY_DEMO_DISC must be defined by the build"
#endif

namespace trkplay {
namespace {

std::optional<NowPlaying> digitalPosition(const StateDir& dir) {
    if (!runningPlayer(dir)) return std::nullopt;
    NowPlaying now;
    auto status = dir.read(STATUS_FILE);
    if (status) std::sscanf(status->c_str(), "%d %d", &now.track, &now.frames);
    if (now.track <= 0) return std::nullopt;
    return now;
}

// $TRKPLAY_DEVICE, else a drive with an audio disc; Disc checks what it is.
std::string chosenDevice() {
    const char* given = std::getenv("TRKPLAY_DEVICE");
    std::string device;
    try {
        device = findDevice();
    } catch (const Error& e) {
        if (given != nullptr && *given != '\0') throw;
        throw Error(std::string(e.what()) + ", such as the demo disc " TRKPLAY_DEMO_DISC);
    }
    return device;
}

// Stops a drive that was told to play by itself; true if there was one.
bool stopAnalog(const StateDir& dir) {
    auto device = dir.read(ANALOG_FILE);
    if (!device) return false;
    dir.remove(ANALOG_FILE);
    try {
        Disc disc(*device);
        bool playing = disc.analogPosition().has_value();
        disc.analogStop();
        return playing;
    } catch (const Error&) {
        return false;  // the drive or disc is gone: nothing plays there any more
    }
}

int run(const Args& args) {
    switch (args.command) {
    case Command::Help: std::cout << helpText(); return 0;
    case Command::Version: std::cout << "trkplay " CADENZO_VERSION "\n"; return 0;
    case Command::Stop: {
        StateDir dir;
        FileLock control(dir, CONTROL_LOCK);
        StopResult r = stopPlayer(dir);
        bool analog = stopAnalog(dir);
        std::cout << (r != StopResult::NothingPlaying || analog ? "Stopped.\n" : "Nothing was playing.\n");
        return 0;
    }
    case Command::Index:
    case Command::Upc: {
        Disc disc(chosenDevice());
        if (args.command == Command::Upc) {
            std::cout << toLocale(upcLine(disc.info())) << "\n";
            return 0;
        }
        // Listing the tracks needs no state: a state folder that cannot be used only
        // means that what the player plays cannot be known.
        std::optional<NowPlaying> now;
        std::string unknown;
        try {
            StateDir dir;
            FileLock control(dir, CONTROL_LOCK);
            now = digitalPosition(dir);
        } catch (const StateError& e) {
            unknown = e.brief;
        } catch (const Error& e) {
            unknown = e.what();
        }
        if (!now) {
            if (auto pos = disc.analogPosition()) now = NowPlaying{pos->first, pos->second, true};
        }
        std::vector<std::string> lines = indexLines(disc.info(), now);
        if (!now && !unknown.empty())
            lines.back() = fit(printable("What is playing cannot be known: " + unknown + "."), COLUMNS);
        for (const std::string& line : lines) std::cout << toLocale(line) << "\n";
        return 0;
    }
    case Command::All:
    case Command::Play: {
        std::string device = chosenDevice();
        Disc disc(device);
        const DiscInfo& info = disc.info();
        int first = args.first, last = args.last;
        if (args.command == Command::All) {
            first = last = 0;
            for (const Track& t : info.tracks) {
                if (!t.audio) continue;
                if (first == 0) first = t.number;
                last = t.number;
            }
            if (first == 0) throw Error("this disc has no audio tracks");
        }
        checkRange(info, first, last);
        checkSound(info, first, last);
        int32_t frames = 0;
        std::vector<Span> spans = playSpans(info, first, last);
        for (const Span& s : spans) frames += s.end - s.begin;

        StateDir dir;
        FileLock control(dir, CONTROL_LOCK);
        stopPlayer(dir);
        stopAnalog(dir);
        if (args.analog) {
            disc.analogPlay(spans.front().begin, spans.back().end);
            dir.writeAtomic(ANALOG_FILE, absolutePath(device));
        } else {
            checkAudio();
            spawnPlayer(device, first, last);
        }
        std::string what = first == last ? "track " + std::to_string(first)
                                         : "tracks " + std::to_string(first) + " to " + std::to_string(last);
        std::cout << fit("Playing " + what + " (" + mmss(frames) + ")" + (args.analog ? " on the drive." : "."),
                         COLUMNS)
                  << "\n";
        return 0;
    }
    }
    return 0;
}

void errorLines(const std::string& message) {
    for (const std::string& line : wrap("trkplay: " + printable(message), COLUMNS)) std::cerr << toLocale(line) << "\n";
}

}  // namespace
}  // namespace trkplay

int main(int argc, char** argv) {
    using namespace trkplay;
    if (argc >= 2 && std::strcmp(argv[1], PLAYER_FLAG) == 0) return playerMain(argc - 2, argv + 2);

    useLocaleEncoding();
    std::vector<std::string_view> words(argv + 1, argv + argc);
    ParseResult parsed = parseArgs(words);
    if (!parsed.ok) {
        errorLines(parsed.error);
        std::cerr << USAGE << "\n";
        return 2;
    }
    try {
        return run(parsed.args);
    } catch (const Error& e) {
        errorLines(e.what());
        if (e.usage) std::cerr << USAGE << "\n";
        return e.usage ? 2 : 1;
    } catch (const std::exception& e) {
        errorLines(e.what());
        return 1;
    }
}
