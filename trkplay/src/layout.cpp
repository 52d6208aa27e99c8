// SPDX-License-Identifier: GPL-3.0-or-later
// layout.cpp: a CUE sheet laid out on the disc from its files' sizes, and the spans to play.
#include "trkplay/src/layout.h"

#include <algorithm>
#include <cstdio>

#include "trkplay/src/text.h"

namespace trkplay {

const Track* DiscInfo::track(int number) const {
    for (const Track& t : tracks)
        if (t.number == number) return &t;
    return nullptr;
}

std::string soundProblem(const DiscInfo& disc, int first, int last) {
    for (int n : {first, last}) {
        const Track* t = disc.track(n);
        if (t != nullptr && t->length() <= 0)
            return "track " + std::to_string(n) + " is empty: the sheet gives it no sectors";
    }
    for (const Track& t : disc.tracks) {
        if (t.number < first || t.number > last || !t.audio || t.readable) continue;
        return "track " + std::to_string(t.number) + " cannot be played: " + disc.problem + "; " + readableTracks(disc);
    }
    return {};
}

std::string readableTracks(const DiscInfo& disc) {
    std::vector<int> ok;
    for (const Track& t : disc.tracks)
        if (t.audio && t.readable) ok.push_back(t.number);
    if (ok.empty()) return "no track can be played";
    // Runs of numbers: "1 to 3, 5".
    std::string s;
    for (std::size_t i = 0; i < ok.size();) {
        std::size_t j = i;
        while (j + 1 < ok.size() && ok[j + 1] == ok[j] + 1) ++j;
        if (!s.empty()) s += ", ";
        s += std::to_string(ok[i]);
        if (j > i) s += (j == i + 1 ? ", " : " to ") + std::to_string(ok[j]);
        i = j + 1;
    }
    return (ok.size() == 1 ? "track " : "tracks ") + s + " can be played";
}

std::vector<Span> playSpans(const DiscInfo& disc, int first, int last) {
    std::vector<Span> spans;
    const Track* prev = nullptr;
    for (const Track& t : disc.tracks) {
        if (t.number < first || t.number > last) continue;
        if (!t.audio) {
            prev = nullptr;
            continue;
        }
        if (prev != nullptr && !spans.empty() && spans.back().end == prev->end)
            spans.back().end = t.end;  // through the pregap, no gap
        else spans.push_back({t.lsn, t.end});
        prev = &t;
    }
    return spans;
}

namespace {

constexpr std::int32_t MAX_DISC_SECTORS = 24 * 60 * 60 * FRAMES_PER_SECOND;

// Turns the part of file f's segments past `have` bytes into missing sectors.
void markMissing(std::vector<Segment>& segments, int f, std::uint64_t have) {
    std::vector<Segment> out;
    std::uint64_t b = 0;
    for (const Segment& s : segments) {
        if (s.file != f) {
            out.push_back(s);
            continue;
        }
        const std::uint64_t bytes = static_cast<std::uint64_t>(s.count) * static_cast<std::uint64_t>(s.sectorBytes);
        if (b + bytes <= have) {
            out.push_back(s);
        } else {
            const auto whole =
                static_cast<std::int32_t>(b >= have ? 0 : (have - b) / static_cast<std::uint64_t>(s.sectorBytes));
            if (whole > 0) out.push_back({s.lsn, whole, s.file, s.byte, s.sectorBytes});
            out.push_back({s.lsn + whole, s.count - whole, MISSING, 0, SECTOR_BYTES});
        }
        b += bytes;
    }
    segments = std::move(out);
}

// The points where a new track's data begins, and where silence goes in.
struct Cut {
    std::int32_t frame;
    std::int32_t silence;  // sectors of silence inserted here, before the marks at this frame
    std::size_t track;     // whose sector size the data from here on has
    int index;             // the INDEX number; -1: a silence only
};

}  // namespace

SheetLayout layOutSheet(const CueSheet& sheet, const std::vector<LayoutFile>& files) {
    SheetLayout out;
    std::vector<Segment>& segments = out.segments;
    out.disc.title = sheet.title;
    out.disc.performer = sheet.performer;
    out.disc.catalog = sheet.catalog;
    const std::size_t nt = sheet.tracks.size();
    // Where each track's INDEX 00 / 01 lands on the disc; later indexes are points inside
    // the track and move neither its start nor its pregap.
    std::vector<std::int32_t> at0(nt, -1), at1(nt, -1);
    std::int32_t lsn = 0;
    // A CD holds 80 minutes; a day of files and gaps is no disc, and would overflow the counts.
    bool tooLong = false;
    auto grow = [&](std::uint64_t n) {
        if (n > static_cast<std::uint64_t>(MAX_DISC_SECTORS - lsn)) tooLong = true;
        else lsn += static_cast<std::int32_t>(n);
        return !tooLong;
    };
    auto notACd = [&] {
        SheetLayout refused;
        refused.error = "the sheet's files and gaps add up to more than 24 hours: not a CD";
        return refused;
    };
    std::string shortNote;
    for (std::size_t f = 0; f < files.size(); ++f) {
        std::vector<Cut> cuts;
        for (std::size_t t = 0; t < nt; ++t) {
            const SheetTrack& tr = sheet.tracks[t];
            for (const SheetIndex& ix : tr.indexes) {
                if (ix.file != f) continue;
                if (ix.number == 1 && tr.pregap > 0) cuts.push_back({ix.frame, tr.pregap, t, -1});
                cuts.push_back({ix.frame, 0, t, ix.number});
            }
            // POSTGAP: silence before the next track's first index, or at the end of the last file.
            if (tr.postgap > 0) {
                if (t + 1 < nt && sheet.tracks[t + 1].indexes.front().file == f)
                    cuts.push_back({sheet.tracks[t + 1].indexes.front().frame, tr.postgap, t, -2});
                else if (t + 1 == nt && f + 1 == files.size()) cuts.push_back({INT32_MAX, tr.postgap, t, -2});
            }
        }
        std::stable_sort(cuts.begin(), cuts.end(), [](const Cut& a, const Cut& b) {
            // At one frame: silence before the marks that follow it.
            if (a.frame != b.frame) return a.frame < b.frame;
            return (a.index < 0) > (b.index < 0);
        });
        // The track whose data runs at the start of this file: the one before the first cut's.
        std::size_t current = 0;
        for (std::size_t t = 0; t < nt; ++t)
            for (const SheetIndex& ix : sheet.tracks[t].indexes)
                if (ix.file < f) current = t;

        const std::uint64_t size = files[f].bytes;
        auto sectorBytes = [&](std::size_t t) { return files[f].audio ? SECTOR_BYTES : sheet.tracks[t].sectorBytes; };
        std::int32_t frame = 0;  // in the file
        std::uint64_t byte = 0;  // where `frame` is in the file
        std::int32_t lastMark = 0;
        std::size_t lastMarkTrack = 0;
        int lastMarkIndex = -1;
        auto addData = [&](std::int32_t upTo) {
            if (upTo <= frame) return true;
            const std::int32_t count = upTo - frame;
            const int sb = sectorBytes(current);
            segments.push_back({lsn, count, static_cast<int>(f), byte, sb});
            if (!grow(static_cast<std::uint64_t>(count))) return false;
            byte += static_cast<std::uint64_t>(count) * static_cast<std::uint64_t>(sb);
            frame = upTo;
            return true;
        };
        for (const Cut& c : cuts) {
            if (c.frame == INT32_MAX) break;
            if (!addData(c.frame)) return notACd();
            if (c.silence > 0) {
                segments.push_back({lsn, c.silence, SILENCE, 0, SECTOR_BYTES});
                if (!grow(static_cast<std::uint64_t>(c.silence))) return notACd();
            }
            if (c.index >= 0) {
                current = c.track;
                if (c.index <= 1) {
                    (c.index == 0 ? at0 : at1)[c.track] = lsn;
                    lastMark = c.frame;
                    lastMarkTrack = c.track;
                    lastMarkIndex = c.index;
                }
            }
        }
        // The rest of the file, as long as it really is.
        const int sb = sectorBytes(current);
        const std::uint64_t left = size > byte ? size - byte : 0;
        const std::uint64_t tailSectors = (left + static_cast<std::uint64_t>(sb) - 1) / static_cast<std::uint64_t>(sb);
        if (tailSectors > static_cast<std::uint64_t>(MAX_DISC_SECTORS)) return notACd();
        const auto tail = static_cast<std::int32_t>(tailSectors);
        if (byte > size || (left == 0 && lastMarkIndex >= 0 && lastMark == frame)) {
            // The sheet puts an index at or past the end of the data: the file is short.
            // Sectors the file holds, counted the way its tracks take them.
            std::uint64_t b = 0;
            std::int32_t haveFrames = 0;
            for (const Segment& s : segments) {
                if (s.file != static_cast<int>(f)) continue;
                const std::uint64_t bytes =
                    static_cast<std::uint64_t>(s.count) * static_cast<std::uint64_t>(s.sectorBytes);
                if (b + bytes >= size) {
                    haveFrames += static_cast<std::int32_t>((size - b) / static_cast<std::uint64_t>(s.sectorBytes));
                    break;
                }
                b += bytes;
                haveFrames += s.count;
            }
            const std::int32_t missing = lastMark + 1 - haveFrames;
            char when[32];
            // In seconds, as a reader takes them: "00:04:13" read as minutes and seconds.
            if (missing >= 4500)
                std::snprintf(when, sizeof when, "%d min %.2f s", missing / 4500, missing % 4500 / 75.0);
            else std::snprintf(when, sizeof when, "%.2f s", missing / 75.0);
            if (shortNote.empty())
                shortNote = printable(files[f].name) + " is shorter than the sheet says, by at least " +
                            std::to_string(missing) + (missing == 1 ? " sector (" : " sectors (") + when + "): INDEX " +
                            (lastMarkIndex == 0 ? "00" : "01") + " of track " +
                            std::to_string(sheet.tracks[lastMarkTrack].number) + " is past its end";
            markMissing(segments, static_cast<int>(f), size);
            // What the sheet says lies past the end still takes its place, so later times stay right.
            segments.push_back({lsn, 1, MISSING, 0, SECTOR_BYTES});
            if (!grow(1)) return notACd();
        } else if (tail > 0) {
            segments.push_back({lsn, tail, static_cast<int>(f), byte, sb});
            if (!grow(static_cast<std::uint64_t>(tail))) return notACd();
        }
        for (const Cut& c : cuts)
            if (c.frame == INT32_MAX) {
                segments.push_back({lsn, c.silence, SILENCE, 0, SECTOR_BYTES});
                if (!grow(static_cast<std::uint64_t>(c.silence))) return notACd();
            }
    }
    out.disc.leadout = lsn;
    out.disc.problem = shortNote;

    for (std::size_t t = 0; t < nt; ++t) {
        const SheetTrack& s = sheet.tracks[t];
        Track tr;
        tr.number = s.number;
        tr.audio = s.audio;
        tr.lsn = at1[t];
        tr.pregap = tr.lsn - s.pregap;
        if (at0[t] >= 0) tr.pregap = std::min(tr.pregap, at0[t]);
        tr.title = s.title;
        tr.performer = s.performer;
        tr.isrc = s.isrc;
        tr.file = files[s.index(1)->file].name;
        tr.preEmphasis = s.preEmphasis;
        tr.copyPermitted = s.dcp;
        tr.fourChannel = s.fourChannel;
        tr.scms = s.scms;
        out.disc.tracks.push_back(tr);
    }
    for (std::size_t t = 0; t < nt; ++t) {
        Track& tr = out.disc.tracks[t];
        tr.end = t + 1 < nt ? out.disc.tracks[t + 1].pregap : out.disc.leadout;
        if (tr.end < tr.lsn) tr.end = tr.lsn;
        tr.readable = true;
        for (const Segment& s : segments)
            if (s.file == MISSING && s.lsn < tr.end && s.lsn + s.count > tr.lsn) tr.readable = false;
    }
    return out;
}

}  // namespace trkplay
