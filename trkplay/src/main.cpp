// trkplay: a command-line CD player. Plays in the background, like a drive would.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string_view>
#include <vector>

#include "args.hpp"
#include "disc.hpp"
#include "format.hpp"
#include "player.hpp"
#include "state.hpp"

#ifndef TRKPLAY_VERSION
#define TRKPLAY_VERSION "0"
#endif

namespace trkplay {
namespace {

std::optional<NowPlaying> digital_position(const StateDir& dir) {
    if (!running_player(dir)) return std::nullopt;
    NowPlaying now;
    auto status = dir.read(kStatusFile);
    if (status) std::sscanf(status->c_str(), "%d %d", &now.track, &now.frames);
    if (now.track <= 0) return std::nullopt;
    return now;
}

// Stops a drive that was told to play by itself; true if there was one.
bool stop_analog(const StateDir& dir) {
    auto device = dir.read(kAnalogFile);
    if (!device) return false;
    dir.remove(kAnalogFile);
    try {
        Disc disc(*device);
        bool playing = disc.analog_position().has_value();
        disc.analog_stop();
        return playing;
    } catch (const Error&) {
        return false;  // the drive or disc is gone: nothing plays there any more
    }
}

int run(const Args& args) {
    switch (args.command) {
    case Command::Help:
        std::cout << help_text();
        return 0;
    case Command::Version:
        std::cout << "trkplay " TRKPLAY_VERSION " (CADENZO)\n";
        return 0;
    case Command::Stop: {
        StateDir dir;
        FileLock control(dir, kControlLock);
        StopResult r = stop_player(dir);
        bool analog = stop_analog(dir);
        std::cout << (r != StopResult::NothingPlaying || analog ? "Stopped.\n" : "Nothing was playing.\n");
        return 0;
    }
    case Command::Index:
    case Command::Upc: {
        Disc disc(find_device());
        if (args.command == Command::Upc) {
            std::cout << upc_line(disc.info()) << "\n";
            return 0;
        }
        std::optional<NowPlaying> now;
        {
            StateDir dir;
            FileLock control(dir, kControlLock);
            now = digital_position(dir);
        }
        if (!now) {
            if (auto pos = disc.analog_position()) now = NowPlaying{pos->first, pos->second, true};
        }
        for (const std::string& line : index_lines(disc.info(), now)) std::cout << line << "\n";
        return 0;
    }
    case Command::All:
    case Command::Play: {
        std::string device = find_device();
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
        check_range(info, first, last);
        int32_t frames = 0;
        std::vector<Span> spans = play_spans(info, first, last);
        for (const Span& s : spans) frames += s.end - s.begin;

        StateDir dir;
        FileLock control(dir, kControlLock);
        stop_player(dir);
        stop_analog(dir);
        if (args.analog) {
            disc.analog_play(spans.front().begin, spans.back().end);
            dir.write_atomic(kAnalogFile, device);
        } else {
            check_audio();
            spawn_player(device, first, last);
        }
        std::string what = first == last ? "track " + std::to_string(first)
                                         : "tracks " + std::to_string(first) + " to " + std::to_string(last);
        std::cout << fit("Playing " + what + " (" + mmss(frames) + ")" + (args.analog ? " on the drive." : "."),
                         kColumns)
                  << "\n";
        return 0;
    }
    }
    return 0;
}

void error_lines(const std::string& message) {
    for (const std::string& line : wrap("trkplay: " + ascii(message), kColumns)) std::cerr << line << "\n";
}

}  // namespace
}  // namespace trkplay

int main(int argc, char** argv) {
    using namespace trkplay;
    if (argc >= 2 && std::strcmp(argv[1], kPlayerFlag) == 0) return player_main(argc - 2, argv + 2);

    install_cdio_log();  // before any libcdio call, so none of its warnings reach the screen
    std::vector<std::string_view> words(argv + 1, argv + argc);
    ParseResult parsed = parse_args(words);
    if (!parsed.ok) {
        error_lines(parsed.error);
        std::cerr << kUsage << "\n";
        return 2;
    }
    try {
        return run(parsed.args);
    } catch (const Error& e) {
        error_lines(e.what());
        if (e.usage) std::cerr << kUsage << "\n";
        return e.usage ? 2 : 1;
    } catch (const std::exception& e) {
        error_lines(e.what());
        return 1;
    }
}
