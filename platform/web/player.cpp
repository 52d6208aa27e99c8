// SPDX-License-Identifier: GPL-3.0-or-later
// player.cpp: trkplay on the page. The disc in the drive is a CUE sheet in the page's
// memory file system: the demo disc (made here by the demo-disc maker the first time it is
// wanted), or the user's own, given to the page. The sound plays on in the page while the
// title card runs; the page asks for the disc's sectors as it needs them.
#include "platform/web/player.h"

#include <emscripten.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "trkplay/core/words.h"
#include "trkplay/src/args.h"
#include "trkplay/src/disc.h"
#include "trkplay/src/format.h"
#include "trkplay/src/layout.h"
#include "trkplay/src/text.h"

// The demo-disc maker's entry (trkplay/demo/make_demo_disc.cpp, its main renamed).
int makeDemoDisc(int argc, char** argv);

namespace web {

namespace {

constexpr const char* DEMO_FOLDER = "/demo";
constexpr const char* DEMO_SHEET = "cadenzo-demo.cue";

// The disc in the drive: a folder of the memory file system and its sheet's name.
std::string discFolder = DEMO_FOLDER;
std::string discSheet = DEMO_SHEET;

// What plays: the disc read for it and the spans, as the page asked for them.
struct Playing {
    std::unique_ptr<trkplay::Source> source;
    std::vector<trkplay::Span> spans;
    std::vector<std::uint8_t> buffer;
};
std::unique_ptr<Playing> playing;

// clang-format off
#pragma clang diagnostic ignored "-Wextra-semi"
EM_JS(void, jsPlay, (int sectors), { Module.page.play(sectors, Module); });
EM_JS(int, jsStop, (), { return Module.page.stop() ? 1 : 0; });
EM_JS(double, jsPosition, (), { return Module.page.position(); });
EM_JS(int, jsPaused, (), { return Module.page.paused() ? 1 : 0; });
EM_JS(void, jsPause, (int pause), { Module.page.pause(pause !== 0); });
// clang-format on

void makeDemoDiscOnce() {
    struct stat st {};
    const std::string sheet = std::string(DEMO_FOLDER) + "/" + DEMO_SHEET;
    if (::stat(sheet.c_str(), &st) == 0) return;
    ::mkdir(DEMO_FOLDER, 0755);
    std::string program = "make_demo_disc", path = sheet;
    char* argv[] = {program.data(), path.data(), nullptr};
    if (makeDemoDisc(2, argv) != 0) throw trkplay::Error("the demo disc could not be made");
}

// The disc as the Linux trkplay opens a CUE sheet, from its folder, named by its sheet.
std::unique_ptr<trkplay::Source> openDisc() {
    if (discFolder == DEMO_FOLDER) makeDemoDiscOnce();
    if (::chdir(discFolder.c_str()) != 0)
        throw trkplay::Error("cannot open " + discSheet + ": " + std::strerror(errno));
    const int fd = ::open(discSheet.c_str(), O_RDONLY);
    if (fd < 0) throw trkplay::Error("cannot open " + discSheet + ": " + std::strerror(errno));
    return trkplay::openSheet(discSheet, fd);
}

// Sectors into the spans of what plays, or nothing when nothing does.
std::optional<trkplay::NowPlaying> nowPlaying(const trkplay::DiscInfo& disc) {
    if (!playing) return std::nullopt;
    const double at = jsPosition();
    if (at < 0) return std::nullopt;
    auto played = static_cast<std::int32_t>(at);
    for (const trkplay::Span& s : playing->spans) {
        if (played >= s.end - s.begin) {
            played -= s.end - s.begin;
            continue;
        }
        const std::int32_t lsn = s.begin + played;
        for (const trkplay::Track& t : disc.tracks)
            if (lsn >= t.pregap && lsn < t.end) {
                trkplay::NowPlaying now;
                now.track = t.number;
                now.frames = lsn - t.lsn;
                now.paused = jsPaused() != 0;
                return now;
            }
    }
    return std::nullopt;
}

bool stopPlaying() {
    const bool was = jsStop() != 0;
    playing.reset();
    return was;
}

void print(const Output& out, const std::string& line) { out(line + "\n"); }

// The range and sound checks of the Linux trkplay (and TRKPLAY.COM's range words), from
// the pure layout: refused as trkplay refuses them.
void checkTracks(const trkplay::DiscInfo& disc, int first, int last) {
    std::vector<trkplay::core::TrackKind> kinds;
    for (const trkplay::Track& t : disc.tracks) kinds.push_back({t.number, t.audio});
    const trkplay::core::RangeCheck range =
        trkplay::core::checkRange(kinds.data(), static_cast<int>(kinds.size()), first, last);
    if (!range.ok) throw trkplay::Error(std::string(range.error.view()), range.usage);
    if (const std::string problem = trkplay::soundProblem(disc, first, last); !problem.empty())
        throw trkplay::Error(problem);
}

void errorLines(const Output& out, const std::string& message) {
    for (const std::string& line : trkplay::wrap("trkplay: " + trkplay::printable(message), trkplay::COLUMNS))
        print(out, line);
}

void run(const trkplay::Args& args, const Output& out) {
    using trkplay::Command;
    switch (args.command) {
    case Command::Help: out(trkplay::helpText()); return;
    case Command::Version: print(out, "trkplay " CADENZO_VERSION); return;
    case Command::Stop: print(out, stopPlaying() ? "Stopped." : "Nothing was playing."); return;
    case Command::Pause:
    case Command::Resume: {
        const std::unique_ptr<trkplay::Source> disc = playing ? openDisc() : nullptr;
        const auto now = disc ? nowPlaying(disc->info()) : std::nullopt;
        if (!now) {
            print(out, "Nothing is playing.");
            return;
        }
        jsPause(args.command == Command::Pause && !now->paused ? 1 : 0);
        print(out, trkplay::nowPlayingLine(*nowPlaying(disc->info())));
        return;
    }
    case Command::Outputs: print(out, "The browser's own sound output only: the page names no others."); return;
    case Command::Index:
    case Command::Upc: {
        const std::unique_ptr<trkplay::Source> disc = openDisc();
        if (args.command == Command::Upc) {
            print(out, trkplay::upcLine(disc->info()));
            return;
        }
        for (const std::string& line : trkplay::indexLines(disc->info(), nowPlaying(disc->info()))) print(out, line);
        return;
    }
    case Command::All:
    case Command::Play: {
        if (args.analog) throw trkplay::Error("the page has no drive to play by itself: leave out --analog");
        auto next = std::make_unique<Playing>();
        next->source = openDisc();
        const trkplay::DiscInfo& info = next->source->info();
        int first = args.first, last = args.last;
        if (args.command == Command::All) {
            first = last = 0;
            for (const trkplay::Track& t : info.tracks) {
                if (!t.audio) continue;
                if (first == 0) first = t.number;
                last = t.number;
            }
            if (first == 0) throw trkplay::Error("this disc has no audio tracks");
        }
        checkTracks(info, first, last);
        next->spans = trkplay::playSpans(info, first, last);
        std::int32_t frames = 0;
        for (const trkplay::Span& s : next->spans) frames += s.end - s.begin;
        stopPlaying();
        playing = std::move(next);
        jsPlay(frames);
        const std::string what = first == last ? "track " + std::to_string(first)
                                               : "tracks " + std::to_string(first) + " to " + std::to_string(last);
        print(out, trkplay::fit("Playing " + what + " (" + trkplay::mmss(frames) + ").", trkplay::COLUMNS));
        return;
    }
    }
}

}  // namespace

void runPlayer(std::string_view words, const Output& out) {
    std::vector<std::string> owned;
    for (std::size_t at = 0; at < words.size();) {
        if (words[at] == ' ') {
            ++at;
            continue;
        }
        const std::size_t end = std::min(words.find(' ', at), words.size());
        owned.emplace_back(words.substr(at, end - at));
        at = end;
    }
    const std::vector<std::string_view> argv(owned.begin(), owned.end());
    const trkplay::ParseResult parsed = trkplay::parseArgs(argv);
    if (!parsed.ok) {
        errorLines(out, parsed.error);
        print(out, std::string(trkplay::USAGE));
        return;
    }
    try {
        run(parsed.args, out);
    } catch (const trkplay::Error& e) {
        errorLines(out, e.what());
        if (e.usage) print(out, std::string(trkplay::USAGE));
    } catch (const std::exception& e) {
        errorLines(out, e.what());
    }
}

}  // namespace web

// The page's calls into the player: its script calls them by these names.
// NOLINTBEGIN(readability-identifier-naming)
extern "C" {

// `count` sectors of what plays from sector `at` of its spans, as 16-bit little-endian
// stereo at cadenzo_playing_data(); the number of sectors there were (0 past the end).
EMSCRIPTEN_KEEPALIVE int cadenzo_read_playing(int at, int count) {
    using web::playing;
    if (!playing) return 0;
    std::int32_t skip = at, given = 0;
    playing->buffer.assign(static_cast<std::size_t>(count) * trkplay::SECTOR_BYTES, 0);
    for (const trkplay::Span& s : playing->spans) {
        const std::int32_t length = s.end - s.begin;
        if (skip >= length) {
            skip -= length;
            continue;
        }
        const std::int32_t n = std::min(length - skip, count - given);
        try {
            playing->source->read(s.begin + skip, n,
                                  playing->buffer.data() + static_cast<std::size_t>(given) * trkplay::SECTOR_BYTES);
        } catch (const trkplay::Error&) {
            break;  // a file gone short: what plays ends there
        }
        given += n;
        skip = 0;
        if (given == count) break;
    }
    return given;
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* cadenzo_playing_data() {
    return web::playing ? web::playing->buffer.data() : nullptr;
}

// The user's disc: a sheet in a folder of the memory file system, from now on in the drive.
EMSCRIPTEN_KEEPALIVE void cadenzo_load_disc(const char* folder, const char* sheet) {
    web::discFolder = folder;
    web::discSheet = sheet;
}

}  // extern "C"
// NOLINTEND(readability-identifier-naming)
