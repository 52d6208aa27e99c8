// SPDX-License-Identifier: GPL-3.0-or-later
// sheet_test.cpp: CUE sheets as ripping tools write them: what trkplay lists, reads and plays.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>

#include "tests/support/program.h"
#include "tests/trkplay/image.h"
#include "tests/trkplay/process.h"
#include "trkplay/src/disc.h"

using namespace trkplay;
using namespace trkplay::test;
using namespace std::chrono_literals;

namespace {

// A track of a disc the test makes: its sectors, and the gap before it.
struct PlanTrack {
    bool audio = true;
    int sectors = 25;              // INDEX 01 to the end of its data
    int gap = 0;                   // sectors of gap before INDEX 01
    bool gapStored = true;         // INDEX 00 with data in the file, else PREGAP (silence)
    int postgap = 0;               // POSTGAP: silence after it
    std::string title, performer;  // UTF-8
    std::string extra;             // lines written under TRACK (ISRC, FLAGS)
};

// Bin holds the sectors as they are, Motorola the same with the bytes of each sample swapped; the
// other three go through libsndfile.
enum class Store { Bin, Motorola, Wav, Flac, Aiff };

// How a ripping tool wrote the disc down.
struct Form {
    // Becomes part of the test's name and is what formNamed looks for, so it must be unique and
    // made of letters and digits.
    const char* name;
    std::vector<PlanTrack> tracks;
    Store store = Store::Bin;
    bool perTrack = false;            // one file per track, else one for the disc
    const char* fileType = "BINARY";  // the FILE line's word
    std::string sheetName = "disc.cue";
    std::string fileName = "disc";  // on disk, before the number and extension
    std::string nameInSheet;        // FILE's name when unlike the file's ("" = the same)
    bool upperOnDisk = false;       // the files' names are upper case on disk, not in the sheet
    bool latin1 = false, bom = false, crlf = false, lowerKeywords = false;
    bool crOnly = false;                                     // lines end with CR alone, as old Mac tools wrote them
    enum class Utf16 { No, Little, Big } utf16 = Utf16::No;  // saved as UTF-16 with its byte-order mark
    std::string header;                                      // lines before the first FILE
    int first = 1;                                           // the tracks to play as N and N M
};

// GoogleTest finds this through Form's namespace and prints the name in failures, in place of a
// dump of the object's bytes.
void PrintTo(const Form& f, std::ostream* os) { *os << f.name; }

// Sectors as minutes, seconds and frames: 130 is 00:01:55.
std::string msf(int s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", s / 4500, s / 75 % 60, s % 75);
    return buf;
}

std::string extension(Store s) {
    switch (s) {
    case Store::Bin: return ".bin";
    case Store::Motorola: return ".raw";
    case Store::Wav: return ".wav";
    case Store::Flac: return ".flac";
    case Store::Aiff: return ".aiff";
    }
    return "";
}

std::string upper(std::string s) {
    // toupper is undefined for a negative char, hence the cast to unsigned first.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// UTF-8 to Latin-1, for the characters Latin-1 has.
std::string toLatin1(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c == 0xC3 || c == 0xC2) {
            // The lead byte carries the top two bits and the next byte the other six: C3 B3 (ó)
            // becomes F3. Characters beyond Latin-1 would go through undecoded, so forms with
            // latin1 set must not use them.
            out += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3F));
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// UTF-8 to UTF-16 with its byte-order mark, a surrogate pair past U+FFFF.
std::string toUtf16(const std::string& s, bool little) {
    std::string out;
    // Appends one 16-bit unit in the chosen byte order.
    auto put = [&](unsigned u) {
        out += static_cast<char>(little ? u & 0xFF : u >> 8);
        out += static_cast<char>(little ? u >> 8 : u & 0xFF);
    };
    // The mark goes through put as well, so it comes out as FF FE or FE FF and tells a reader the
    // order of what follows.
    put(0xFEFF);
    for (std::size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length of the sequence. This expects well-formed UTF-8, which
        // the literals in forms() are.
        const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // The mask keeps the lead byte's payload: 5, 4 or 3 bits for 2, 3 or 4 bytes. For ♫, E2 99
        // AB, that is 2, then 0x99, then 0x266B.
        unsigned u = n == 1 ? c : c & (0x3F >> (n - 1));
        for (int k = 1; k < n; ++k) u = u << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        i += static_cast<std::size_t>(n);
        if (u < 0x10000) {
            put(u);
        } else {
            // Ten bits go in each half: 𝄞 is U+1D11E, less 0x10000 is 0xD11E, which gives D834 and
            // DD1E.
            put(0xD800 + ((u - 0x10000) >> 10));
            put(0xDC00 + ((u - 0x10000) & 0x3FF));
        }
    }
    return out;
}

// What Disc should report for one track, in disc sectors; end is the first sector past it.
struct Expected {
    int number;
    bool audio;
    std::int32_t lsn, end;
    std::string title, performer;
};

// A made disc: its sheet, its PCM sector by sector, and what the sheet should give.
struct Made {
    std::string sheet;
    std::vector<std::uint8_t> disc;  // every sector from 0 to the lead-out; silence as zeros
    std::vector<Expected> tracks;
    std::int32_t leadout = 0;
    // The sectors from begin up to but not including end, as the player should send them out.
    std::vector<std::uint8_t> bytes(std::int32_t begin, std::int32_t end) const {
        return {disc.begin() + static_cast<std::ptrdiff_t>(begin) * SECTOR_BYTES,
                disc.begin() + static_cast<std::ptrdiff_t>(end) * SECTOR_BYTES};
    }
};

// Takes 16-bit little-endian stereo and stores it the way the form wants; a reader must get the
// same little-endian bytes back from every kind of file.
void writeData(const std::string& path, Store store, const std::vector<std::uint8_t>& bytes) {
    if (store == Store::Wav || store == Store::Flac || store == Store::Aiff) {
        writeAudioFile(path,
                       store == Store::Wav    ? SF_FORMAT_WAV
                       : store == Store::Flac ? SF_FORMAT_FLAC
                                              : SF_FORMAT_AIFF,
                       bytes);
        return;
    }
    std::vector<std::uint8_t> b = bytes;
    // Works on a copy, so the caller's sectors keep their order.
    if (store == Store::Motorola)
        for (std::size_t i = 0; i + 1 < b.size(); i += 2) std::swap(b[i], b[i + 1]);
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Builds the disc in memory first, noting which sectors go in which file, then writes the files
// and last the sheet. The expected result comes from the plan and not from the sheet, so a mistake
// in reading the sheet cannot hide in both.
Made make(const std::string& dir, const Form& form) {
    Made m;
    // The disc, sector by sector; what is stored in files, and where.
    std::vector<std::vector<std::uint8_t>> files(form.perTrack ? form.tracks.size() : 1);
    // The bytes depend on the sector's place on the disc, not in its file. After a PREGAP the two
    // differ, and a reader that mixes them up returns the wrong bytes.
    auto sectorOf = [&](std::int32_t lsn) {
        std::vector<std::uint8_t> s(SECTOR_BYTES);
        for (int i = 0; i < SECTOR_BYTES; ++i)
            s[static_cast<std::size_t>(i)] =
                imageByte(static_cast<std::uint64_t>(lsn) * SECTOR_BYTES + static_cast<std::uint64_t>(i));
        return s;
    };
    // Goes to the disc alone: PREGAP and POSTGAP take up time but no space in a file.
    auto silence = [&](int n) { m.disc.insert(m.disc.end(), static_cast<std::size_t>(n) * SECTOR_BYTES, 0); };
    // Where a stored gap starts within its file; -1 stands for no stored gap.
    std::vector<std::int32_t> index0Frame(form.tracks.size(), -1);
    std::int32_t lsn = 0;
    for (std::size_t t = 0; t < form.tracks.size(); ++t) {
        const PlanTrack& p = form.tracks[t];
        // Noted before the gap is added, since this is also where the track before ends.
        std::int32_t pregap = lsn;
        // A stored gap is in this track's file, or (one file per track) at the end of the one before.
        std::size_t gapFile = form.perTrack ? (t > 0 ? t - 1 : 0) : 0;
        std::size_t ownFile = form.perTrack ? t : 0;
        if (p.gap > 0 && p.gapStored) {
            // Measured before the gap is appended. With 30 sectors of track 1 already in the file,
            // track 2's INDEX 00 is at 00:00:30.
            index0Frame[t] = static_cast<std::int32_t>(files[gapFile].size() / SECTOR_BYTES);
            for (int i = 0; i < p.gap; ++i, ++lsn) {
                auto s = sectorOf(lsn);
                m.disc.insert(m.disc.end(), s.begin(), s.end());
                files[gapFile].insert(files[gapFile].end(), s.begin(), s.end());
            }
        } else if (p.gap > 0) {
            silence(p.gap);
            lsn += p.gap;
        }
        std::int32_t start = lsn;
        for (int i = 0; i < p.sectors; ++i, ++lsn) {
            auto s = sectorOf(lsn);
            m.disc.insert(m.disc.end(), s.begin(), s.end());
            files[ownFile].insert(files[ownFile].end(), s.begin(), s.end());
        }
        silence(p.postgap);
        lsn += p.postgap;
        // The track before keeps its own POSTGAP but not this track's gap. In the
        // FilePerTrackGapsLeftOut form, track 2 ends at 65 and track 3 starts at 71, after 6
        // sectors of silence.
        if (t > 0) m.tracks.back().end = pregap;
        // The end is 0 until the next track, or the line after the loop, fills it in.
        m.tracks.push_back({static_cast<int>(t) + 1, p.audio, start, 0, p.title, p.performer});
    }
    m.tracks.back().end = lsn;
    m.leadout = lsn;

    auto fileName = [&](std::size_t k) {
        // Files are numbered from 1 when each track has its own, as in track1.flac.
        std::string n = form.fileName + (form.perTrack ? std::to_string(k + 1) : "") + extension(form.store);
        return n;
    };
    for (std::size_t k = 0; k < files.size(); ++k) {
        // Only the name on disk changes; the sheet keeps the lower-case one.
        std::string onDisk = form.upperOnDisk ? upper(fileName(k)) : fileName(k);
        writeData(dir + "/" + onDisk, form.store, files[k]);
    }

    std::string s = form.header;
    auto fileLine = [&](std::size_t k) {
        // One name replaces that of any file, so it suits forms that have a single file.
        std::string name = form.nameInSheet.empty() ? fileName(k) : form.nameInSheet;
        s += "FILE \"" + name + "\" " + form.fileType + "\n";
    };
    auto trackHead = [&](std::size_t t) {
        const PlanTrack& p = form.tracks[t];
        char num[32];
        std::snprintf(num, sizeof num, "%02zu", t + 1);
        s += std::string("  TRACK ") + num + (p.audio ? " AUDIO\n" : " MODE1/2352\n");
        if (!p.title.empty()) s += "    TITLE \"" + p.title + "\"\n";
        if (!p.performer.empty()) s += "    PERFORMER \"" + p.performer + "\"\n";
        s += p.extra;
    };
    if (!form.perTrack) fileLine(0);
    std::int32_t frame = 0;  // into the one file
    for (std::size_t t = 0; t < form.tracks.size(); ++t) {
        const PlanTrack& p = form.tracks[t];
        // The gap sits at the end of the previous file. So TRACK and INDEX 00 are written while
        // that file is still the current one, and the new FILE line comes between INDEX 00 and
        // INDEX 01.
        bool gapInPrevious = form.perTrack && p.gap > 0 && p.gapStored && t > 0;
        if (form.perTrack && !gapInPrevious) fileLine(t);
        trackHead(t);
        if (p.gap > 0 && !p.gapStored) s += "    PREGAP " + msf(p.gap) + "\n";
        if (p.gap > 0 && p.gapStored) {
            s += "    INDEX 00 " + msf(index0Frame[t]) + "\n";
            // A stored gap moves the position in the file. PREGAP and POSTGAP do not, as they have
            // no data there.
            if (!form.perTrack) frame += p.gap;
        }
        if (gapInPrevious) fileLine(t);
        // With a file per track the gap is in the file before, so the track's own file opens with
        // its music at 00:00:00.
        s += "    INDEX 01 " + msf(form.perTrack ? 0 : frame) + "\n";
        if (p.postgap > 0) s += "    POSTGAP " + msf(p.postgap) + "\n";
        if (!form.perTrack) frame += p.sectors;
    }
    // Text in quotes is left alone: titles are compared exactly, and file names must still match
    // the disk.
    if (form.lowerKeywords) {
        bool quoted = false;
        for (char& c : s) {
            if (c == '"') quoted = !quoted;
            if (!quoted) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    // The order of these steps matters. The line ends are changed while each one is still a single
    // byte; UTF-16 comes last, because editing single bytes would break its two-byte units.
    if (form.latin1) s = toLatin1(s);
    if (form.crlf) {
        std::string r;
        for (char c : s) r += c == '\n' ? std::string("\r\n") : std::string(1, c);
        s = r;
    }
    if (form.crOnly) std::replace(s.begin(), s.end(), '\n', '\r');
    if (form.bom) s = "\xEF\xBB\xBF" + s;
    // toUtf16 writes its own mark, so a form sets either this or bom, not both.
    if (form.utf16 != Form::Utf16::No) s = toUtf16(s, form.utf16 == Form::Utf16::Little);
    m.sheet = dir + "/" + form.sheetName;
    // Binary mode keeps the line ends exactly as made above.
    std::ofstream(m.sheet, std::ios::binary) << s;
    return m;
}

// On the disc: One at 0 to 30, a stored gap to 40, Two at 40 to 65 and Three at 65 to 85.
std::vector<PlanTrack> threeSongs() {
    return {{true, 30, 0, true, 0, "One", "Alpha", ""},
            {true, 25, 10, true, 0, "Two", "Beta", ""},
            {true, 20, 0, true, 0, "Three", "Gamma", ""}};
}

// The same songs with silence that no file holds: Two still starts at 40, but Three moves to 71
// behind its 6 sectors.
std::vector<PlanTrack> leftOutGaps() {
    auto t = threeSongs();
    t[1].gapStored = false;  // PREGAP
    t[2].gap = 6;
    t[2].gapStored = false;
    return t;
}

// Sets what every form must choose; the rest keeps the defaults in Form.
Form formOf(const char* name, std::vector<PlanTrack> tracks, Store store, bool perTrack, const char* fileType) {
    Form f;
    f.name = name;
    f.tracks = std::move(tracks);
    f.store = store;
    f.perTrack = perTrack;
    f.fileType = fileType;
    return f;
}

// Built on first use and kept for the whole run, so the references formNamed hands out stay valid.
const std::vector<Form>& forms() {
    static const std::vector<Form> all = [] {
        std::vector<Form> f;
        Form wav = formOf("OneWav", threeSongs(), Store::Wav, false, "WAVE");
        f.push_back(wav);
        // The FILE line says WAVE while the data is FLAC, so the type word cannot be what decides
        // how the file is read.
        Form flac = formOf("OneFlacAsWave", threeSongs(), Store::Flac, false, "WAVE");
        f.push_back(flac);
        Form flacType = formOf("OneFlacAsFlac", threeSongs(), Store::Flac, false, "FLAC");
        f.push_back(flacType);
        // Read through libsndfile from the start, not from a header trkplay reads itself.
        Form aiff = formOf("OneAiff", threeSongs(), Store::Aiff, false, "AIFF");
        f.push_back(aiff);
        // Files are track1.flac to track3.flac, and the first has 40 sectors: 30 of One and the 10
        // of the gap before Two.
        Form perAppended = formOf("FilePerTrackGapsAppended", threeSongs(), Store::Flac, true, "WAVE");
        perAppended.fileName = "track";
        f.push_back(perAppended);
        Form perLeftOut = formOf("FilePerTrackGapsLeftOut", leftOutGaps(), Store::Wav, true, "WAVE");
        perLeftOut.fileName = "track";
        // The disc now ends in silence: Three runs from 71 to 91 and the lead-out is at 96.
        perLeftOut.tracks[2].postgap = 5;
        // Playing 2 and then 2 3 crosses the 6 silent sectors before track 3, which the player has
        // to make itself.
        perLeftOut.first = 2;
        f.push_back(perLeftOut);
        Form otherName = formOf("BinNamedUnlikeTheSheet", threeSongs(), Store::Bin, false, "BINARY");
        otherName.fileName = "Rip 2003 (final)";
        f.push_back(otherName);
        Form renamed = formOf("BinRenamedAfterTheSheet", threeSongs(), Store::Bin, false, "BINARY");
        // FILE names something that does not exist. The data is in disc.bin, beside disc.cue and
        // with the same base name, and the disc must open all the same.
        renamed.nameInSheet = "gone-long-ago.bin";
        f.push_back(renamed);
        Form dos = formOf("DosUpperCaseNames", threeSongs(), Store::Bin, false, "BINARY");
        dos.sheetName = "DISC.CUE";
        // The sheet asks for disc.bin and the folder has DISC.BIN, which differ where file names
        // are case-sensitive.
        dos.upperOnDisk = true;
        f.push_back(dos);
        Form motorola = formOf("MotorolaBigEndian", threeSongs(), Store::Motorola, false, "MOTOROLA");
        f.push_back(motorola);
        Form latin = formOf("Latin1TextCrlf", threeSongs(), Store::Bin, false, "BINARY");
        // Every character here exists in Latin-1, as toLatin1 needs.
        latin.tracks[0].title = "Jóga";
        latin.tracks[0].performer = "Björk";
        latin.tracks[1].title = "Señor ½";
        latin.latin1 = true;
        latin.crlf = true;
        latin.fileName = "Björk";  // UTF-8 on disk, Latin-1 in the sheet
        f.push_back(latin);
        Form utf8 = formOf("Utf8TextWithBom", threeSongs(), Store::Wav, false, "WAVE");
        utf8.tracks[0].title = "Jóga ♫";
        utf8.tracks[0].performer = "Sigur Rós";
        utf8.bom = true;
        f.push_back(utf8);
        // The same text without the mark, so UTF-8 has to be recognised from the bytes alone.
        Form utf8Plain = utf8;
        utf8Plain.name = "Utf8TextLowerKeywords";
        utf8Plain.bom = false;
        utf8Plain.lowerKeywords = true;
        f.push_back(utf8Plain);
        Form crOnly = formOf("CrOnlyLineEnds", threeSongs(), Store::Bin, false, "BINARY");
        // A reader that splits at LF alone would take this whole sheet for one line.
        crOnly.crOnly = true;
        crOnly.tracks[1].title = "Two, on its own line";
        f.push_back(crOnly);
        Form utf16 = formOf("Utf16LittleEndianWithBom", threeSongs(), Store::Wav, false, "WAVE");
        // ♫ fits one UTF-16 unit and 𝄞 needs a surrogate pair, so both paths of toUtf16 are used.
        utf16.tracks[0].title = "Jóga ♫ 𝄞";
        utf16.tracks[0].performer = "Sigur Rós";
        utf16.fileName = "Rós";
        utf16.crlf = true;  // as Windows' Notepad saves it
        utf16.utf16 = Form::Utf16::Little;
        f.push_back(utf16);
        Form utf16Big = formOf("Utf16BigEndianWithBom", threeSongs(), Store::Bin, false, "BINARY");
        utf16Big.tracks[2].title = "Señor ½";
        utf16Big.utf16 = Form::Utf16::Big;
        f.push_back(utf16Big);
        Form rem = formOf("RemIsrcFlagsCatalog", threeSongs(), Store::Flac, false, "WAVE");
        // Lines that give a catalog number and album text are mixed with REM, SONGWRITER and
        // CDTEXTFILE, which must not stop the sheet from being read.
        rem.header =
            "REM GENRE Rock\nREM DATE 1999\nREM COMMENT \"ExactAudioCopy v1.0b3\"\nCATALOG 0724384260729\n"
            "PERFORMER \"The Band\"\nTITLE \"The Album\"\nSONGWRITER \"Someone\"\nCDTEXTFILE \"disc.cdt\"\n";
        // Tracks 1 and 2 get different flags and track 3 none, so a flag carried over to the next
        // track would show.
        rem.tracks[0].extra = "    FLAGS DCP PRE\n    ISRC USRC17607839\n    SONGWRITER \"Writer\"\n";
        rem.tracks[1].extra = "    FLAGS 4CH SCMS\n    REM nothing to see\n";
        f.push_back(rem);
        Form dataFirst = formOf("DataTrackFirst", threeSongs(), Store::Bin, false, "BINARY");
        // The insertion moves the songs up by one: One is now at index 1 and Two at index 2. The
        // result is data at 0 to 40, a gap to 48, One to 78, Two to 103 and Three to 123.
        dataFirst.tracks.insert(dataFirst.tracks.begin(), PlanTrack{false, 40, 0, true, 0, "", "", ""});
        dataFirst.tracks[2].gap = 0;
        dataFirst.tracks[1].gap = 8;  // after the data track, as on an enhanced disc
        // Track 1 holds data and cannot be played on its own.
        dataFirst.first = 2;
        f.push_back(dataFirst);
        return f;
    }();
    return all;
}

// Runs each test once for every form, with a fresh folder each time, so files of one form are not
// found by another.
class SheetForm : public ::testing::TestWithParam<Form> {
protected:
    support::TempDir temp;
    std::string dir = temp.path().string();
};

// Compares what Disc makes of the sheet with the plan: first the track list, then the sound of the
// whole disc, gaps and silence included.
TEST_P(SheetForm, TracksTextAndSectors) {
    const Form& form = GetParam();
    Made m = make(dir, form);
    Disc disc(m.sheet);
    const DiscInfo& d = disc.info();
    ASSERT_EQ(d.tracks.size(), m.tracks.size());
    EXPECT_EQ(d.leadout, m.leadout);
    EXPECT_EQ(d.problem, "");
    for (std::size_t i = 0; i < m.tracks.size(); ++i) {
        const Track& t = d.tracks[i];
        const Expected& e = m.tracks[i];
        SCOPED_TRACE("track " + std::to_string(e.number));
        EXPECT_EQ(t.number, e.number);
        EXPECT_EQ(t.audio, e.audio);
        EXPECT_EQ(t.lsn, e.lsn);
        EXPECT_EQ(t.end, e.end);
        EXPECT_EQ(t.title, e.title);
        EXPECT_EQ(t.performer, e.performer);
        EXPECT_TRUE(t.readable);
        EXPECT_FALSE(t.file.empty());
    }
    // Every sector, each read as the player reads: in runs that need not match the files.
    std::vector<std::uint8_t> got(m.disc.size());
    // Runs of 7 do not line up with the tracks: the one at 28 reads to 34, across the end of track
    // 1 at 30. With a lead-out of 85 the last run is a single sector.
    for (std::int32_t at = 0; at < m.leadout; at += 7) {
        int n = std::min(7, m.leadout - at);
        disc.read(at, n, got.data() + static_cast<std::size_t>(at) * SECTOR_BYTES);
    }
    // Compared sector by sector, so a failure names the first wrong one.
    for (std::int32_t s = 0; s < m.leadout; ++s) {
        bool same = std::equal(got.begin() + s * SECTOR_BYTES, got.begin() + (s + 1) * SECTOR_BYTES,
                               m.disc.begin() + s * SECTOR_BYTES);
        ASSERT_TRUE(same) << "sector " << s;
    }
}

// What reached the sound output: SDL's silence, exactly `expected`, then silence.
void expectPlayed(const std::string& sound, const std::vector<std::uint8_t>& expected) {
    std::ifstream f(sound, std::ios::binary);
    // The extra parentheses keep this from being parsed as the declaration of a function.
    std::vector<std::uint8_t> got((std::istreambuf_iterator<char>(f)), {});
    // Finds where the music starts. This works because imageByte gives no zeros and the played
    // ranges begin with stored sectors, not with silence.
    std::size_t lead = 0;
    while (lead < got.size() && got[lead] == 0) ++lead;
    // Stops the test here if the recording is short, since the comparison below would otherwise
    // read past its end.
    ASSERT_GE(got.size(), lead + expected.size()) << "too little reached the sound output";
    // A frame is two 16-bit samples, 4 bytes; any other offset would swap channels or split
    // samples.
    EXPECT_EQ(lead % 4, 0u) << "music not on a sample frame";
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), got.begin() + static_cast<std::ptrdiff_t>(lead)))
        << "the bytes played differ from the source's";
    for (std::size_t i = lead + expected.size(); i < got.size(); ++i)
        ASSERT_EQ(got[i], 0) << "sound after the end, at " << i;
}

// Runs the real program with SDL's disk driver, which writes the sound to a file, and compares
// that file with the plan's sectors.
TEST_P(SheetForm, PlaysTheSourcesBytesExactly) {
    const Form& form = GetParam();
    Made m = make(dir, form);
    std::string runtime = dir + "/run";
    // usePrivateState makes just the last folder of its path, so this one has to exist first.
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    std::string sound = dir + "/sound.raw";
    std::map<std::string, std::string> env = {
        {"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", sound}, {"TRKPLAY_DEVICE", m.sheet}};
    usePrivateState(runtime, env);
    const Expected& n = m.tracks[static_cast<std::size_t>(form.first - 1)];
    // first counts from 1, so this is the track after it; a form must therefore leave at least one
    // track behind first.
    const Expected& next = m.tracks[static_cast<std::size_t>(form.first)];
    // An index into tracks, not a sector: the first audio track, which is 1 for DataTrackFirst and
    // 0 for the others.
    std::int32_t allBegin = 0;
    while (!m.tracks[static_cast<std::size_t>(allBegin)].audio) ++allBegin;
    // One track, two in a row, and everything. For FilePerTrackGapsLeftOut these are sectors 40 to
    // 65, 40 to 96 and 0 to 96. The last case runs straight to the lead-out, which holds as long
    // as no data track follows the first audio one.
    struct {
        std::vector<std::string> args;
        std::int32_t begin, end;
    } cases[] = {
        {{std::to_string(n.number)}, n.lsn, n.end},
        {{std::to_string(n.number), std::to_string(next.number)}, n.lsn, next.end},
        {{"all"}, m.tracks[static_cast<std::size_t>(allBegin)].lsn, m.leadout},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        // Without this, sound left from the case before could pass for this one's.
        std::remove(sound.c_str());
        RunResult r = runTrkplay(c.args, env);
        ASSERT_EQ(r.status, 0) << r.err;
        // The command returns while a player may still be running. The recording is complete only
        // once that player has let go of its lock.
        ASSERT_TRUE(support::waitUntil([&] { return !playerRunning(runtime); }, 20s))
            << "the player did not end by itself";
        expectPlayed(sound, m.bytes(c.begin, c.end));
    }
    runTrkplay({"stop"}, env);
}

// A misspelt name throws and so fails the test at once, instead of testing some other form.
const Form& formNamed(const std::string& name) {
    for (const Form& f : forms())
        if (f.name == name) return f;
    throw std::runtime_error("no form " + name);
}

// Runs the index command on a form's sheet with a state folder of its own, so it cannot meet a
// player the user has running.
class SheetIndex : public ::testing::Test {
protected:
    void SetUp() override {
        env = {{"LC_ALL", "C.UTF-8"}};
        usePrivateState(dir, env);
    }
    // Each call writes a new disc into the same folder and points TRKPLAY_DEVICE at it, so a test
    // may call it several times. Anything on standard error counts as a failure.
    std::string index(const Form& form, const char* locale = "C.UTF-8") {
        env["TRKPLAY_DEVICE"] = make(dir, form).sheet;
        env["LC_ALL"] = locale;
        RunResult r = runTrkplay({"index"}, env);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        return r.out;
    }
    support::TempDir temp;
    std::string dir = temp.path().string();
    std::map<std::string, std::string> env;
};

TEST_F(SheetIndex, CatalogFlagsIsrcAndFilesAreRead) {
    Made m = make(dir, formNamed("RemIsrcFlagsCatalog"));
    Disc disc(m.sheet);
    const DiscInfo& d = disc.info();
    EXPECT_EQ(d.catalog.value_or(""), "0724384260729");
    EXPECT_EQ(d.title, "The Album");
    EXPECT_EQ(d.performer, "The Band");
    const Track& one = d.tracks[0];
    // The sheet says DCP PRE for track 1 and 4CH SCMS for track 2; the flags not named must stay
    // off.
    EXPECT_TRUE(one.preEmphasis && one.copyPermitted && !one.fourChannel && !one.scms);
    EXPECT_EQ(one.isrc, "USRC17607839");
    const Track& two = d.tracks[1];
    EXPECT_TRUE(!two.preEmphasis && !two.copyPermitted && two.fourChannel && two.scms);
    EXPECT_EQ(d.tracks[2].isrc, "");
    // The name alone, without the folder.
    EXPECT_EQ(one.file, "disc.flac");
}

TEST_F(SheetIndex, ShowsFlagsAndTheFileOfEachTrack) {
    std::string out = index(formNamed("RemIsrcFlagsCatalog"));
    EXPECT_NE(out.find("Title: The Album / The Band\n"), std::string::npos) << out;
    // Starts include the 150 frames before sector 0: track 2 at 40 gives 190, or 00:02:40. Flags
    // are printed in a fixed order, so DCP PRE in the sheet comes out as PRE,DCP. Each song is
    // shorter than a second, hence 00:00.
    EXPECT_NE(out.find("Track  Type   Start     Length  Flags     Title / Performer\n"
                       "File: disc.flac\n"
                       "    1  audio  00:02:00  00:00   PRE,DCP   One / Alpha\n"
                       "    2  audio  00:02:40  00:00   4CH,SCMS  Two / Beta\n"
                       "    3  audio  00:02:65  00:00             Three / Gamma\n"),
              std::string::npos)
        << out;
    std::string perTrack = index(formNamed("FilePerTrackGapsLeftOut"));
    // Each track has its own file here, so a File line stands before every row and not just once
    // at the top.
    EXPECT_NE(perTrack.find("File: track1.wav\n    1  audio"), std::string::npos) << perTrack;
    EXPECT_NE(perTrack.find("File: track2.wav\n    2  audio"), std::string::npos) << perTrack;
    EXPECT_NE(perTrack.find("File: track3.wav\n    3  audio"), std::string::npos) << perTrack;
    EXPECT_EQ(perTrack.find("Flags"), std::string::npos) << "a Flags column with no flags";
}

// Text is decoded once and printed in the locale's encoding; the C locale gets '?' for the rest.
TEST_F(SheetIndex, TextInTheLocalesEncoding) {
    // The C and POSIX rows expect one '?' for each character, not for each byte: ♫ takes three
    // bytes in UTF-8 and prints as a single mark.
    struct {
        const char* form;
        const char* locale;
        const char* line;
    } cases[] = {
        {"Latin1TextCrlf", "C.UTF-8", "Jóga / Björk"},
        {"Latin1TextCrlf", "C.UTF-8", "Señor ½ / Beta"},
        {"Utf8TextWithBom", "C.UTF-8", "Jóga ♫ / Sigur Rós"},
        {"Utf8TextLowerKeywords", "C.UTF-8", "Jóga ♫ / Sigur Rós"},
        {"Utf8TextWithBom", "C", "J?ga ? / Sigur R?s"},
        {"Latin1TextCrlf", "POSIX", "Se?or ? / Beta"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.form) + " in " + c.locale);
        std::string out = index(formNamed(c.form), c.locale);
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
    }
}

// A BIN holds each track's sectors at that track's size: 2048-byte data, 2448-byte CD+G.
TEST(SheetSectors, EachTrackAtItsOwnSectorSize) {
    support::TempDir temp;
    const std::string dir = temp.path().string();
    std::vector<std::uint8_t> bin;
    // INDEX times count sectors, not bytes. Track 2 at sector 40 begins at byte 40 * 2048 = 81920;
    // taking 2352 for each sector would give 94080.
    std::vector<std::uint8_t> data(40 * 2048, 0x5A);
    bin.insert(bin.end(), data.begin(), data.end());
    std::vector<std::uint8_t> audio = imageBytes(0, 30);
    bin.insert(bin.end(), audio.begin(), audio.end());
    std::vector<std::uint8_t> karaoke = imageBytes(30, 50);
    // Each CD+G sector is 2352 bytes of sound and then 96 others, 2448 together. Only the sound is
    // expected back.
    for (int s = 0; s < 20; ++s) {
        bin.insert(bin.end(), karaoke.begin() + s * SECTOR_BYTES, karaoke.begin() + (s + 1) * SECTOR_BYTES);
        bin.insert(bin.end(), 96, 0xEE);  // the subchannel, not sound
    }
    std::ofstream(dir + "/mixed.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(bin.data()), static_cast<std::streamsize>(bin.size()));
    std::ofstream(dir + "/mixed.cue") << "FILE \"mixed.bin\" BINARY\n"
                                         "TRACK 01 MODE1/2048\nINDEX 01 00:00:00\n"
                                         "TRACK 02 AUDIO\nINDEX 01 00:00:40\n"
                                         "TRACK 03 CDG\nINDEX 01 00:00:70\n";
    Disc disc(dir + "/mixed.cue");
    const DiscInfo& d = disc.info();
    ASSERT_EQ(d.tracks.size(), 3u);
    EXPECT_EQ(d.tracks[1].lsn, 40);
    EXPECT_EQ(d.tracks[2].lsn, 70);
    EXPECT_EQ(d.leadout, 90);
    EXPECT_FALSE(d.tracks[0].audio);
    EXPECT_TRUE(d.tracks[2].audio);
    std::vector<std::uint8_t> got(50 * SECTOR_BYTES);
    // One read covers all 30 sectors of track 2 and all 20 of track 3, so the step through the
    // file has to change from 2352 to 2448 bytes halfway.
    disc.read(40, 50, got.data());
    audio.insert(audio.end(), karaoke.begin(), karaoke.end());
    EXPECT_TRUE(got == audio) << "audio read at the wrong offsets";
}

// Runs both SheetForm tests for every form and names each run after it, so one form can be picked
// with a test filter.
INSTANTIATE_TEST_SUITE_P(Forms, SheetForm, ::testing::ValuesIn(forms()),
                         [](const ::testing::TestParamInfo<Form>& i) { return std::string(i.param.name); });

}  // namespace
