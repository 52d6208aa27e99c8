// SPDX-License-Identifier: GPL-3.0-or-later
// cue.cpp: the CUE sheet parser: a handler for each command, and the order of things.
#include "trkplay/src/cue.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>

#include "common/utf8.h"
#include "trkplay/src/text.h"

namespace trkplay {
namespace {

// Track modes and the bytes a sector of each takes in a BINARY file.
struct TrackMode {
    std::string_view name;
    bool audio;
    // Kept in each track as it is read, so that code placing sectors in a BINARY file need not
    // look up the mode again.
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

// The names are in capitals and are compared with upper(word), which is what makes a sheet's
// keywords case-insensitive.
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

std::string upper(std::string_view s) {
    // The cast to unsigned char is needed: toupper is undefined for the negative values that bytes
    // above 0x7F have where char is signed.
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool space(char c) { return c == ' ' || c == '\t'; }

// False for an empty word, so that a caller may pass a word that passed this test to std::stoi,
// once its length is bounded too.
bool allDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Echoed words are cut: a sheet's line may be anything.
std::string shown(std::string_view s) {
    std::string t = printable(s);
    // 37 columns and the three dots make 40, so a cut word is no wider than the longest uncut one.
    if (textWidth(t) > 40) t = textPrefix(t, 37) + "...";
    return t;
}

// One line split into words; a quoted word keeps its spaces. The first failure on it is
// kept in `error`; what is read after one is of no use, and the handler returns.
class Line {
public:
    // `error` is the Reader's own, held by reference: a failure noted here also stops
    // parseCueSheet's loop. `text` is a view and must outlive the Line and the words taken from
    // it.
    Line(std::string_view text, int number, std::optional<SheetError>& error)
        : text_(text), number_(number), error_(error) {}

    void fail(const std::string& what) const {
        if (!error_) error_ = SheetError{number_, what};
    }
    bool failed() const { return error_.has_value(); }
    int number() const { return number_; }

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
            // A quoted word has no escapes: it ends at the next quote, whatever comes before that.
            const std::size_t close = text_.find('"', pos_ + 1);
            if (close == std::string_view::npos) {
                fail(shown(text_.substr(pos_)) + ": no closing quote");
                // Nothing more can be read after an open quote, so the line counts as used up and
                // a loop over its words ends.
                pos_ = text_.size();
                return {};
            }
            const std::string_view w = text_.substr(pos_ + 1, close - pos_ - 1);
            pos_ = close + 1;
            if (quoted) *quoted = true;
            return w;
        }
        // A quote inside an unquoted word is an ordinary character; blanks alone end it.
        const std::size_t start = pos_;
        while (pos_ < text_.size() && !space(text_[pos_])) ++pos_;
        return text_.substr(start, pos_ - start);
    }
    // The rest of the line, unquoted if it is one quoted word.
    std::string_view rest() {
        skipSpace();
        std::string_view r = text_.substr(pos_);
        while (!r.empty() && space(r.back())) r.remove_suffix(1);
        pos_ = text_.size();
        // The size test keeps a lone quote from matching as both ends. With another quote inside,
        // as in "A" and "B", the outer pair does not belong together and the text stays as it is.
        if (r.size() >= 2 && r.front() == '"' && r.back() == '"' &&
            r.substr(1, r.size() - 2).find('"') == std::string_view::npos)
            return r.substr(1, r.size() - 2);
        return r;
    }
    // What is left of the line, without the blanks around it; nothing is taken.
    std::string_view left() const {
        // Works on a copy of the view and leaves pos_ alone, so file() can look at the whole line
        // before it takes a word.
        std::string_view all = text_.substr(pos_);
        while (!all.empty() && space(all.front())) all.remove_prefix(1);
        while (!all.empty() && space(all.back())) all.remove_suffix(1);
        return all;
    }
    // True when nothing is left and nothing failed earlier, so a handler can make this its last
    // check before it stores anything.
    bool expectEnd(const std::string& what) {
        if (!atEnd()) fail(what + ": unexpected " + shown(text_.substr(pos_)));
        return !failed();
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    int number_;
    std::optional<SheetError>& error_;
};

// mm:ss:ff in sectors.
std::optional<std::int32_t> parseTime(Line& line, const std::string& command, std::string_view w) {
    const std::string what = command + " " + shown(w);
    // With no first colon b becomes npos as well, so one test catches both missing colons; the
    // search after b catches a third one.
    const std::size_t a = w.find(':'), b = a == std::string_view::npos ? a : w.find(':', a + 1);
    if (b == std::string_view::npos || w.find(':', b + 1) != std::string_view::npos) {
        line.fail(what + ": not a time (mm:ss:ff)");
        return std::nullopt;
    }
    const std::string_view mm = w.substr(0, a), ss = w.substr(a + 1, b - a - 1), ff = w.substr(b + 1);
    // The length limits keep stoi and the sum in range: 9999 minutes come to about 45 million
    // sectors. Minutes may pass 99, as an image may be longer than a disc.
    if (!allDigits(mm) || !allDigits(ss) || !allDigits(ff) || mm.size() > 4 || ss.size() > 2 || ff.size() > 2) {
        line.fail(what + ": not a time (mm:ss:ff)");
        return std::nullopt;
    }
    const int m = std::stoi(std::string(mm)), s = std::stoi(std::string(ss)), f = std::stoi(std::string(ff));
    if (s > 59) line.fail(what + ": seconds must be 0 to 59");
    if (f > 74) line.fail(what + ": frames must be 0 to 74");
    if (line.failed()) return std::nullopt;
    // 75 sectors make a second. 03:25:40 gives (3 * 60 + 25) * 75 + 40 = 15415.
    return (m * 60 + s) * 75 + f;
}

std::optional<int> parseNumber(Line& line, const std::string& command, std::string_view w, int lo, int hi,
                               const char* what) {
    // Three digits are let through although the limits in use end at 99, so that 100 is told the
    // allowed range and not that it is no number. Leading zeros are fine: 01 is 1.
    if (!allDigits(w) || w.size() > 3) {
        line.fail(command + " " + shown(w) + ": not a number");
        return std::nullopt;
    }
    const int n = std::stoi(std::string(w));
    if (n < lo || n > hi) {
        line.fail(command + " " + shown(w) + ": " + what + " are " + std::to_string(lo) + " to " + std::to_string(hi));
        return std::nullopt;
    }
    return n;
}

// What the handlers share while a sheet is read.
struct Reader {
    // Handlers fill this in as they go; parseCueSheet gives it out only when no error was set.
    CueSheet sheet;
    std::optional<SheetError> error;
    // The track that INDEX, FLAGS and the like belong to, null before the first TRACK. It points
    // into sheet.tracks, so it has to be set anew after each push_back, which may move the
    // elements.
    SheetTrack* track = nullptr;
    // The previous INDEX in the current file: its frame and line.
    std::int32_t lastIndexFrame = -1;
    // Kept for the message about an INDEX out of order.
    int lastIndexLine = 0;
    // One entry for each of sheet.files, in the same order; file() adds to both together.
    std::vector<bool> fileHasIndex;

    // The first failure wins, as in Line::fail.
    void fail(int line, const std::string& what) {
        if (!error) error = SheetError{line, what};
    }
    // A track ends at the next TRACK or at the end of the sheet.
    bool finishTrack() {
        // Not asked at a new FILE: a track may have INDEX 00 at the end of one file and INDEX 01
        // at the start of the next.
        if (track != nullptr && track->index(1) == nullptr)
            fail(track->line, "TRACK " + std::to_string(track->number) + " has no INDEX 01");
        return !error;
    }
    // The same check for the newest FILE, made when another FILE comes and at the end of the
    // sheet. With no file yet it passes.
    bool finishFile() {
        if (!sheet.files.empty() && !fileHasIndex.back())
            fail(sheet.files.back().line, "FILE \"" + shown(sheet.files.back().name) + "\": no INDEX in it");
        return !error;
    }
};

using Handler = void (*)(Reader&, Line&, const std::string& command);

void ignore(Reader&, Line& line, const std::string&) { line.rest(); }

// A word of the wrong form is refused, but the check digit is not verified. A second CATALOG
// replaces the first.
void catalog(Reader& r, Line& line, const std::string&) {
    const std::string_view w = line.word();
    if (w.size() != 13 || !allDigits(w)) return line.fail("CATALOG " + shown(w) + ": must be 13 digits");
    if (line.expectEnd("CATALOG")) r.sheet.catalog = std::string(w);
}

void text(Reader& r, Line& line, const std::string& command) {
    std::string value = decodeText(line.rest());
    // Before the first TRACK the words describe the disc, after it the current track. A repeated
    // command overwrites the earlier value.
    std::string& title = r.track ? r.track->title : r.sheet.title;
    std::string& performer = r.track ? r.track->performer : r.sheet.performer;
    std::string& songwriter = r.track ? r.track->songwriter : r.sheet.songwriter;
    (command == "TITLE" ? title : command == "PERFORMER" ? performer : songwriter) = std::move(value);
}

void file(Reader& r, Line& line, const std::string&) {
    SheetFile f;
    f.line = line.number();
    bool quoted = false;
    // Taken before word() moves on, because an unquoted name with blanks has to be split from the
    // end of the line.
    const std::string_view all = line.left();
    std::string_view name = line.word(&quoted);
    std::string_view type;
    if (line.failed()) return;
    if (quoted) {
        type = line.word();
        if (!line.expectEnd("FILE \"" + shown(name) + "\" " + shown(type))) return;
    } else {
        // Unquoted: the last word is the type, the words before it the name.
        const std::size_t cut = all.find_last_of(" \t");
        // For `my disc.bin BINARY` the last blank parts the type BINARY from the name `my
        // disc.bin`. A single word is taken as the name, and the missing type is then reported
        // below.
        if (cut == std::string_view::npos) {
            name = all;
        } else {
            type = all.substr(cut + 1);
            name = all.substr(0, cut);
            while (!name.empty() && space(name.back())) name.remove_suffix(1);
        }
    }
    if (name.empty()) return line.fail("FILE: no file name");
    if (type.empty()) return line.fail("FILE \"" + shown(name) + "\": no file type (BINARY, WAVE, ...)");
    const std::string t = upper(type);
    const auto* known =
        std::find_if(FILE_TYPES.begin(), FILE_TYPES.end(), [&](const FileTypeName& n) { return n.name == t; });
    if (known == FILE_TYPES.end())
        return line.fail("FILE \"" + shown(name) + "\" " + shown(type) +
                         ": unknown file type (BINARY, MOTOROLA, WAVE, AIFF, MP3 or FLAC)");
    // Checks the file before this one, so it has to run before the new file is pushed. It comes
    // after this line's own checks, whose errors are reported first.
    if (!r.finishFile()) return;
    f.name = decodeText(name);
    // The bytes as the sheet has them (after any UTF-16 conversion), beside the decoded name.
    f.rawName = std::string(name);
    f.type = known->type;
    r.sheet.files.push_back(f);
    r.fileHasIndex.push_back(false);
    // Times count from the start of a file, so the first INDEX in a new one may be lower than the
    // last one in the file before.
    r.lastIndexFrame = -1;
}

void track(Reader& r, Line& line, const std::string&) {
    // Declarators are evaluated left to right, so n is the first word and mode the second. At the
    // end of the line a word is "".
    const std::string_view n = line.word(), mode = line.word();
    if (r.sheet.files.empty()) return line.fail("TRACK " + shown(n) + ": no FILE before it");
    const std::optional<int> number = parseNumber(line, "TRACK", n, 1, 99, "track numbers");
    if (!number) return;
    // Numbers must rise but may skip, and the first need not be 1.
    if (r.track != nullptr && *number <= r.track->number)
        return line.fail("TRACK " + shown(n) + ": track numbers must rise (the one before is " +
                         std::to_string(r.track->number) + ")");
    const std::string m = upper(mode);
    if (m.empty()) return line.fail("TRACK " + shown(n) + ": no track mode (AUDIO, MODE1/2352, ...)");
    const auto* known =
        std::find_if(TRACK_MODES.begin(), TRACK_MODES.end(), [&](const TrackMode& t) { return t.name == m; });
    if (known == TRACK_MODES.end()) return line.fail("TRACK " + shown(n) + " " + shown(mode) + ": unknown track mode");
    // finishTrack looks at the previous track, while r.track still points to it.
    if (!line.expectEnd("TRACK " + shown(n) + " " + shown(mode)) || !r.finishTrack()) return;
    SheetTrack t;
    t.number = *number;
    t.audio = known->audio;
    t.sectorBytes = known->sectorBytes;
    t.mode = m;
    t.line = line.number();
    r.sheet.tracks.push_back(t);
    // After the push_back, which may have left the old pointer dangling.
    r.track = &r.sheet.tracks.back();
}

void index(Reader& r, Line& line, const std::string&) {
    const std::string_view n = line.word(), time = line.word();
    if (r.track == nullptr) return line.fail("INDEX " + shown(n) + ": no TRACK before it");
    const std::optional<int> number = parseNumber(line, "INDEX", n, 0, 99, "index numbers");
    if (!number) return;
    if (time.empty()) return line.fail("INDEX " + shown(n) + ": no time (mm:ss:ff)");
    const std::optional<std::int32_t> frame = parseTime(line, "INDEX", time);
    if (!frame || !line.expectEnd("INDEX " + shown(n) + " " + shown(time))) return;
    std::vector<SheetIndex>& indexes = r.track->indexes;
    // After this, two checks hold the numbers to steps of one: 01 then 01 fails as not rising, 01
    // then 03 as not following. A track thus has 00, 01, 02... or 01, 02... without gaps.
    if (indexes.empty() && *number > 1)
        return line.fail("INDEX " + shown(n) + ": the first index of a track is 00 or 01");
    if (!indexes.empty() && *number <= indexes.back().number)
        return line.fail("INDEX " + shown(n) + ": index numbers must rise");
    if (!indexes.empty() && *number != indexes.back().number + 1)
        return line.fail("INDEX " + shown(n) + ": index numbers must follow one another");
    // lastIndexFrame carries over from one track to the next within a file, so the order holds
    // across tracks too. The same time twice is allowed; -1 means no INDEX in this file yet.
    if (r.lastIndexFrame >= 0 && *frame < r.lastIndexFrame)
        return line.fail("INDEX " + shown(n) + " " + shown(time) + ": comes before the INDEX of line " +
                         std::to_string(r.lastIndexLine));
    // Records the newest file for each index, which is how the indexes of one track can lie in two
    // files.
    indexes.push_back({*number, r.sheet.files.size() - 1, *frame, line.number()});
    r.lastIndexFrame = *frame;
    r.lastIndexLine = line.number();
    r.fileHasIndex.back() = true;
}

// Serves PREGAP and POSTGAP, told apart by the command word, which arrives in capitals. Their
// lengths are kept on the track and do not touch the INDEX times.
void gap(Reader& r, Line& line, const std::string& command) {
    const std::string_view time = line.word();
    if (r.track == nullptr) return line.fail(command + ": no TRACK before it");
    const std::optional<std::int32_t> frames = parseTime(line, command, time);
    if (!frames || !line.expectEnd(command + " " + shown(time))) return;
    if (command == "PREGAP" && r.track->index(1) != nullptr) return line.fail("PREGAP: must come before INDEX 01");
    (command == "PREGAP" ? r.track->pregap : r.track->postgap) = *frames;
}

void flags(Reader& r, Line& line, const std::string&) {
    if (r.track == nullptr) return line.fail("FLAGS: no TRACK before it");
    // Flags add up over the line and over repeated FLAGS lines; none is ever cleared. An empty
    // list is accepted.
    while (!line.atEnd() && !line.failed()) {
        const std::string_view w = line.word();
        const std::string f = upper(w);
        if (f == "DCP") r.track->dcp = true;
        else if (f == "4CH") r.track->fourChannel = true;
        else if (f == "PRE") r.track->preEmphasis = true;
        else if (f == "SCMS") r.track->scms = true;
        else if (f != "DATA") return line.fail("FLAGS " + shown(w) + ": unknown flag (DCP, 4CH, PRE or SCMS)");
    }
}

void isrc(Reader& r, Line& line, const std::string&) {
    const std::string_view w = line.word();
    if (r.track == nullptr) return line.fail("ISRC: no TRACK before it");
    const bool ok = w.size() == 12 &&
                    std::all_of(w.begin(), w.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
    if (!ok) return line.fail("ISRC " + shown(w) + ": must be 12 letters and digits");
    // Stored in capitals, so that the same code written in small letters compares equal. Dashes
    // are not stripped: a code written with them is longer than 12 and is refused.
    if (line.expectEnd("ISRC " + shown(w))) r.track->isrc = upper(w);
}

// Joins a command word to its handler. Names are in capitals, to match the word after upper().
struct Command {
    std::string_view name;
    Handler handle;
};
constexpr std::array<Command, 22> COMMANDS = {{
    {"REM", ignore},
    {"CDTEXTFILE", ignore},
    // CD-Text words some tools write; trkplay has no use for them.
    {"ARRANGER", ignore},
    {"COMPOSER", ignore},
    {"MESSAGE", ignore},
    {"DISC_ID", ignore},
    {"GENRE", ignore},
    {"TOC_INFO1", ignore},
    {"TOC_INFO2", ignore},
    {"UPC_EAN", ignore},
    {"SIZE_INFO", ignore},
    {"CATALOG", catalog},
    {"TITLE", text},
    {"PERFORMER", text},
    {"SONGWRITER", text},
    {"FILE", file},
    {"TRACK", track},
    {"INDEX", index},
    {"PREGAP", gap},
    {"POSTGAP", gap},
    {"FLAGS", flags},
    {"ISRC", isrc},
}};

// A sheet saved as UTF-16 with its byte-order mark, as UTF-8; "" when it is not one.
std::optional<std::string> fromUtf16(std::string_view bytes, std::optional<SheetError>& error) {
    const bool little = bytes.substr(0, 2) == "\xFF\xFE", big = bytes.substr(0, 2) == "\xFE\xFF";
    // Without a mark there is no conversion and no error, and the caller goes on with the bytes it
    // has.
    if (!little && !big) return std::nullopt;
    bytes.remove_prefix(2);
    std::string out;
    out.reserve(bytes.size());
    // The 16-bit unit at byte i, in the sheet's byte order; i + 1 must be inside the text, which
    // the loop and the tests below see to.
    auto unit = [&](std::size_t i) {
        const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<char32_t>(little ? a | b << 8 : a << 8 | b);
    };
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        char32_t c = unit(i);
        if (c >= 0xD800 && c <= 0xDBFF && i + 3 < bytes.size() && unit(i + 2) >= 0xDC00 && unit(i + 2) <= 0xDFFF) {
            // Each half carries ten bits. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600. The extra step of 2 passes over the second half.
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
            i += 2;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // Reached by a second half on its own, or a first half with no second half after it,
            // also at the end of the text.
            error = SheetError{0, "not text (UTF-16 with a broken surrogate pair)"};
            return std::nullopt;
        }
        common::appendUtf8(out, c);
    }
    // The loop leaves a single last byte unread; here it is turned into an error and not dropped.
    if (bytes.size() % 2 != 0) {
        error = SheetError{0, "not text (UTF-16 cut in the middle of a character)"};
        return std::nullopt;
    }
    return out;
}

// The next line and where the one after it starts: LF, CR LF and CR alone all end one.
std::string_view nextLine(std::string_view text, std::size_t& pos) {
    // find_first_of gives npos on a last line without an ending; min turns that into the end of
    // the text.
    const std::size_t start = pos, end = std::min(text.find_first_of("\r\n", pos), text.size());
    // May end up one past the text's size, so callers must test pos < size() before the next call.
    pos = end + 1;
    // For "a\r\nb" end is 1 and pos goes to 2, then to 3 past the LF, so that CR LF does not count
    // as two lines.
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++pos;
    return text.substr(start, end - start);
}

}  // namespace

// Null when the track has no such index. The pointer is into `indexes` and lasts until that vector
// changes.
const SheetIndex* SheetTrack::index(int indexNumber) const {
    for (const SheetIndex& i : indexes)
        if (i.number == indexNumber) return &i;
    return nullptr;
}

// Decodes the text, then gives each line's first word to its handler in COMMANDS until one sets
// r.error. Checks that need the whole sheet follow the loop. The result is either a full sheet or
// an empty one with the first error.
ParsedSheet parseCueSheet(std::string_view text) {
    Reader r;
    const std::optional<std::string> converted = fromUtf16(text, r.error);
    if (r.error) return {{}, r.error};
    // `text` now views `converted`, which lives until the return; the handlers copy what they
    // keep, so the sheet holds no view of it.
    if (converted) text = *converted;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);

    int number = 0;
    std::size_t pos = 0;
    while (pos < text.size() && !r.error) {
        const std::string_view raw = nextLine(text, pos);
        // Counted before blank lines are skipped, so that messages give the line an editor shows.
        ++number;
        if (raw.find('\0') != std::string_view::npos) {
            r.fail(number, "not text (a NUL byte)");
            break;
        }
        Line line(raw, number, r.error);
        if (line.atEnd()) continue;
        const std::string_view first = line.word();
        const std::string command = upper(first);
        const auto* handler =
            std::find_if(COMMANDS.begin(), COMMANDS.end(), [&](const Command& c) { return c.name == command; });
        if (line.failed()) break;
        if (handler == COMMANDS.end()) {
            line.fail(shown(first) + ": not a CUE sheet command");
            break;
        }
        // The handler reads the line after its command word.
        handler->handle(r, line, command);
    }
    if (!r.error && r.sheet.files.empty()) r.fail(0, "no FILE line: not a CUE sheet");
    if (!r.error && r.sheet.tracks.empty())
        r.fail(r.sheet.files.front().line, "FILE \"" + shown(r.sheet.files.front().name) + "\": no TRACK follows");
    // The last TRACK and the last FILE have nothing after them to trigger their checks, so both
    // are made here.
    if (!r.error && r.finishTrack()) r.finishFile();
    if (r.error) return {{}, r.error};
    return {std::move(r.sheet), std::nullopt};
}

}  // namespace trkplay
