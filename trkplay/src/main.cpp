// SPDX-License-Identifier: GPL-3.0-or-later
// trkplay: a command-line CD player. Plays in the background, like a drive would.

#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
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

// The same disc: the same file (or drive) whatever the path, else the same path.
bool sameDisc(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino && sa.st_rdev == sb.st_rdev;
    return absolutePath(a) == absolutePath(b);
}

std::optional<PlayerStatus> playerStatus(const StateDir& dir) {
    if (!runningPlayer(dir)) return std::nullopt;
    auto text = dir.read(STATUS_FILE);
    return text ? parseStatus(*text) : std::nullopt;
}

// What the player plays, as index says it of the disc `device`: this disc's track, or
// another disc's; or, with no player, where this disc's music ended early.
std::optional<NowPlaying> digitalPosition(const StateDir& dir, const std::string& device) {
    std::optional<PlayerStatus> status = playerStatus(dir);
    bool ended = false;
    if (!status) {
        auto text = dir.read(ENDED_FILE);
        if (text) status = parseStatus(*text);
        ended = status.has_value();
    }
    if (!status) return std::nullopt;
    NowPlaying now;
    now.track = status->track;
    now.frames = status->frames;
    now.paused = status->paused;
    bool same = status->device.empty() || sameDisc(status->device, device);
    if (ended) {
        if (!same) return std::nullopt;
        now.endedEarly = true;
    } else if (!same) {
        now.otherDisc = status->title.empty() ? status->device.substr(status->device.rfind('/') + 1) : status->title;
    }
    return now;
}

// The demo disc that is there to be named: beside this trkplay (installed, or in its build
// tree), else where the build installs it; empty when there is none.
std::string demoDisc() {
    std::error_code error;
    const std::filesystem::path bin = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
    for (const std::filesystem::path& demo :
         {bin / ".." / "share" / "cadenzo" / "cadenzo-demo.cue", bin / ".." / "demo" / "cadenzo-demo.cue",
          std::filesystem::path(TRKPLAY_DEMO_DISC)}) {
        if (!error && std::filesystem::is_regular_file(demo, error))
            return std::filesystem::weakly_canonical(demo, error).string();
        error.clear();
    }
    return {};
}

// Signals that would end trkplay are held while a play starts, so that it either
// completes and says so, or nothing plays.
class HeldSignals {
public:
    HeldSignals() {
        sigemptyset(&held_);
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&held_, sig);
        ::sigprocmask(SIG_BLOCK, &held_, &before_);
    }
    ~HeldSignals() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }  // a held one ends trkplay here
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;
    bool arrived() const {
        sigset_t pending;
        sigemptyset(&pending);
        ::sigpending(&pending);
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            if (sigismember(&pending, sig) == 1) return true;
        return false;
    }

private:
    sigset_t held_{}, before_{};
};

// The sound output asked for: --output, else $TRKPLAY_OUTPUT, else SDL's default.
std::string chosenOutput(const Args& args) {
    if (!args.output.empty()) return std::string(args.output);
    const char* given = std::getenv("TRKPLAY_OUTPUT");
    return given != nullptr ? given : "";
}

// Pauses the player (or resumes it, when it is paused and resume is asked or pause is
// asked again), and says where it is once the player has done so.
int pauseOrResume(bool resume) {
    StateDir dir;
    FileLock control(dir, CONTROL_LOCK);
    std::optional<PlayerStatus> status = playerStatus(dir);
    if (!status) {
        std::cout << "Nothing is playing.\n";
        return 0;
    }
    bool pause = !resume && !status->paused;
    if (status->paused != pause) {
        if (!signalPlayer(dir, pause ? PAUSE_SIGNAL : RESUME_SIGNAL)) {
            std::cout << "Nothing is playing.\n";
            return 0;
        }
        // The player says so in its status at once; a player that has ended meanwhile
        // (the music ran out) leaves none.
        for (int waited = 0; waited < 2000; waited += 2) {
            status = playerStatus(dir);
            if (!status || status->paused == pause) break;
            timespec ts{0, 2000000};
            ::nanosleep(&ts, nullptr);
        }
        if (!status) {
            std::cout << "Nothing is playing.\n";
            return 0;
        }
        if (status->paused != pause) throw Error("the player did not answer");
    }
    NowPlaying now;
    now.track = status->track;
    now.frames = status->frames;
    now.paused = status->paused;
    std::cout << nowPlayingLine(now) << "\n";
    return 0;
}

// $TRKPLAY_DEVICE, else a drive with an audio disc; Disc checks what it is.
std::string chosenDevice() {
    const char* given = std::getenv("TRKPLAY_DEVICE");
    std::string device;
    try {
        device = findDevice();
    } catch (const Error& e) {
        if (given != nullptr && *given != '\0') throw;
        const std::string demo = demoDisc();
        if (demo.empty()) throw;
        throw Error(std::string(e.what()) + ", such as the demo disc " + demo);
    }
    return device;
}

// The disc the background player plays (the absolute path its status records), if one
// plays: a shell without TRKPLAY_DEVICE can still list it.
std::optional<std::string> playingDisc() {
    try {
        StateDir dir;
        FileLock control(dir, CONTROL_LOCK);
        const std::optional<PlayerStatus> status = playerStatus(dir);
        if (status && !status->device.empty()) return status->device;
    } catch (const Error&) {
    }
    return std::nullopt;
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
        StopResult r = stopPlayer(dir, 150, StopWait::Released);
        bool analog = stopAnalog(dir);
        std::cout << (r != StopResult::NothingPlaying || analog ? "Stopped.\n" : "Nothing was playing.\n");
        return 0;
    }
    case Command::Pause:
    case Command::Resume: return pauseOrResume(args.command == Command::Resume);
    case Command::Outputs: {
        std::vector<std::string> names = soundOutputs();
        if (names.empty()) std::cout << "SDL's default output only: this sound driver names no others.\n";
        for (const std::string& name : names) std::cout << toLocale(printable(name)) << "\n";
        return 0;
    }
    case Command::Index:
    case Command::Upc: {
        std::string device, note;
        try {
            device = chosenDevice();
        } catch (const Error&) {
            // Without TRKPLAY_DEVICE and a drive, the disc that plays is the one meant.
            const char* given = std::getenv("TRKPLAY_DEVICE");
            std::optional<std::string> playing;
            if (given == nullptr || *given == '\0') playing = playingDisc();
            if (!playing) throw;
            device = *playing;
            note = "TRKPLAY_DEVICE is not set and no drive holds a disc: this is the disc that plays.";
        }
        Disc disc(device);
        for (const std::string& line : wrap(note, columnsOf(STDOUT_FILENO)))
            if (!note.empty()) std::cout << line << "\n";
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
            now = digitalPosition(dir, device);
        } catch (const StateError& e) {
            unknown = e.brief;
        } catch (const Error& e) {
            unknown = e.what();
        }
        if (!now) {
            if (auto pos = disc.analogPosition()) {
                now = NowPlaying{};
                now->track = pos->first;
                now->frames = pos->second;
                now->analog = true;
            }
        }
        const size_t columns = columnsOf(STDOUT_FILENO);
        std::vector<std::string> lines = indexLines(disc.info(), now, columns);
        if (!now && !unknown.empty())
            lines.back() = fit(printable("What is playing cannot be known: " + unknown + "."), columns);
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

        std::string output = chosenOutput(args);
        StateDir dir;
        FileLock control(dir, CONTROL_LOCK);
        const HeldSignals held;
        stopPlayer(dir);
        stopAnalog(dir);
        if (args.analog) {
            disc.analogPlay(spans.front().begin, spans.back().end);
            dir.writeAtomic(ANALOG_FILE, absolutePath(device));
        } else {
            spawnPlayer(device, first, last, output);
        }
        if (held.arrived()) {
            // Ctrl+C came while it started: nothing plays, and the signal ends trkplay.
            if (args.analog) stopAnalog(dir);
            else stopPlayer(dir);
            return 1;
        }
        std::string what = first == last ? "track " + std::to_string(first)
                                         : "tracks " + std::to_string(first) + " to " + std::to_string(last);
        std::cout << fit("Playing " + what + " (" + mmss(frames) + ")" + (args.analog ? " on the drive." : "."),
                         columnsOf(STDOUT_FILENO))
                  << "\n"
                  << std::flush;  // said while Ctrl+C is held: it cannot end trkplay halfway
        return 0;
    }
    }
    return 0;
}

void errorLines(const std::string& message) {
    for (const std::string& line : wrap("trkplay: " + printable(message), columnsOf(STDERR_FILENO)))
        std::cerr << toLocale(line) << "\n";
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
