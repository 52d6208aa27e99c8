// SPDX-License-Identifier: GPL-3.0-or-later
// layout.cpp: what of a disc plays and what can be: pure functions over its tracks, with no
// drive or file behind them, so that the browser's trkplay takes them too.
#include <string>
#include <vector>

#include "trkplay/core/words.h"
#include "trkplay/src/disc.h"

namespace trkplay {

const Track* DiscInfo::track(int number) const {
    for (const Track& t : tracks)
        if (t.number == number) return &t;
    return nullptr;
}

void checkRange(const DiscInfo& disc, int first, int last) {
    // The same check as TRKPLAY.COM's, so both refuse a range in the same words.
    std::vector<core::TrackKind> kinds;
    kinds.reserve(disc.tracks.size());
    for (const Track& t : disc.tracks) kinds.push_back({t.number, t.audio});
    const core::RangeCheck check = core::checkRange(kinds.data(), static_cast<int>(kinds.size()), first, last);
    if (!check.ok) throw Error(std::string(check.error.view()), check.usage);
}

void checkSound(const DiscInfo& disc, int first, int last) {
    for (int n : {first, last}) {
        const Track* t = disc.track(n);
        if (t != nullptr && t->length() <= 0)
            throw Error("track " + std::to_string(n) + " is empty: the sheet gives it no sectors");
    }
    for (const Track& t : disc.tracks) {
        if (t.number < first || t.number > last || !t.audio || t.readable) continue;
        throw Error("track " + std::to_string(t.number) + " cannot be played: " + disc.problem + "; " +
                    readableTracks(disc));
    }
}

std::string readableTracks(const DiscInfo& disc) {
    std::vector<int> ok;
    for (const Track& t : disc.tracks)
        if (t.audio && t.readable) ok.push_back(t.number);
    if (ok.empty()) return "no track can be played";
    // Runs of numbers: "1 to 3, 5".
    std::string s;
    for (size_t i = 0; i < ok.size();) {
        size_t j = i;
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

}  // namespace trkplay
