// SPDX-License-Identifier: GPL-3.0-or-later
// format.cpp: the lines trkplay prints.
#include "trkplay/src/format.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "trkplay/core/text.h"
#include "trkplay/core/timecode.h"
#include "trkplay/src/text.h"

namespace trkplay {

// The DOS build prints times through the same core, so both say them alike.
std::string msf(std::int32_t lba) { return std::string(core::msf(lba).view()); }

std::string mmss(std::int32_t frames) { return std::string(core::mmss(frames).view()); }

// Bytes from 0xC0 up start a UTF-8 character and become the '?', while the 0x80 to 0xBF bytes that
// follow are dropped: the two bytes of an é (C3 A9) give one '?'.
std::string ascii(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (unsigned char c : s) {
        if (c >= 0x80) {
            // One '?' per UTF-8 character, not per byte.
            if ((c & 0xc0) == 0xc0) out += '?';
        } else if (c < 0x20 || c == 0x7f) {
            // A newline or tab inside a title would break up the printed line, so it is replaced
            // as well.
            out += '?';
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::size_t columnsOf(int fd) {
    if (::isatty(fd) == 0) return WHOLE_LINES;
    winsize size{};
    // A terminal may report 0 columns when it does not know its size, and 1 would leave a width of
    // 0, so both fall through to COLUMNS. A terminal of 120 columns gives 119.
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 1) return size.ws_col - 1u;
    return COLUMNS;
}

// The dots count towards the width: a 12-character text in a width of 10 keeps 7 characters and
// gets "...". Below a width of 3 the dots have no room and the text is simply cut.
std::string fit(const std::string& s, std::size_t width) {
    if (textWidth(s) <= width) return s;
    if (width < 3) return textPrefix(s, width);
    return textPrefix(s, width - 3) + "...";
}

std::vector<std::string> wrap(const std::string& s, std::size_t width) {
    std::vector<std::string> lines;
    // The callback gets a view of each line, and emplace_back copies it into a string of its own.
    core::wrapLines(s, width, [&](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

namespace {

// Gives "title / performer", or whichever of the two there is. With neither it is empty, which
// indexLines takes as nothing to print.
std::string titleOf(const std::string& title, const std::string& performer) {
    std::string t = printable(title), p = printable(performer);
    if (!t.empty() && !p.empty()) return t + " / " + p;
    return t.empty() ? p : t;
}

// The sheet's own words for a track's flags.
std::string flagsOf(const Track& t) {
    std::string f;
    auto add = [&](bool on, const char* word) {
        if (on) f += (f.empty() ? "" : ",") + std::string(word);
    };
    add(t.preEmphasis, "PRE");
    add(t.copyPermitted, "DCP");
    add(t.fourChannel, "4CH");
    add(t.scms, "SCMS");
    return f;
}

}  // namespace

std::string nowPlayingLine(const NowPlaying& now, std::size_t columns) {
    std::string where = "track " + std::to_string(now.track) + ", " + mmss(now.frames) + " into it";
    // This is tested first, so a track that ended early is reported that way whatever otherDisc
    // and paused say.
    if (now.endedEarly)
        return "Nothing is playing: track " + std::to_string(now.track) + " ended early, " + mmss(now.frames) +
               " into it, where its data ends.";
    if (!now.otherDisc.empty()) {
        std::string what = "track " + std::to_string(now.track) + " of " + printable(now.otherDisc);
        std::string at = ", " + mmss(now.frames) + " into it";
        std::string head = std::string(now.paused ? "Paused" : "Playing") + " on another disc: ";
        // Only the other disc's name is cut, so that the time stays readable. With 79 columns, ",
        // 00:06 into it" takes 15 and leaves 64 for the rest.
        return fit(head + what, columns > at.size() ? columns - at.size() : 0) + at;
    }
    return std::string(now.paused ? "Paused: " : "Now playing: ") + where + (now.analog ? " (the drive plays it)" : "");
}

std::vector<std::string> indexLines(const DiscInfo& disc, const std::optional<NowPlaying>& now, std::size_t columns) {
    std::vector<std::string> lines;
    // A long path keeps its end: the file name says more than the folders.
    std::string device = printable(disc.device);
    // "Disc: " takes 6 columns. Raising columns to at least 12 keeps room at 6 or more, so neither
    // this subtraction nor room - 3 below can wrap around.
    const std::size_t room = std::max<std::size_t>(columns, 12) - 6;
    std::size_t width = textWidth(device);
    if (width > room) {
        // With a room of 73 and a path of 80 characters, skip is 10: the last 70 characters stay
        // and the dots fill the other 3. The loop counts only bytes that start a character, so the
        // cut never falls inside one.
        std::size_t skip = width - (room - 3), i = 0;
        for (std::size_t chars = 0; i < device.size(); ++i)
            if ((static_cast<unsigned char>(device[i]) & 0xC0) != 0x80 && chars++ == skip) break;
        device = "..." + device.substr(i);
    }
    lines.push_back("Disc: " + device);
    std::string album = titleOf(disc.title, disc.performer);
    if (!album.empty()) lines.push_back(fit("Title: " + album, columns));
    if (!disc.problem.empty()) {
        for (const std::string& l :
             wrap("Note: " + printable(disc.problem) + "; " + readableTracks(disc) + ".", columns))
            lines.push_back(l);
    }
    // Zero means that no track has a flag, and the whole column is then left out. Otherwise it is
    // at least 5, the length of "Flags", which keeps flagsWidth - 5 below from wrapping.
    std::size_t flagsWidth = 0;
    for (const Track& t : disc.tracks) flagsWidth = std::max(flagsWidth, flagsOf(t).size());
    if (flagsWidth > 0) flagsWidth = std::max<std::size_t>(flagsWidth, 5);
    std::string header = "Track  Type   Start     Length  ";
    if (flagsWidth > 0) header += "Flags" + std::string(flagsWidth - 5 + 2, ' ');
    lines.push_back(header + "Title / Performer");
    int audio = 0;
    // Points at the name last printed, inside disc.tracks, so that tracks sharing a file get one
    // "File:" line above the first of them.
    const std::string* file = nullptr;
    for (const Track& t : disc.tracks) {
        if (!t.file.empty() && (file == nullptr || *file != t.file)) {
            lines.push_back(fit("File: " + printable(t.file), columns));
            file = &t.file;
        }
        char buf[96];
        // Disc times count from 150 sectors (two seconds) before sector 0, hence the 150 added to
        // the start.
        std::snprintf(buf, sizeof buf, "%5d  %-5s  %s  %s   ", t.number, t.audio ? "audio" : "data",
                      msf(t.lsn + 150).c_str(), t.readable ? mmss(t.length()).c_str() : "--:--");
        std::string line = buf;
        if (flagsWidth > 0) {
            std::string f = flagsOf(t);
            line += f + std::string(flagsWidth - f.size() + 2, ' ');
        }
        std::string name = titleOf(t.title, t.performer);
        if (name.empty()) {
            while (!line.empty() && line.back() == ' ') line.pop_back();
        } else {
            line += fit(name, columns > line.size() ? columns - line.size() : 0);
        }
        lines.push_back(line);
        if (t.audio) ++audio;
    }
    // Counted from the first track's start, not from sector 0. The test for an empty list comes
    // first because front() needs an element.
    std::int32_t total = disc.tracks.empty() ? 0 : disc.leadout - disc.tracks.front().lsn;
    lines.push_back("Total time " + mmss(total) + ", " + std::to_string(disc.tracks.size()) +
                    (disc.tracks.size() == 1 ? " track" : " tracks") + " (" + std::to_string(audio) + " audio)");
    if (now) lines.push_back(nowPlayingLine(*now, columns));
    else {
        lines.push_back("Nothing is playing.");
    }
    return lines;
}

std::string upcLine(const DiscInfo& disc) {
    if (disc.catalog) return "Catalog number (UPC/EAN): " + *disc.catalog;
    return "This disc has no catalog number (UPC/EAN).";
}

}  // namespace trkplay
