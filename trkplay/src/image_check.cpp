// SPDX-License-Identifier: GPL-3.0-or-later
// image_check.cpp: what of a TOC file or an NRG image libcdio is given, and what is refused first.
#include "trkplay/src/image_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "trkplay/src/disc.h"
#include "trkplay/src/file_kind.h"
#include "trkplay/src/text.h"

namespace trkplay {
namespace {

// Serves both formats: the TRACK lines of a TOC file and the track lists of an NRG image.
constexpr int MAX_TRACKS = 99;
// libcdio reads a TOC file's lines 511 bytes at a time; a longer one would be split.
constexpr std::size_t MAX_TOC_LINE = 500;
// A CD's sectors, lead-in to the end of 99 minutes: every position an image may name.
constexpr std::int64_t MAX_LSN = 99LL * 60 * 75;

// A word or a quoted string of a TOC line.
struct Token {
    std::string text;
    // Tells a command from a string with the same letters: "TRACK" in quotes is no command, and a
    // file name without quotes is refused.
    bool quoted = false;
};

// Makes a piece of the file fit for an error message: decoded, printable, and shortened to 37
// bytes and three dots when it is over 40.
std::string shown(std::string_view s) {
    std::string p = printable(decodeText(s));
    return p.size() > 40 ? p.substr(0, 37) + "..." : p;
}

// Names the place of an error as "path:12: what". It holds only a reference to the path, so the
// path's string must outlive it.
struct TocLine {
    const std::string& path;
    int number;
    [[noreturn]] void fail(const std::string& what) const {
        throw Error(path + ":" + std::to_string(number) + ": " + what);
    }
};

// Splits a line at spaces, tabs and carriage returns, so a CR before the newline does no harm.
// FILE "a b.wav" 0 gives three tokens, the second one quoted. There are no escapes: in "a\"b" the
// string ends after the backslash, and the b right behind it is an error.
std::vector<Token> tokenize(std::string_view l, const TocLine& at) {
    std::vector<Token> out;
    std::size_t i = 0;
    while (i < l.size()) {
        char c = l[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        if (c == '"') {
            std::size_t close = l.find('"', i + 1);
            if (close == std::string_view::npos) at.fail(shown(l.substr(i)) + ": no closing quote");
            std::string_view s = l.substr(i + 1, close - i - 1);
            // libcdio cuts strings at tabs and carriage returns.
            if (s.find_first_of("\t\r") != std::string_view::npos) at.fail("\"" + shown(s) + "\": a tab in a string");
            out.push_back({std::string(s), true});
            i = close + 1;
            if (i < l.size() && l[i] != ' ' && l[i] != '\t' && l[i] != '\r')
                at.fail("\"" + shown(s) + "\": no space after the closing quote");
            continue;
        }
        // A quote also ends a bare word, so FILE"a" is read as the two tokens FILE and a.
        std::size_t end = l.find_first_of(" \t\r\"", i);
        if (end == std::string_view::npos) end = l.size();
        out.push_back({std::string(l.substr(i, end - i)), false});
        i = end;
    }
    return out;
}

// "mm:ss:ff" (or "0") as sectors; -1 when it is no time on a CD.
std::int64_t tocTime(const std::string& s) {
    if (s == "0") return 0;
    // Up to three digits are read for each part so that a third one is seen and refused, instead
    // of being taken for a wrong separator. One digit is enough: "3:5:0" is a time.
    int part[3] = {};
    std::size_t i = 0;
    for (int k = 0; k < 3; ++k) {
        std::size_t start = i;
        while (i < s.size() && i - start < 3 && s[i] >= '0' && s[i] <= '9') part[k] = part[k] * 10 + (s[i++] - '0');
        if (i == start || i - start > 2) return -1;
        if (k < 2 && (i >= s.size() || s[i++] != ':')) return -1;
    }
    if (i != s.size() || part[1] >= 60 || part[2] >= 75) return -1;
    // 03:10:20 is (3 * 60 + 10) * 75 + 20 = 14270 sectors. The largest result, for 99:59:74, is
    // above MAX_LSN, so the caller still has to check the range.
    return (static_cast<std::int64_t>(part[0]) * 60 + part[1]) * 75 + part[2];
}

// The reverse of tocTime, with 4500 sectors to a minute: 14270 gives 03:10:20. Times are passed on
// in this form, so a plain "0" becomes 00:00:00.
std::string timeText(std::int64_t sectors) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", static_cast<int>(sectors / 4500),
                  static_cast<int>(sectors / 75 % 60), static_cast<int>(sectors % 75));
    return buf;
}

// "a/b.toc" gives "a", "/b.toc" gives "/" and "b.toc" gives ".". The result is never empty, so
// absoluteFolder may look at its first character.
std::string folderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The TOC file's folder as an absolute path without "//", which libcdio takes for a comment.
std::string absoluteFolder(const std::string& tocPath) {
    std::string folder = folderOf(tocPath);
    if (folder[0] != '/') {
        std::vector<char> cwd(4096);
        if (::getcwd(cwd.data(), cwd.size()) == nullptr)
            throw Error("cannot find the folder of " + tocPath + ": " + std::strerror(errno));
        // For a TOC file named without a folder this ends in "/.", which still names the same
        // place.
        folder = std::string(cwd.data()) + "/" + folder;
    }
    return folder;
}

// An absolute name is kept and another is put behind the folder. Each run of slashes is then made
// one, because "//" in the emitted line would start a comment and cut the name off.
std::string joinName(const std::string& folder, const std::string& name) {
    std::string p = name[0] == '/' ? name : folder + "/" + name;
    std::string out;
    for (char c : p)
        if (!(c == '/' && !out.empty() && out.back() == '/')) out += c;
    return out;
}

// The bytes go to pred as unsigned char because the ctype functions are undefined for negative
// values, which a plain char above 0x7F could be.
bool isAll(const std::string& s, std::size_t n, int (*pred)(int)) {
    if (s.size() != n) return false;
    for (unsigned char c : s)
        if (!pred(c)) return false;
    return true;
}

}  // namespace

// Checks the TOC text line by line and returns a new one built only from commands that passed, or
// throws Error at the first that does not. Nothing is copied as a whole line: comments go, times
// are written anew and file names become absolute, so the result can be read from another folder
// than the original's.
std::string checkTocFile(const std::string& path, std::string_view text) {
    const std::string folder = absoluteFolder(path);
    std::string out;
    auto emit = [&](const TocLine& at, const std::string& line) {
        // The line was within the limit when it was read, but the folder put before a file's name
        // can push it over.
        if (line.size() > MAX_TOC_LINE) at.fail("the line is too long for libcdio once its path is made whole");
        out += line;
        out += '\n';
    };
    int tracks = 0, line = 0;
    int textDepth = 0;  // inside CD_TEXT { ... }
    // The first two hold for the whole disc, the last two for the current track, and TRACK resets
    // those.
    bool haveMode = false, haveCatalog = false, trackData = false, trackIsrc = false;
    int trackLine = 0;
    std::int64_t trackSectorBytes = 2352;  // of the data, as libcdio counts a length
    // A track is complete only when the next TRACK or the end of the text is reached, so this runs
    // at both. The error names the line of the TRACK itself, kept in trackLine. Before the first
    // TRACK it does nothing.
    auto endTrack = [&]() {
        if (tracks > 0 && !trackData)
            TocLine{path, trackLine}.fail("TRACK " + std::to_string(tracks) + " has no FILE, DATAFILE or SILENCE");
    };
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        // The last line may lack its newline. pos then ends up one past the text, which also ends
        // the loop.
        if (nl == std::string_view::npos) nl = text.size();
        std::string_view l = text.substr(pos, nl - pos);
        pos = nl + 1;
        TocLine at{path, ++line};
        if (l.find('\0') != std::string_view::npos) at.fail("not text (a NUL byte)");
        if (l.size() > MAX_TOC_LINE) at.fail("the line is longer than " + std::to_string(MAX_TOC_LINE) + " bytes");
        // As libcdio reads it: a comment starts at the first "//", even in a string.
        std::size_t comment = l.find("//");
        // A title such as "AC//DC" loses its closing quote here, and tokenize then refuses the
        // line.
        if (comment != std::string_view::npos) l = l.substr(0, comment);

        if (textDepth > 0) {
            // Inside CD-Text only the titles and performers are passed on; the rest
            // (language maps, binary fields) is left out, brace by brace.
            std::vector<Token> t = tokenize(l, at);
            // CD_TEXT { sets the depth to 1, LANGUAGE 0 { makes it 2, and two closing braces bring
            // it back to 0, after which lines are commands again. Braces inside a quoted title do
            // not count.
            for (const Token& k : t)
                if (!k.quoted)
                    for (char c : k.text) textDepth += c == '{' ? 1 : c == '}' ? -1 : 0;
            if (textDepth < 0) at.fail("}: more closing braces than opening ones");
            if (t.size() == 2 && !t[0].quoted && t[1].quoted && (t[0].text == "TITLE" || t[0].text == "PERFORMER") &&
                !t[1].text.empty())
                emit(at, t[0].text + " \"" + t[1].text + "\"");
            continue;
        }
        std::vector<Token> t = tokenize(l, at);
        if (t.empty()) continue;
        if (t[0].quoted) at.fail("\"" + shown(t[0].text) + "\": not a TOC file command");
        const std::string& w = t[0].text;
        // Counts the words after the command. Branches that use t[1] call this first, or test the
        // size themselves, since a command alone on its line has no t[1].
        auto args = [&](std::size_t least, std::size_t most) {
            if (t.size() - 1 < least || t.size() - 1 > most)
                at.fail(shown(w) + ": " + (t.size() - 1 < least ? "too few words" : "too many words"));
        };
        // Turns a token into sectors from 0 to MAX_LSN. A quoted time is refused like a malformed
        // one, and so is 99:00:01, one sector above the limit.
        auto time = [&](const Token& k) {
            std::int64_t s = k.quoted ? -1 : tocTime(k.text);
            if (s < 0 || s > MAX_LSN) at.fail(shown(w) + " " + shown(k.text) + ": not a time (mm:ss:ff)");
            return s;
        };
        auto inTrack = [&]() {
            if (tracks == 0) at.fail(shown(w) + ": no TRACK before it");
        };
        if (w == "CD_DA" || w == "CD_ROM" || w == "CD_ROM_XA" || w == "CD_I") {
            args(0, 0);
            if (tracks > 0) at.fail(w + ": only before the first TRACK");
            if (haveMode) at.fail(w + ": the disc's type is given twice");
            haveMode = true;
            // CD_I is accepted and counts as the disc's type, but it is not passed on.
            if (w != "CD_I") emit(at, w);
        } else if (w == "CATALOG") {
            args(1, 1);
            if (tracks > 0) at.fail("CATALOG: only before the first TRACK");
            if (haveCatalog) at.fail("CATALOG: given twice");
            // The length is part of the test: isAll wants exactly 13 characters, so 12 digits are
            // refused as well.
            if (!t[1].quoted || !isAll(t[1].text, 13, ::isdigit))
                at.fail("CATALOG " + shown(t[1].text) + ": must be 13 digits in quotes");
            haveCatalog = true;
            emit(at, "CATALOG \"" + t[1].text + "\"");
        } else if (w == "CD_TEXT") {
            args(1, 1);
            if (t[1].quoted || t[1].text != "{") at.fail("CD_TEXT: { must follow it on its line");
            // From the next line on the block above takes over, until the braces balance.
            textDepth = 1;
        } else if (w == "TITLE" || w == "PERFORMER") {
            // CD-Text as this check passes it on: libcdio reads it anywhere.
            args(1, 1);
            if (!t[1].quoted) at.fail(w + ": the text must be in quotes");
            if (!t[1].text.empty()) emit(at, w + " \"" + t[1].text + "\"");
        } else if (w == "TRACK") {
            if (t.size() == 1) at.fail("TRACK: no track mode");
            args(1, 2);
            // Must come before ++tracks and before trackLine and trackData change, as it reports
            // on the track that ends here.
            endTrack();
            if (++tracks > MAX_TRACKS)
                at.fail("TRACK " + std::to_string(tracks) + ": a CD has at most " + std::to_string(MAX_TRACKS) +
                        " tracks");
            // The modes libcdio knows the sector size of; with another it would divide by zero.
            static const char* const modes[] = {"AUDIO", "MODE1", "MODE1_RAW", "MODE2_FORM_MIX", "MODE2_RAW"};
            bool known = false;
            for (const char* m : modes) known = known || t[1].text == m;
            if (t[1].quoted || !known) at.fail("TRACK " + shown(t[1].text) + ": a track mode trkplay cannot read");
            if (t.size() == 3 && (t[2].quoted || (t[2].text != "RW" && t[2].text != "RW_RAW")))
                at.fail("TRACK " + t[1].text + " " + shown(t[2].text) + ": unknown sub-channel mode");
            trackData = trackIsrc = false;
            trackLine = line;
            // Used for the times of a FILE line further down, to compare them with the file's size
            // in bytes.
            trackSectorBytes = t[1].text == "AUDIO" ? 2352 : t[1].text == "MODE2_FORM_MIX" ? 2336 : 2048;
            emit(at, "TRACK " + t[1].text);
        } else if (w == "NO") {
            inTrack();
            args(1, 1);
            if (t[1].quoted || (t[1].text != "COPY" && t[1].text != "PRE_EMPHASIS"))
                at.fail("NO " + shown(t[1].text) + ": only NO COPY and NO PRE_EMPHASIS");
            emit(at, "NO " + t[1].text);
        } else if (w == "COPY" || w == "PRE_EMPHASIS" || w == "TWO_CHANNEL_AUDIO" || w == "FOUR_CHANNEL_AUDIO") {
            inTrack();
            args(0, 0);
            emit(at, w);
        } else if (w == "ISRC") {
            inTrack();
            args(1, 1);
            if (trackIsrc) at.fail("ISRC: given twice for one track");
            if (!t[1].quoted || !isAll(t[1].text, 12, ::isalnum))
                at.fail("ISRC " + shown(t[1].text) + ": must be 12 letters and digits in quotes");
            trackIsrc = true;
            emit(at, "ISRC \"" + t[1].text + "\"");
        } else if (w == "SILENCE" || w == "PREGAP" || w == "INDEX" || w == "ZERO") {
            inTrack();
            args(1, 1);
            std::int64_t s = time(t[1]);
            if (w == "SILENCE" && s == 0) at.fail("SILENCE 00:00:00: no sectors");
            // Silence counts as the track's data: endTrack is satisfied, and a FILE after it in
            // the same track is refused.
            if (w == "SILENCE") trackData = true;
            if (w != "ZERO") emit(at, w + " " + timeText(s));  // libcdio ignores ZERO
        } else if (w == "START") {
            inTrack();
            args(0, 1);
            // START may stand alone, and it is then passed on without a time.
            emit(at, t.size() == 2 ? "START " + timeText(time(t[1])) : std::string("START"));
        } else if (w == "FILE" || w == "AUDIOFILE" || w == "DATAFILE") {
            inTrack();
            bool data = w == "DATAFILE";
            args(1, 3);
            if (!t[1].quoted || t[1].text.empty()) at.fail(w + ": the file's name must be in quotes");
            if (trackData) at.fail(w + ": a second source of data for one track");
            std::string name = joinName(folder, t[1].text);
            if (name.find('"') != std::string::npos || name.find_first_of("\t\r") != std::string::npos)
                at.fail(w + " \"" + shown(t[1].text) + "\": its folder's name cannot be given to libcdio");
            // libcdio opens the data files itself, with a read that a FIFO would hold for ever.
            struct stat st {};
            // stat follows symbolic links, so a link to a regular file is accepted. The absolute
            // name is tested, the same one that is passed on.
            if (::stat(name.c_str(), &st) != 0)
                at.fail(w + " \"" + shown(t[1].text) +
                        "\": " + (errno == ENOENT ? "no such file" : std::strerror(errno)));
            if (!S_ISREG(st.st_mode))
                at.fail("\"" + shown(t[1].text) + "\" is " + fileKind(st.st_mode) + ", not a regular file");
            // AUDIOFILE is passed on as FILE, so two commands come out of the three.
            std::string emitted = (data ? "DATAFILE \"" : "FILE \"") + name + "\"";
            std::size_t k = 2;
            // Only DATAFILE takes a "#" offset, and only right after the name. When there is one,
            // k moves past it and the words left must be times.
            if (data && k < t.size() && !t[k].quoted && t[k].text.rfind('#', 0) == 0) {
                const std::string digits = t[k].text.substr(1);
                // At most 12 digits keep the number far within 64 bits, so strtoull cannot
                // overflow before the comparison with the file's size.
                if (digits.empty() || digits.size() > 12 ||
                    digits.find_first_not_of("0123456789") != std::string::npos ||
                    std::strtoull(digits.c_str(), nullptr, 10) > static_cast<std::uint64_t>(st.st_size))
                    at.fail("DATAFILE " + shown(t[k].text) + ": not a byte offset within the file");
                // Written from the number, so #007 is passed on as #7.
                emitted += " #" + std::to_string(std::strtoull(digits.c_str(), nullptr, 10));
                ++k;
            }
            if (!data && k >= t.size()) at.fail(w + ": no start time (mm:ss:ff)");
            // args allowed up to three words after the command, but how many may be times depends
            // on the kind: FILE takes a start and a length, DATAFILE one time.
            std::size_t times = t.size() - k;
            if (times > (data ? 1u : 2u)) at.fail(shown(w) + ": too many words");
            // As libcdio measures them: the length in the track's sectors, which must be in the file.
            for (std::size_t first = k; k < t.size(); ++k) {
                // For FILE the first time is the start and the second the length. In an AUDIO
                // track 00:02:00 is 150 * 2352 = 352800 bytes, so a smaller file is refused. A
                // DATAFILE's time is not compared with the file.
                std::int64_t s = time(t[k]);
                if (!data && k == first + 1 && s * trackSectorBytes > static_cast<std::int64_t>(st.st_size))
                    at.fail(w + " \"" + shown(t[1].text) + "\": " + t[k].text + " is longer than the file");
                if (!data && k == first && s * trackSectorBytes > static_cast<std::int64_t>(st.st_size))
                    at.fail(w + " \"" + shown(t[1].text) + "\": " + t[k].text + " is past the end of the file");
                emitted += " " + timeText(s);
            }
            trackData = true;
            emit(at, emitted);
        } else {
            at.fail(shown(w) + ": not a TOC file command trkplay reads");
        }
    }
    if (textDepth > 0) TocLine{path, line}.fail("CD_TEXT: its { is never closed");
    if (tracks == 0) throw Error(path + ": no TRACK in it: not a TOC file");
    // The last track has no TRACK after it to check it.
    endTrack();
    return out;
}

namespace {

// NRG numbers are big-endian. Each byte is widened before its shift, because a promoted int would
// overflow when a byte of 0x80 or more is shifted by 24.
std::uint32_t be32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}
std::uint64_t be64(const std::uint8_t* p) { return static_cast<std::uint64_t>(be32(p)) << 32 | be32(p + 4); }

// One chunk of the footer: four bytes of id, four of size, then the data. The data pointer leads
// into the tail that checkNrgImage was given and owns nothing, so it is good only as long as that
// tail.
struct NrgChunk {
    std::array<char, 4> id{};
    std::uint64_t at = 0;  // offset in the file of its data
    const std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
};

struct Nrg {
    const std::string& path;
    [[noreturn]] void fail(const std::string& what) const { throw Error(path + ": " + what); }
};

// The id comes from the file and may be any four bytes. Those that are not printable ASCII are
// spelled out, a zero byte as \x00, so that they can stand in an error message.
std::string idText(const std::array<char, 4>& id) {
    std::string s;
    for (char c : id) {
        auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7F) s += c;
        else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", u);
            s += buf;
        }
    }
    return s;
}

// The same tests as libcdio's reader of binary CD-Text, which frees the text twice when it refuses it.
bool cdTextReadable(const std::uint8_t* data, std::size_t size) {
    // A CD-Text pack is a 4-byte header, 12 bytes of text and a 2-byte checksum, which is not
    // looked at here.
    constexpr std::size_t PACK = 18;
    if (size < PACK || size % PACK != 0) return false;
    int block = -1, seq = 0;
    std::size_t used = 0;        // bytes of the string being read
    std::uint8_t firstByte = 0;  // and its first
    std::uint8_t firstTrack = 0;
    for (std::size_t at = 0; at < size; at += PACK) {
        const std::uint8_t* p = data + at;
        const int packBlock = (p[3] >> 4) & 7;
        // A change of block number, or a sequence number that is not the expected one, starts a
        // new block, and its size information is looked up again.
        if (block != packBlock || seq != p[2]) {
            block = packBlock;
            seq = 0;
            // The size information, from the packs that follow (the last of each kind wins).
            std::uint8_t packs15 = 0;
            std::uint8_t first = 0;
            for (std::size_t i = at; i + PACK <= size; i += PACK) {
                if (data[i] != 0x8F) continue;
                if (data[i + 1] == 0) first = data[i + 4 + 1];
                // The size information is one table spread over three 0x8F packs of 12 bytes. Its
                // byte 19 counts the 0x8F packs themselves, which is byte 7 of the second pack (12
                // + 7) and must be 3. Byte 1 of the first pack is the first track's number.
                if (data[i + 1] == 1) packs15 = data[i + 4 + 7];
            }
            if (packs15 != 3) return false;
            firstTrack = first;
        }
        if ((p[3] >> 7) != 0) return false;  // double-byte text
        const std::uint8_t type = p[0];
        auto track = static_cast<std::uint8_t>(p[1]);
        const std::uint8_t* textData = p + 4;
        if ((type >= 0x80 && type <= 0x87) || type == 0x8E) {
            // A genre pack (0x87) can open with a two-byte genre code, which is no text and is
            // skipped.
            std::size_t j = type == 0x87 && textData[0] <= 31 ? 2 : 0;
            for (; j < 12; ++j) {
                // used carries over from pack to pack, as a string may span several. The longest
                // that passes has 253 bytes: after 254 even its closing zero is refused.
                if (used + 2 >= 256) return false;
                if (textData[j] != 0) {
                    if (used == 0) firstByte = textData[j];
                    ++used;
                } else if (used > 0) {
                    // A string starting with a tab stands for the same text as the track before,
                    // which the first track does not have.
                    if (firstByte == '\t' && track <= firstTrack) return false;
                    used = 0;
                    // One pack can hold the ends of several short strings, each for the next
                    // track. A zero with no text before it is padding and does not advance the
                    // track.
                    ++track;
                }
            }
        }
        ++seq;
    }
    return true;
}

}  // namespace

// Checks an image from its last bytes alone and throws Error at the first thing it refuses. The
// footer at the very end gives the start of the chunks, the chunks are walked up to END!, and the
// track list among them must place every track in order before the footer. tailText must be the
// last bytes of the file, and fileSize the size of all of it.
void checkNrgImage(const std::string& path, std::string_view tailText, std::uint64_t fileSize) {
    const Nrg nrg{path};
    const auto* tail = reinterpret_cast<const std::uint8_t*>(tailText.data());
    // The file offset of the tail's first byte; subtracting it turns a file offset into an index
    // in the tail. If the tail were larger than the file this would wrap, but the next test throws
    // before it is used.
    const std::uint64_t tailStart = fileSize - tailText.size();
    if (fileSize < 12 || tailText.size() > fileSize || tailText.size() < 12)
        nrg.fail("not an NRG image: it is too small to end with a NERO or NER5 footer");
    // A NER5 footer is 12 bytes, the id and a 64-bit offset. A NERO footer is 8, the id and a
    // 32-bit offset, so its id is looked for 4 bytes further on.
    const std::uint8_t* last12 = tail + tailText.size() - 12;
    // Looked for in libcdio's order: NERO (32-bit) first, then NER5 (64-bit).
    std::uint64_t footer = 0, trailer = 0;
    if (std::memcmp(last12 + 4, "NERO", 4) == 0) {
        footer = be32(last12 + 8);
        trailer = 8;
    } else if (std::memcmp(last12, "NER5", 4) == 0) {
        footer = be64(last12 + 4);
        trailer = 12;
    } else {
        nrg.fail("not an NRG image: it does not end with a NERO or NER5 footer");
    }
    const std::uint64_t end = fileSize - trailer;  // where the chunks must end
    // The order matters: once footer is below end, the subtraction cannot wrap. The last test
    // makes sure that the chunks start inside the tail, as they are read from there.
    if (footer >= end || fileSize - footer > NRG_TAIL_BYTES || footer < tailStart)
        nrg.fail("its footer names byte " + std::to_string(footer) + " as the start of its chunks, outside the " +
                 std::to_string(NRG_TAIL_BYTES) + " bytes before its end");

    // The chunks, one after another up to END!, which ends where the footer's own words begin.
    std::vector<NrgChunk> chunks;
    std::uint64_t at = footer;
    bool ended = false;
    while (!ended) {
        // at never passes end, because each chunk's size was checked against it. Only the 8 bytes
        // of the next header need to fit here.
        if (at + 8 > end) nrg.fail("its chunks run into the footer without an END! chunk");
        NrgChunk c;
        const std::uint8_t* h = tail + (at - tailStart);
        std::memcpy(c.id.data(), h, 4);
        c.size = be32(h + 4);
        c.at = at + 8;
        c.data = h + 8;
        std::string name = idText(c.id);
        // Compared with the room left, not by adding the size to the offset. c.at is at most end
        // after the test above, so the subtraction cannot wrap.
        if (c.size > end - c.at)
            nrg.fail("its " + name + " chunk at byte " + std::to_string(at) + " says it holds " +
                     std::to_string(c.size) + " bytes, more than the footer has");
        static const char* const known[] = {"CUEX", "DAOX", "DAOI", "ETNF", "ETN2", "SINF", "MTYP", "CDTX", "END!"};
        bool isKnown = false;
        for (const char* k : known) isKnown = isKnown || std::memcmp(c.id.data(), k, 4) == 0;
        if (!isKnown)
            nrg.fail(std::memcmp(c.id.data(), "CUES", 4) == 0
                         ? std::string("an NRG image of an early Nero (CUES), which trkplay cannot read")
                         : "its footer has a chunk trkplay does not know (" + name + ")");
        // With each id allowed once, find below has just one chunk to return.
        for (const NrgChunk& o : chunks)
            if (o.id == c.id) nrg.fail("its footer has two " + name + " chunks");
        ended = name == "END!";
        if (ended && (c.size != 0 || c.at != end)) nrg.fail("its END! chunk is not where the footer ends");
        chunks.push_back(c);
        at = c.at + c.size;
    }
    // The pointers lead into the chunks vector, so nothing may be added to it from here on.
    auto find = [&](const char* id) -> const NrgChunk* {
        for (const NrgChunk& c : chunks)
            if (std::memcmp(c.id.data(), id, 4) == 0) return &c;
        return nullptr;
    };
    auto before = [&](const NrgChunk* a, const NrgChunk* b) { return a->at < b->at; };
    const NrgChunk* cuex = find("CUEX");
    const NrgChunk* dao = find("DAOX") != nullptr ? find("DAOX") : find("DAOI");
    const NrgChunk* etn = find("ETN2") != nullptr ? find("ETN2") : find("ETNF");
    if (find("DAOX") != nullptr && find("DAOI") != nullptr) nrg.fail("its footer has both DAOX and DAOI");
    if (find("ETN2") != nullptr && find("ETNF") != nullptr) nrg.fail("its footer has both ETN2 and ETNF");
    // A disc written at once (CUEX, then DAOX or DAOI) or track by track (ETNF or ETN2).
    if (etn != nullptr && (cuex != nullptr || dao != nullptr))
        nrg.fail("its footer describes the disc twice (as written at once and track by track)");
    // Past this test either etn is set, or cuex and dao both are. The code below uses them without
    // testing again.
    if (etn == nullptr && (cuex == nullptr || dao == nullptr || !before(cuex, dao)))
        nrg.fail("its footer has no track list (CUEX then DAOX or DAOI, or ETNF or ETN2)");
    for (const char* four : {"SINF", "MTYP"})
        if (const NrgChunk* c = find(four); c != nullptr && c->size != 4)
            nrg.fail("its " + std::string(four) + " chunk is " + std::to_string(c->size) + " bytes, not 4");
    if (const NrgChunk* c = find("CDTX"); c != nullptr && !cdTextReadable(c->data, c->size))
        nrg.fail("its CD-Text cannot be read");

    // Every track's data lies before the footer, in order.
    const std::uint64_t dataEnd = footer;
    // Refuses an empty list too, so the code after it can count on a first track.
    auto tooMany = [&](std::uint64_t n) {
        if (n == 0) nrg.fail("its track list has no tracks");
        if (n > MAX_TRACKS)
            nrg.fail("its track list has " + std::to_string(n) + " tracks; a CD has at most " +
                     std::to_string(MAX_TRACKS));
    };
    if (etn != nullptr) {
        const bool wide = std::memcmp(etn->id.data(), "ETN2", 4) == 0;
        // An entry starts with offset, length, mode and first sector. In ETN2 the first two take 8
        // bytes each, which puts the mode at 16 and the sector at 20; in ETNF they take 4, which
        // puts them at 8 and 12.
        const std::uint32_t entry = wide ? 32 : 20;
        if (etn->size % entry != 0) nrg.fail("its track list's size is not a whole number of entries");
        const std::uint64_t n = etn->size / entry;
        tooMany(n);
        std::uint64_t previousEnd = 0;
        std::int64_t previousLsnEnd = 0;
        for (std::uint64_t i = 0; i < n; ++i) {
            const std::uint8_t* e = etn->data + i * entry;
            const std::uint64_t start = wide ? be64(e) : be32(e);
            const std::uint64_t length = wide ? be64(e + 8) : be32(e + 4);
            const std::uint32_t mode = be32(e + (wide ? 16 : 8));
            const std::uint32_t lsn = be32(e + (wide ? 20 : 12));
            const std::string track = "track " + std::to_string(i + 1);
            // The sector size in bytes, where 0 stands for an unknown mode. Modes 6 and 0x20 are
            // accepted in ETNF only.
            std::uint32_t block = 0;
            switch (mode) {
            case 0:
            case 2: block = 2048; break;
            case 3: block = 2336; break;
            case 6:
            case 0x20: block = wide ? 0 : 2336; break;
            case 7: block = 2352; break;
            default: break;
            }
            if (block == 0) nrg.fail(track + " has a mode trkplay does not know (" + std::to_string(mode) + ")");
            // libcdio keeps these in 32 bits.
            if (start > UINT32_MAX || length > UINT32_MAX || static_cast<std::uint64_t>(lsn) * block > UINT32_MAX)
                nrg.fail(track + ": its position does not fit a CD");
            // The offset must agree with the sector number: in mode 7 a track at sector 1000
            // starts at byte 1000 * 2352 = 2352000.
            if (length == 0 || length % block != 0 || static_cast<std::uint64_t>(lsn) * block != start)
                nrg.fail(track + ": its length or start is not a whole number of " + std::to_string(block) +
                         "-byte sectors");
            if (start < previousEnd || start + length > dataEnd)
                nrg.fail(track + ": its data does not lie after the track before it and before the footer");
            // Adds 150 sectors, two seconds, for every track before this one: the third track (i =
            // 2) at sector 1000 is counted as starting at 1300.
            const std::int64_t first = static_cast<std::int64_t>(lsn) + static_cast<std::int64_t>(i) * 150;
            const std::int64_t last = first + static_cast<std::int64_t>(length / block);
            if (first < previousLsnEnd || last > MAX_LSN) nrg.fail(track + ": its sectors do not fit a CD in order");
            previousEnd = start + length;
            previousLsnEnd = last;
        }
        // An image written track by track has no CUEX or DAO chunk for the checks below.
        return;
    }

    // CUEX: the lead-in, then index 0 and index 1 of every track, then the lead-out.
    if (cuex->size % 8 != 0 || cuex->size / 8 < 4 || (cuex->size / 8) % 2 != 0)
        nrg.fail("its CUEX chunk is not a lead-in, two entries a track and a lead-out");
    const std::uint64_t entries = cuex->size / 8;
    const std::uint64_t n = (entries - 2) / 2;
    tooMany(n);
    // Signed, because the lead-in is at -150 and the first track's index 0 may be negative too.
    auto entryLsn = [&](std::uint64_t k) { return static_cast<std::int32_t>(be32(cuex->data + k * 8 + 4)); };
    auto entryTrack = [&](std::uint64_t k) { return cuex->data[k * 8 + 1]; };
    if (entryLsn(0) != -150 || entryTrack(0) != 0) nrg.fail("its CUEX chunk does not start with the lead-in");
    if (entryTrack(entries - 1) != 0xAA) nrg.fail("its CUEX chunk does not end with the lead-out");
    std::int64_t previous = -150;
    // Odd entries are index 0 and even ones index 1: entries 5 and 6 both belong to track 3.
    for (std::uint64_t k = 1; k + 1 < entries; ++k) {
        const std::uint64_t number = (k + 1) / 2;
        // The track number as two decimal digits in one byte, 12 as 0x12. The plain number is
        // accepted as well, so track 12 may be stored as 0x12 or 12.
        const std::uint8_t bcd = static_cast<std::uint8_t>((number / 10) << 4 | number % 10);
        const std::string track = "track " + std::to_string(number);
        if (entryTrack(k) != bcd && entryTrack(k) != number)
            nrg.fail("its CUEX entry " + std::to_string(k) + " names track " + std::to_string(entryTrack(k)) +
                     ", not " + std::to_string(number));
        if (cuex->data[k * 8 + 2] >> 4 > 1) nrg.fail(track + ": its address is neither LBA nor MSF");
        const std::int64_t lsn = entryLsn(k);
        // Equal positions pass, as a track without a pregap has index 0 and index 1 at the same
        // sector. Only an index 0 may lie before sector 0.
        if (lsn < previous || lsn > MAX_LSN || (k % 2 == 0 && lsn < 0))
            nrg.fail(track + ": its index " + std::to_string(k % 2 == 0 ? 1 : 0) +
                     " does not follow the one before it on a CD");
        previous = lsn;
    }
    const std::int64_t leadout = entryLsn(entries - 1);
    if (leadout <= previous || leadout > MAX_LSN) nrg.fail("its lead-out is not after its last track");

    const bool wide = std::memcmp(dao->id.data(), "DAOX", 4) == 0;
    const std::uint64_t entry = wide ? 42 : 30;
    // A head of 22 bytes comes before the entries, so three DAOX tracks take 22 + 3 * 42 = 148
    // bytes. The size is compared with 22 first, since the subtraction would wrap below it.
    if (dao->size < 22 || (dao->size - 22) % entry != 0 || (dao->size - 22) / entry != n)
        nrg.fail("its " + idText(dao->id) + " chunk does not have one entry for each of its " + std::to_string(n) +
                 " tracks");
    const std::uint8_t* head = dao->data;
    if (head[20] != 1 || head[21] != n) nrg.fail("its " + idText(dao->id) + " chunk names other first and last tracks");
    // Past the 22-byte head, the first entry has 12 bytes of ISRC, and the mode is 2 bytes after
    // them. The size check above ensures that this entry is there.
    const std::uint8_t type = head[22 + 12 + 2];  // the first track's
    if (type != 0 && type != 2 && type != 3 && type != 6 && type != 0x20 && type != 7)
        nrg.fail("its tracks have a mode trkplay does not know (" + std::to_string(type) + ")");
    std::uint64_t previousEnd = 0;
    for (std::uint64_t i = 0; i < n; ++i) {
        const std::uint8_t* e = head + 22 + i * entry;
        const std::string track = "track " + std::to_string(i + 1);
        // A first byte of zero means that the track has no ISRC; otherwise all 12 characters are
        // checked.
        for (int k = 0; k < 12; ++k)
            if (e[0] != 0 && !std::isalnum(e[k])) nrg.fail(track + ": its ISRC is not 12 letters and digits");
        const std::uint8_t* x = e + 18;
        // Three file offsets fill the rest of the entry: 18 + 3 * 8 = 42 bytes in DAOX, 18 + 3 * 4
        // = 30 in DAOI.
        const std::uint64_t index0 = wide ? be64(x) : be32(x), index1 = wide ? be64(x + 8) : be32(x + 4),
                            stop = wide ? be64(x + 16) : be32(x + 8);
        // stop is the first byte after the track, so the next track may begin right there. Index 0
        // and index 1 may coincide, but a track must hold some data after index 1.
        if (index0 < previousEnd || index0 > index1 || index1 >= stop || stop > dataEnd)
            nrg.fail(track + ": its index 0, index 1 and end are not in order within the data");
        previousEnd = stop;
    }
}

// Reads only the end of the image and hands it to checkNrgImage. The descriptor stays the
// caller's: it is not closed, and pread does not move its position.
void checkNrgFile(const std::string& path, int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw Error("cannot read " + path + ": " + std::strerror(errno));
    auto size = static_cast<std::uint64_t>(st.st_size);
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size, NRG_TAIL_BYTES));
    std::string tail(want, '\0');
    std::size_t done = 0;
    while (done < want) {
        // pread may return less than asked for, so each turn goes on behind what is already there.
        // An empty file skips the loop and is refused as too small.
        ssize_t r = ::pread(fd, tail.data() + done, want - done, static_cast<off_t>(size - want + done));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) throw Error("cannot read " + path + ": " + std::strerror(errno));
        if (r == 0) throw Error("cannot read " + path + ": it shrank while it was read");
        done += static_cast<std::size_t>(r);
    }
    checkNrgImage(path, tail, size);
}

// Writes the text to disc.toc in a new folder of its own. When the constructor returns, the file
// is complete and closed.
TempTocFile::TempTocFile(std::string_view text) {
    const char* tmp = std::getenv("TMPDIR");
    // A TMPDIR that is not an absolute path is ignored in favour of /tmp.
    std::string base = tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
    std::string pattern = base + "/trkplay-toc-XXXXXX";
    // mkdtemp replaces the X's in pattern itself and creates the folder for this user only.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw Error("cannot make a folder for the TOC file libcdio reads in " + base + ": " + std::strerror(errno));
    folder_ = pattern;
    path_ = folder_ + "/disc.toc";
    // O_EXCL makes the call fail if the name already exists, so nothing already there is written
    // over.
    int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool ok = fd >= 0;
    for (std::size_t done = 0; ok && done < text.size();) {
        ssize_t w = ::write(fd, text.data() + done, text.size() - done);
        if (w < 0 && errno == EINTR) continue;
        ok = w > 0;
        if (ok) done += static_cast<std::size_t>(w);
    }
    // Kept now, because the calls that clean up may change errno before the message is made.
    int err = errno;
    if (fd >= 0 && ::close(fd) != 0) ok = false;
    // The destructor does not run when a constructor throws, so the file and folder are removed
    // here.
    if (!ok) {
        ::unlink(path_.c_str());
        ::rmdir(folder_.c_str());
        throw Error("cannot write the TOC file libcdio reads in " + base + ": " + std::strerror(err));
    }
}

// The file goes first, since rmdir removes only an empty folder. The path is therefore usable only
// while this object lives.
TempTocFile::~TempTocFile() {
    ::unlink(path_.c_str());
    ::rmdir(folder_.c_str());
}

}  // namespace trkplay
