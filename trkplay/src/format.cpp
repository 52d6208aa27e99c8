// format.cpp: the lines trkplay prints.
#include "trkplay/src/format.h"

#include <cstdio>

namespace trkplay {

std::string msf(int32_t lba) {
    if (lba < 0) lba = 0;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", lba / (75 * 60), lba / 75 % 60, lba % 75);
    return buf;
}

std::string mmss(int32_t frames) {
    if (frames < 0) frames = 0;
    int secs = frames / FRAMES_PER_SECOND;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d", secs / 60, secs % 60);
    return buf;
}

std::string ascii(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (unsigned char c : s) {
        if (c >= 0x80) {
            // One '?' per UTF-8 character, not per byte.
            if ((c & 0xc0) == 0xc0) out += '?';
        } else if (c < 0x20 || c == 0x7f) {
            out += '?';
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string fit(const std::string& s, size_t width) {
    if (s.size() <= width) return s;
    if (width < 3) return s.substr(0, width);
    return s.substr(0, width - 3) + "...";
}

std::vector<std::string> wrap(const std::string& s, size_t width) {
    std::vector<std::string> lines;
    std::string rest = s;
    while (rest.size() > width) {
        size_t cut = rest.rfind(' ', width);
        if (cut == std::string::npos || cut == 0) cut = width;
        lines.push_back(rest.substr(0, cut));
        rest = rest.substr(cut);
        if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    }
    lines.push_back(rest);
    return lines;
}

namespace {

std::string titleOf(const std::string& title, const std::string& performer) {
    std::string t = ascii(title), p = ascii(performer);
    if (!t.empty() && !p.empty()) return t + " / " + p;
    return t.empty() ? p : t;
}

}  // namespace

std::vector<std::string> indexLines(const DiscInfo& disc, const std::optional<NowPlaying>& now) {
    std::vector<std::string> lines;
    // A long path keeps its end: the file name says more than the folders.
    std::string device = ascii(disc.device);
    const size_t room = COLUMNS - 6;
    if (device.size() > room) device = "..." + device.substr(device.size() - (room - 3));
    lines.push_back("Disc: " + device);
    std::string album = titleOf(disc.title, disc.performer);
    if (!album.empty()) lines.push_back(fit("Title: " + album, COLUMNS));
    lines.push_back("Track  Type   Start     Length  Title / Performer");
    int audio = 0;
    for (const Track& t : disc.tracks) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%5d  %-5s  %s  %s   ", t.number, t.audio ? "audio" : "data",
                      msf(t.lsn + 150).c_str(), mmss(t.length()).c_str());
        std::string line = buf;
        std::string name = titleOf(t.title, t.performer);
        if (name.empty()) {
            while (!line.empty() && line.back() == ' ') line.pop_back();
        } else {
            line += fit(name, COLUMNS - line.size());
        }
        lines.push_back(line);
        if (t.audio) ++audio;
    }
    int32_t total = disc.tracks.empty() ? 0 : disc.leadout - disc.tracks.front().lsn;
    lines.push_back("Total time " + mmss(total) + ", " + std::to_string(disc.tracks.size()) +
                    (disc.tracks.size() == 1 ? " track" : " tracks") + " (" + std::to_string(audio) +
                    " audio)");
    if (now) {
        lines.push_back("Now playing: track " + std::to_string(now->track) + ", " + mmss(now->frames) +
                        " into it" + (now->analog ? " (the drive plays it)" : ""));
    } else {
        lines.push_back("Nothing is playing.");
    }
    return lines;
}

std::string upcLine(const DiscInfo& disc) {
    if (disc.catalog) return "Catalog number (UPC/EAN): " + *disc.catalog;
    return "This disc has no catalog number (UPC/EAN).";
}

}  // namespace trkplay
