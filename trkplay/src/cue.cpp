// SPDX-License-Identifier: GPL-3.0-or-later
// cue.cpp: the CUE sheet parser: words, times, track modes and the order of things.
#include "trkplay/src/cue.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "trkplay/src/text.h"

namespace trkplay {
namespace {

// Track modes and the bytes a sector of each takes in a BINARY file.
struct TrackMode {
    std::string_view name;
    bool audio;
    int sectorBytes;
};
constexpr std::array<TrackMode, 10> TRACK_MODES = {{
    {"AUDIO", true, 2352},
    {"CDG", true, 2448},  // audio with its subchannel after every sector
    {"MODE1/2048", false, 2048},
    {"MODE1/2352", false, 2352},
    {"MODE2/2048", false, 2048},
    {"MODE2/2324", false, 2324},
    {"MODE2/2336", false, 2336},
    {"MODE2/2352", false, 2352},
    {"CDI/2336", false, 2336},
    {"CDI/2352", false, 2352},
}};

struct FileTypeName {
    std::string_view name;
    FileType type;
};
constexpr std::array<FileTypeName, 6> FILE_TYPES = {{
    {"BINARY", FileType::Binary},
    {"MOTOROLA", FileType::Motorola},
    {"WAVE", FileType::Wave},
    {"AIFF", FileType::Aiff},
    {"MP3", FileType::Mp3},
    {"FLAC", FileType::Flac},
}};

// CD-Text words some tools write; trkplay has no use for them.
constexpr std::array<std::string_view, 9> IGNORED_WORDS = {"ARRANGER",  "COMPOSER",  "MESSAGE", "DISC_ID",  "GENRE",
                                                           "TOC_INFO1", "TOC_INFO2", "UPC_EAN", "SIZE_INFO"};

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool space(char c) { return c == ' ' || c == '\t'; }

bool allDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Echoed words are cut: a sheet's line may be anything.
std::string shown(std::string_view s) {
    std::string t = printable(s);
    if (textWidth(t) > 40) t = textPrefix(t, 37) + "...";
    return t;
}

// One line split into words; a quoted word keeps its spaces.
class Line {
public:
    Line(std::string_view text, int number) : text_(text), number_(number) {}

    [[noreturn]] void fail(const std::string& what) const { throw SheetError(number_, what); }

    void skipSpace() {
        while (pos_ < text_.size() && space(text_[pos_])) ++pos_;
    }
    bool atEnd() {
        skipSpace();
        return pos_ >= text_.size();
    }
    // The next word, or "" at the end; `quoted` says whether it was in quotes.
    std::string_view word(bool* quoted = nullptr) {
        skipSpace();
        if (quoted) *quoted = false;
        if (pos_ >= text_.size()) return {};
        if (text_[pos_] == '"') {
            size_t close = text_.find('"', pos_ + 1);
            if (close == std::string_view::npos) fail(shown(text_.substr(pos_)) + ": no closing quote");
            std::string_view w = text_.substr(pos_ + 1, close - pos_ - 1);
            pos_ = close + 1;
            if (quoted) *quoted = true;
            return w;
        }
        size_t start = pos_;
        while (pos_ < text_.size() && !space(text_[pos_])) ++pos_;
        return text_.substr(start, pos_ - start);
    }
    // The rest of the line, unquoted if it is one quoted word.
    std::string_view rest() {
        skipSpace();
        std::string_view r = text_.substr(pos_);
        while (!r.empty() && space(r.back())) r.remove_suffix(1);
        pos_ = text_.size();
        if (r.size() >= 2 && r.front() == '"' && r.back() == '"' &&
            r.substr(1, r.size() - 2).find('"') == std::string_view::npos)
            return r.substr(1, r.size() - 2);
        return r;
    }
    void expectEnd(const std::string& what) {
        if (!atEnd()) fail(what + ": unexpected " + shown(text_.substr(pos_)));
    }

private:
    std::string_view text_;
    size_t pos_ = 0;
    int number_;
};

// mm:ss:ff in sectors.
int32_t parseTime(Line& line, const std::string& command, std::string_view w) {
    std::string what = command + " " + shown(w);
    size_t a = w.find(':'), b = a == std::string_view::npos ? a : w.find(':', a + 1);
    if (b == std::string_view::npos || w.find(':', b + 1) != std::string_view::npos)
        line.fail(what + ": not a time (mm:ss:ff)");
    std::string_view mm = w.substr(0, a), ss = w.substr(a + 1, b - a - 1), ff = w.substr(b + 1);
    if (!allDigits(mm) || !allDigits(ss) || !allDigits(ff) || mm.size() > 4 || ss.size() > 2 || ff.size() > 2)
        line.fail(what + ": not a time (mm:ss:ff)");
    int m = std::stoi(std::string(mm)), s = std::stoi(std::string(ss)), f = std::stoi(std::string(ff));
    if (s > 59) line.fail(what + ": seconds must be 0 to 59");
    if (f > 74) line.fail(what + ": frames must be 0 to 74");
    return (m * 60 + s) * 75 + f;
}

int parseNumber(Line& line, const std::string& command, std::string_view w, int lo, int hi, const char* what) {
    if (!allDigits(w) || w.size() > 3) line.fail(command + " " + shown(w) + ": not a number");
    int n = std::stoi(std::string(w));
    if (n < lo || n > hi)
        line.fail(command + " " + shown(w) + ": " + what + " are " + std::to_string(lo) + " to " + std::to_string(hi));
    return n;
}

}  // namespace

const SheetIndex* SheetTrack::index(int indexNumber) const {
    for (const SheetIndex& i : indexes)
        if (i.number == indexNumber) return &i;
    return nullptr;
}

CueSheet parseCueSheet(std::string_view text) {
    CueSheet sheet;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    SheetTrack* track = nullptr;
    // The previous INDEX in the current file: its frame and line.
    int32_t lastIndexFrame = -1;
    int lastIndexLine = 0;
    std::vector<bool> fileHasIndex;

    auto finishTrack = [&]() {
        if (track != nullptr && track->index(1) == nullptr)
            throw SheetError(track->line, "TRACK " + std::to_string(track->number) + " has no INDEX 01");
    };

    int number = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) nl = text.size();
        std::string_view raw = text.substr(pos, nl - pos);
        pos = nl + 1;
        ++number;
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        if (raw.find('\0') != std::string_view::npos) throw SheetError(number, "not text (a NUL byte)");
        Line line(raw, number);
        if (line.atEnd()) continue;
        std::string_view first = line.word();
        std::string command = upper(first);

        if (command == "REM" || command == "CDTEXTFILE" ||
            std::find(IGNORED_WORDS.begin(), IGNORED_WORDS.end(), command) != IGNORED_WORDS.end()) {
            line.rest();
        } else if (command == "CATALOG") {
            std::string_view w = line.word();
            if (w.size() != 13 || !allDigits(w)) line.fail("CATALOG " + shown(w) + ": must be 13 digits");
            line.expectEnd("CATALOG");
            sheet.catalog = std::string(w);
        } else if (command == "TITLE" || command == "PERFORMER" || command == "SONGWRITER") {
            std::string value = decodeText(line.rest());
            if (track == nullptr) {
                (command == "TITLE"       ? sheet.title
                 : command == "PERFORMER" ? sheet.performer
                                          : sheet.songwriter) = value;
            } else {
                (command == "TITLE"       ? track->title
                 : command == "PERFORMER" ? track->performer
                                          : track->songwriter) = value;
            }
        } else if (command == "FILE") {
            SheetFile f;
            f.line = number;
            bool quoted = false;
            line.skipSpace();
            std::string_view name = line.word(&quoted);
            std::string_view type;
            if (quoted) {
                type = line.word();
                line.expectEnd("FILE \"" + shown(name) + "\" " + shown(type));
            } else {
                // Unquoted: the last word is the type, the words before it the name.
                std::string_view all = raw.substr(static_cast<size_t>(first.data() - raw.data()) + first.size());
                while (!all.empty() && space(all.front())) all.remove_prefix(1);
                while (!all.empty() && space(all.back())) all.remove_suffix(1);
                size_t cut = all.find_last_of(" \t");
                if (cut == std::string_view::npos) {
                    name = all;
                    type = {};
                } else {
                    type = all.substr(cut + 1);
                    name = all.substr(0, cut);
                    while (!name.empty() && space(name.back())) name.remove_suffix(1);
                }
            }
            if (name.empty()) line.fail("FILE: no file name");
            if (type.empty()) line.fail("FILE \"" + shown(name) + "\": no file type (BINARY, WAVE, ...)");
            std::string t = upper(type);
            auto known =
                std::find_if(FILE_TYPES.begin(), FILE_TYPES.end(), [&](const FileTypeName& n) { return n.name == t; });
            if (known == FILE_TYPES.end())
                line.fail("FILE \"" + shown(name) + "\" " + shown(type) +
                          ": unknown file type (BINARY, MOTOROLA, WAVE, AIFF, MP3 or FLAC)");
            if (!sheet.files.empty() && !fileHasIndex.back())
                throw SheetError(sheet.files.back().line,
                                 "FILE \"" + shown(sheet.files.back().name) + "\": no INDEX in it");
            f.name = decodeText(name);
            f.rawName = std::string(name);
            f.type = known->type;
            sheet.files.push_back(f);
            fileHasIndex.push_back(false);
            lastIndexFrame = -1;
        } else if (command == "TRACK") {
            std::string_view n = line.word(), mode = line.word();
            if (sheet.files.empty()) line.fail("TRACK " + shown(n) + ": no FILE before it");
            int num = parseNumber(line, "TRACK", n, 1, 99, "track numbers");
            if (track != nullptr && num <= track->number)
                line.fail("TRACK " + shown(n) + ": track numbers must rise (the one before is " +
                          std::to_string(track->number) + ")");
            std::string m = upper(mode);
            if (m.empty()) line.fail("TRACK " + shown(n) + ": no track mode (AUDIO, MODE1/2352, ...)");
            auto known =
                std::find_if(TRACK_MODES.begin(), TRACK_MODES.end(), [&](const TrackMode& t) { return t.name == m; });
            if (known == TRACK_MODES.end()) line.fail("TRACK " + shown(n) + " " + shown(mode) + ": unknown track mode");
            line.expectEnd("TRACK " + shown(n) + " " + shown(mode));
            finishTrack();
            SheetTrack t;
            t.number = num;
            t.audio = known->audio;
            t.sectorBytes = known->sectorBytes;
            t.mode = m;
            t.line = number;
            sheet.tracks.push_back(t);
            track = &sheet.tracks.back();
        } else if (command == "INDEX") {
            std::string_view n = line.word(), time = line.word();
            if (track == nullptr) line.fail("INDEX " + shown(n) + ": no TRACK before it");
            int num = parseNumber(line, "INDEX", n, 0, 99, "index numbers");
            if (time.empty()) line.fail("INDEX " + shown(n) + ": no time (mm:ss:ff)");
            int32_t frame = parseTime(line, "INDEX", time);
            line.expectEnd("INDEX " + shown(n) + " " + shown(time));
            if (track->indexes.empty() && num > 1)
                line.fail("INDEX " + shown(n) + ": the first index of a track is 00 or 01");
            if (!track->indexes.empty() && num <= track->indexes.back().number)
                line.fail("INDEX " + shown(n) + ": index numbers must rise");
            if (!track->indexes.empty() && num != track->indexes.back().number + 1)
                line.fail("INDEX " + shown(n) + ": index numbers must follow one another");
            if (lastIndexFrame >= 0 && frame < lastIndexFrame)
                line.fail("INDEX " + shown(n) + " " + shown(time) + ": comes before the INDEX of line " +
                          std::to_string(lastIndexLine));
            SheetIndex i;
            i.number = num;
            i.file = sheet.files.size() - 1;
            i.frame = frame;
            i.line = number;
            track->indexes.push_back(i);
            lastIndexFrame = frame;
            lastIndexLine = number;
            fileHasIndex.back() = true;
        } else if (command == "PREGAP" || command == "POSTGAP") {
            std::string_view time = line.word();
            if (track == nullptr) line.fail(command + ": no TRACK before it");
            int32_t frames = parseTime(line, command, time);
            line.expectEnd(command + " " + shown(time));
            if (command == "PREGAP" && track->index(1) != nullptr) line.fail("PREGAP: must come before INDEX 01");
            (command == "PREGAP" ? track->pregap : track->postgap) = frames;
        } else if (command == "FLAGS") {
            if (track == nullptr) line.fail("FLAGS: no TRACK before it");
            while (!line.atEnd()) {
                std::string_view w = line.word();
                std::string f = upper(w);
                if (f == "DCP") track->dcp = true;
                else if (f == "4CH") track->fourChannel = true;
                else if (f == "PRE") track->preEmphasis = true;
                else if (f == "SCMS") track->scms = true;
                else if (f != "DATA") line.fail("FLAGS " + shown(w) + ": unknown flag (DCP, 4CH, PRE or SCMS)");
            }
        } else if (command == "ISRC") {
            std::string_view w = line.word();
            if (track == nullptr) line.fail("ISRC: no TRACK before it");
            bool ok = w.size() == 12 && std::all_of(w.begin(), w.end(),
                                                    [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
            if (!ok) line.fail("ISRC " + shown(w) + ": must be 12 letters and digits");
            line.expectEnd("ISRC " + shown(w));
            track->isrc = upper(w);
        } else {
            line.fail(shown(first) + ": not a CUE sheet command");
        }
    }
    if (sheet.files.empty()) throw SheetError(0, "no FILE line: not a CUE sheet");
    if (sheet.tracks.empty())
        throw SheetError(sheet.files.front().line,
                         "FILE \"" + shown(sheet.files.front().name) + "\": no TRACK follows");
    finishTrack();
    if (!fileHasIndex.back())
        throw SheetError(sheet.files.back().line, "FILE \"" + shown(sheet.files.back().name) + "\": no INDEX in it");
    return sheet;
}

}  // namespace trkplay
