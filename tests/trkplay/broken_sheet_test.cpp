// SPDX-License-Identifier: GPL-3.0-or-later
// broken_sheet_test.cpp: sheets, files and devices trkplay cannot use: one line naming why, status 1, no sound.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "tests/trkplay/image.h"
#include "tests/trkplay/process.h"
#include "trkplay/src/disc.h"

using namespace trkplay;
using namespace trkplay::test;
using namespace std::chrono_literals;

namespace {

// Gives each test a fresh folder with data files, good and unsuitable, and an environment in which
// trkplay keeps its state and its sound there. Tests write a sheet, name it in env as
// TRKPLAY_DEVICE and run the program. TearDown uses the same env, so a test must leave the entries
// made in SetUp as they are.
class Refusals : public ::testing::Test {
protected:
    void SetUp() override {
        dir = makeTempDir();
        runtime = dir + "/run";
        ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
        sound = dir + "/sound.raw";
        // SDL's disk driver writes to a file what would be played, so sound can be looked for
        // without a sound card. The C locale keeps system messages in English, which the expected
        // texts rely on, and limits output to ASCII.
        env = {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", sound}, {"LC_ALL", "C"}};
        usePrivateState(runtime, env);
        // 100 sectors, 0 to 99, or 1.33 seconds at 75 a second. The starts, lead-outs and
        // shortfalls expected below are all worked out from this length.
        std::vector<uint8_t> audio = imageBytes(0, 100);
        std::ofstream(dir + "/a.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(audio.data()), static_cast<std::streamsize>(audio.size()));
        writeAudioFile(dir + "/a.wav", SF_FORMAT_WAV, audio);
        // These two hold the same bytes as a.wav under another format, so the channel count or the
        // rate is the only thing to refuse them for.
        writeAudioFile(dir + "/mono.wav", SF_FORMAT_WAV, audio, 44100, 1);
        writeAudioFile(dir + "/48k.flac", SF_FORMAT_FLAC, audio, 48000, 2);
        // Nothing ever writes to this FIFO, so a plain blocking open for reading would wait for
        // ever. That is why the runs that name it have a deadline and check hung.
        ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
        ASSERT_EQ(mkdir((dir + "/folder").c_str(), 0700), 0);
    }
    void TearDown() override {
        // Stop comes before the folder goes: the runtime folder is inside it, and a player left
        // running would still be using its files.
        runTrkplay({"stop"}, env);
        removeTree(dir);
    }

    std::string write(const std::string& name, const std::string& text) {
        // Binary mode and a std::string keep NUL bytes and carriage returns as given. The stream
        // is a temporary, so the file is closed and complete before its path is returned. An
        // earlier file of the same name is replaced.
        std::ofstream(dir + "/" + name, std::ios::binary) << text;
        return dir + "/" + name;
    }

    // trkplay's error, its wrapped lines joined again.
    static std::string said(const RunResult& r) {
        std::string s;
        // Each break becomes one space, which restores a line wrapped between words. The space
        // left by the final newline is dropped below, so that a test can compare the whole text.
        for (size_t i = 0; i < r.err.size(); ++i) s += r.err[i] == '\n' ? ' ' : r.err[i];
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }

    // It asks only whether the file exists, so even an output opened and closed without music
    // counts. A test that does play must remove the file before it asks again.
    bool soundMade() const { return access(sound.c_str(), F_OK) == 0; }

    std::string dir, runtime, sound;
    std::map<std::string, std::string> env;
};

const std::string ONE_TRACK = "FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";

std::string manyTracks(int n) {
    std::string s = "FILE \"a.bin\" BINARY\n";
    for (int i = 1; i <= n; ++i) {
        char buf[64];
        // There are 75 frames in a second: track 99 starts at 00:01:24, as 99 / 75 is 1 with 24
        // left. %02d is only a least width, so 100 is written with all three digits.
        std::snprintf(buf, sizeof buf, "TRACK %02d AUDIO\nINDEX 01 00:%02d:%02d\n", i, i / 75, i % 75);
        s += buf;
    }
    return s;
}

// Each sheet is tried twice: opened as a Disc within the test, then given to the program. Both
// must give the same message, the program with its own name in front.
TEST_F(Refusals, BrokenSheetsNameTheLineAndWhy) {
    // In the last row the cut word is 40 characters with its dots, 37 of the word and three dots,
    // where echoed in args_test.cpp keeps 40 and adds the dots after them.
    struct {
        const char* name;
        std::string sheet;
        std::string message;  // after "disc.cue"
    } cases[] = {
        {"bad frames", "FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:75\n",
         ":3: INDEX 00:00:75: frames must be 0 to 74"},
        {"bad seconds", "FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:60:00\n",
         ":3: INDEX 00:60:00: seconds must be 0 to 59"},
        {"not a time", "FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 1:2\n", ":3: INDEX 1:2: not a time (mm:ss:ff)"},
        {"no time", "FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01\n", ":3: INDEX 01: no time (mm:ss:ff)"},
        {"unknown mode", "FILE \"a.bin\" BINARY\nTRACK 01 AUDIO2\nINDEX 01 00:00:00\n",
         ":2: TRACK 01 AUDIO2: unknown track mode"},
        {"short catalog", "CATALOG 123\n" + ONE_TRACK, ":1: CATALOG 123: must be 13 digits"},
        {"falling tracks", "FILE \"a.bin\" BINARY\nTRACK 02 AUDIO\nINDEX 01 00:00:00\nTRACK 01 AUDIO\n",
         ":4: TRACK 01: track numbers must rise (the one before is 2)"},
        {"same track twice", "FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 01 AUDIO\n",
         ":4: TRACK 01: track numbers must rise (the one before is 1)"},
        {"100 tracks", manyTracks(100), ":200: TRACK 100: track numbers are 1 to 99"},
        {"missing file", "REM\nFILE \"album.flac\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
         ":2: FILE \"album.flac\": no such file"},
        {"no track", "FILE \"a.bin\" BINARY\n", ":1: FILE \"a.bin\": no TRACK follows"},
        {"no index 01", "FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 00 00:00:00\nTRACK 02 AUDIO\n",
         ":2: TRACK 1 has no INDEX 01"},
        {"track first", "TRACK 01 AUDIO\n", ":1: TRACK 01: no FILE before it"},
        {"index first", "INDEX 01 00:00:00\n", ":1: INDEX 01: no TRACK before it"},
        {"unknown word", ONE_TRACK + "banana split\n", ":4: banana: not a CUE sheet command"},
        {"unknown file type", "FILE \"a.bin\" WAV\n", ":1: FILE \"a.bin\" WAV: unknown file type"},
        {"no file type", "FILE \"a.bin\"\n", ":1: FILE \"a.bin\": no file type"},
        {"open quote", "FILE \"a.bin BINARY\n", ":1: \"a.bin BINARY: no closing quote"},
        {"mono", "FILE \"mono.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
         ":1: FILE \"mono.wav\": 44100 Hz, 1 channel; trkplay plays CD audio, 44100 Hz stereo, and does not convert"},
        {"48 kHz", "FILE \"48k.flac\" FLAC\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
         ":1: FILE \"48k.flac\": 48000 Hz, 2 channels; trkplay plays CD audio"},
        {"raw data as audio", "FILE \"a.bin\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
         ":1: FILE \"a.bin\": not an audio file trkplay can read"},
        {"a FIFO", "FILE \"fifo\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
         ":1: FILE \"fifo\": is a FIFO, not a regular file"},
        {"a folder", "FILE \"folder\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
         ":1: FILE \"folder\": is a folder, not a regular file"},
        {"a device", "FILE \"/dev/zero\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
         ":1: FILE \"/dev/zero\": is a character device, not a regular file"},
        {"index goes back", ONE_TRACK + "TRACK 02 AUDIO\nINDEX 01 00:01:00\nTRACK 03 AUDIO\nINDEX 01 00:00:30\n",
         ":7: INDEX 01 00:00:30: comes before the INDEX of line 5"},
        {"index skips", "FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nINDEX 03 00:00:10\n",
         ":4: INDEX 03: index numbers must follow one another"},
        {"index 02 first", "FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 02 00:00:00\n",
         ":3: INDEX 02: the first index of a track is 00 or 01"},
        {"file without index", "FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nFILE \"a.wav\" WAVE\nINDEX 01 00:00:00\n",
         ":1: FILE \"a.bin\": no INDEX in it"},
        {"bad isrc", "FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nISRC US-RC1-76-07839\nINDEX 01 00:00:00\n",
         ":3: ISRC US-RC1-76-07839: must be 12 letters and digits"},
        {"bad flag", "FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nFLAGS DCP LOUD\nINDEX 01 00:00:00\n",
         ":3: FLAGS LOUD: unknown flag (DCP, 4CH, PRE or SCMS)"},
        {"pregap late", ONE_TRACK + "PREGAP 00:02:00\n", ":4: PREGAP: must come before INDEX 01"},
        {"nul byte", std::string("REM a\0b\n", 8) + ONE_TRACK, ":1: not text (a NUL byte)"},
        {"empty", "", ": no FILE line: not a CUE sheet"},
        {"a day of gaps", "FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nPREGAP 1500:00:00\nINDEX 01 00:00:00\n",
         ": the sheet's files and gaps add up to more than 24 hours: not a CD"},
        // Not UTF-8, so read as Windows-1252, where 0x89 is the per-mille sign.
        {"not a sheet at all", "\x89PNG\r\n\x1a\n", ":1: \u2030PNG: not a CUE sheet command"},
        {"long word cut", ONE_TRACK + std::string(5000, 'x') + "\n",
         ":4: " + std::string(37, 'x') + "...: not a CUE sheet command"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row writes over the same disc.cue, so a row's sheet must be used before the loop
        // goes on.
        std::string path = write("disc.cue", c.sheet);
        std::string expected = path + c.message;
        // In the program itself, where the sanitizers see every path out of a failed open.
        try {
            Disc d(path);
            // Reached only if the constructor did not throw, which would mean that the broken
            // sheet was taken.
            ADD_FAILURE() << "opened";
        } catch (const Error& e) {
            // Only the beginning is compared, so a row may stop early: the 48 kHz row ends at "CD
            // audio", while the mono row gives the rest of that sentence. A message shorter than
            // expected still fails.
            EXPECT_EQ(std::string(e.what()).substr(0, expected.size()), expected);
        }
        // And as the user sees it: status 1, the line, and no sound.
        env["TRKPLAY_DEVICE"] = path;
        // One command that only lists the disc and one that would play it: both have to refuse the
        // sheet in the same words.
        for (const char* command : {"index", "1"}) {
            RunResult r = runTrkplay({command}, env, 10s);
            ASSERT_FALSE(r.hung);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            std::string line = said(r);
            // "?" stands for what the C locale cannot show.
            std::string shownExpected = "trkplay: " + expected;
            std::string ascii;
            // Turns UTF-8 into what the C locale shows. The first byte of a character becomes the
            // question mark and its following bytes, 0x80 to 0xBF, are dropped, so each character
            // gives one mark: the per-mille sign, E2 80 B0, becomes a single "?".
            for (char ch : shownExpected) {
                auto u = static_cast<unsigned char>(ch);
                if (u < 0x80) ascii += ch;
                else if (u >= 0xC0) ascii += '?';
            }
            shownExpected = ascii;
            EXPECT_EQ(line.substr(0, shownExpected.size()), shownExpected) << command;
        }
        // Asked after both commands, so it also shows that the play was refused before the sound
        // output was opened.
        EXPECT_FALSE(soundMade());
    }
}

// Tracks 2 and 3 both start at sector 50, which leaves track 2 nothing. The sheet itself is valid:
// only playing that track fails, and index still lists it.
TEST_F(Refusals, AnEmptyTrackIsSaidToBeEmpty) {
    env["TRKPLAY_DEVICE"] =
        write("disc.cue", ONE_TRACK + "TRACK 02 AUDIO\nINDEX 01 00:00:50\nTRACK 03 AUDIO\nINDEX 01 00:00:50\n");
    RunResult r = runTrkplay({"2"}, env);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(said(r), "trkplay: track 2 is empty: the sheet gives it no sectors");
    EXPECT_FALSE(soundMade());
    RunResult idx = runTrkplay({"index"}, env);
    EXPECT_EQ(idx.status, 0);
    // The start is the sheet's 00:00:50 plus the two seconds by which addresses on a CD run ahead
    // of the first sector. The length shown is zero.
    EXPECT_NE(idx.out.find("    2  audio  00:02:50  00:00\n"), std::string::npos) << idx.out;
}

// The limit is a CD's own: 99 tracks are a disc, 100 are refused (above).
TEST_F(Refusals, NinetyNineTracksAreStillADisc) {
    Disc disc(write("disc.cue", manyTracks(99)));
    ASSERT_EQ(disc.info().tracks.size(), 99u);
    EXPECT_EQ(disc.info().tracks.back().number, 99);
    // lsn counts from 0 without those two seconds. Track 99 starts at sector 99, the last one in
    // a.bin, and the lead-out follows at 100, so the track is one sector long.
    EXPECT_EQ(disc.info().tracks.back().lsn, 99);
    EXPECT_EQ(disc.info().leadout, 100);
}

TEST_F(Refusals, DevicesThatAreNoDiscSayWhatTheyAre) {
    // Three files of the same size under different endings: the .cue and the .toc are refused for
    // their size, the .bin for not being a kind of image trkplay reads.
    std::string huge = dir + "/huge.cue", hugeBin = dir + "/huge.bin", hugeToc = dir + "/huge.toc";
    for (const std::string& p : {huge, hugeBin, hugeToc}) {
        int fd = ::open(p.c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        // The LL matters: 8 << 30 is 2^33, more than a 32-bit int can hold.
        ASSERT_EQ(ftruncate(fd, 8LL << 30), 0);  // sparse: 8 GB that take no room
        close(fd);
    }
    std::string toc;
    for (int i = 0; i < 150; ++i) toc += "TRACK AUDIO\nFILE \"a.bin\" 0 00:00:10\n";
    std::string manyToc = write("many.toc", "CD_DA\n" + toc);
    std::string fifoToc = write("fifo.toc", "CD_DA\nTRACK AUDIO\nFILE \"" + dir + "/fifo\" 0 00:00:10\n");
    // Written for the last row: a.bin itself is refused, and the message points to the sheet
    // beside it.
    write("a.cue", "FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n");
    // A socket cannot even be opened: it is named by what it is, not by the open's failure.
    std::string socketPath = dir + "/socket";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less, so that a zero byte is left after the path. copy adds none, but address was
    // zeroed when it was made.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    // bind is what creates the socket file. Nothing has to listen on it, as trkplay should only
    // look at what kind of file it is.
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    struct {
        std::string device, message;
    } cases[] = {
        {dir + "/folder", dir + "/folder is a folder, not a CD drive or a disc image"},
        {dir + "/fifo", dir + "/fifo is a FIFO, not a CD drive or a disc image"},
        {"/dev/zero", "/dev/zero is a character device, not a CD drive or a disc image"},
        {"/dev/null", "/dev/null is a character device, not a CD drive or a disc image"},
        {socketPath, socketPath + " is a socket, not a CD drive or a disc image"},
        {huge, huge + " is too large for a CUE sheet"},
        {hugeBin, hugeBin + " is not a disc image trkplay reads (a .cue sheet, a .toc file or an .nrg image)"},
        {hugeToc, hugeToc + " is too large for a TOC file"},
        {manyToc, manyToc + ":200: TRACK 100: a CD has at most 99 tracks"},
        {fifoToc, fifoToc + ":3: \"" + dir + "/fifo\" is a FIFO, not a regular file"},
        {dir + "/absent.cue", "cannot open " + dir + "/absent.cue: No such file or directory"},
        {dir + "/a.bin", dir +
                             "/a.bin is not a disc image trkplay reads (a .cue sheet, a .toc file or an .nrg "
                             "image); give its sheet, " +
                             dir + "/a.cue"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        env["TRKPLAY_DEVICE"] = c.device;
        // upc needs only the catalog number and all would play, but each must stop at the same
        // message.
        for (const char* command : {"index", "upc", "all"}) {
            RunResult r = runTrkplay({command}, env, 10s);
            ASSERT_FALSE(r.hung) << command;
            EXPECT_EQ(r.status, 1) << command;
            // The 9 is the length of "trkplay: ". Again only the beginning is compared, so a
            // message may go on after the expected text.
            EXPECT_EQ(said(r).substr(0, c.message.size() + 9), "trkplay: " + c.message) << command;
        }
        EXPECT_FALSE(soundMade());
    }
    ::close(listener);
}

TEST_F(Refusals, ATocFileWithinACdsLimitStillReachesLibcdio) {
    // libcdio finds a TOC file's data from the folder it runs in: the name is given whole.
    std::string bin = dir + "/a.bin";
    // The second track takes 60 sectors from sector 40 of the same file, so the two tracks
    // together cover all 100.
    std::string toc = write("disc.toc", "CD_DA\nTRACK AUDIO\nFILE \"" + bin + "\" 0 00:00:40\nTRACK AUDIO\nFILE \"" +
                                            bin + "\" 00:00:40 00:00:60\n");
    Disc disc(toc);
    ASSERT_EQ(disc.info().tracks.size(), 2u);
    EXPECT_EQ(disc.info().tracks[1].lsn, 40);
    std::vector<uint8_t> buf(3 * SECTOR_BYTES);
    // The read starts one sector into track 2 and must give the file's sectors 41, 42 and 43, as
    // the end given to imageBytes is not included. An offset wrongly counted from the start of the
    // track would give other bytes.
    disc.read(41, 3, buf.data());
    EXPECT_EQ(buf, imageBytes(41, 44));
}

// A BIN that ends where the second track starts is one sector short, in the singular.
TEST_F(Refusals, OneSectorShortIsSaidInTheSingular) {
    // 00:01:25 is 75 + 25, sector 100, while a.bin ends with sector 99. One more sector is the
    // least that would hold the start of track 2.
    env["TRKPLAY_DEVICE"] = write("disc.cue",
                                  "FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                  "  TRACK 02 AUDIO\n    INDEX 01 00:01:25\n");
    RunResult idx = runTrkplay({"index"}, env);
    EXPECT_EQ(idx.status, 0) << idx.err;
    std::string out = idx.out;
    for (char& ch : out) ch = ch == '\n' ? ' ' : ch;
    // One sector is 1/75 of a second, 0.013, shown as 0.01. The playable track is named in the
    // singular too.
    EXPECT_NE(out.find("Note: a.bin is shorter than the sheet says, by at least 1 sector (0.01 s): INDEX 01 of "
                       "track 2 is past its end; track 1 can be played."),
              std::string::npos)
        << idx.out;
}

// The data file ends before the sheet does: said at once, what can be played plays, the rest is refused.
TEST_F(Refusals, AShortDataFileIsSaidAndOnlyWhatItHoldsPlays) {
    // A WAV cut short after it was written: its header still promises the whole.
    {
        std::ifstream in(dir + "/a.wav", std::ios::binary);
        std::string whole((std::istreambuf_iterator<char>(in)), {});
        // Taking 40 of the 100 sectors off the end leaves 60, while the header at the front is
        // copied unchanged.
        std::ofstream(dir + "/cut.wav", std::ios::binary) << whole.substr(0, whole.size() - 40 * SECTOR_BYTES);
    }
    // Five tracks of 30 sectors on a file that holds 100 (tracks 1 to 3, and a tenth of track 4),
    // or 60 for the cut WAV (tracks 1 and 2).
    struct {
        const char* file;
        const char* type;
        // Track 5 starts at sector 120, so the file needs at least 121. With 100 sectors it lacks
        // 21, and 21 / 75 is 0.28 s; with the 60 of the cut WAV it lacks 61, or 0.81 s.
        const char* note;
        // Two tracks are listed with a comma, three or more in a row as a range.
        const char* playable;
    } cases[] = {
        {"a.bin", "BINARY", "a.bin is shorter than the sheet says, by at least 21 sectors (0.28 s)", "tracks 1 to 3"},
        {"a.wav", "WAVE", "a.wav is shorter than the sheet says, by at least 21 sectors (0.28 s)", "tracks 1 to 3"},
        {"cut.wav", "WAVE", "cut.wav is shorter than the sheet says, by at least 61 sectors (0.81 s)", "tracks 1, 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::string sheet = std::string("FILE \"") + c.file + "\" " + c.type + "\n";
        for (int i = 0; i < 5; ++i) {
            char buf[96];
            // The starts are sectors 0, 30, 60, 90 and 120, so track 4 is at 00:01:15 and track 5
            // at 00:01:45.
            std::snprintf(buf, sizeof buf, "  TRACK %02d AUDIO\n    INDEX 01 00:%02d:%02d\n", i + 1, i * 30 / 75,
                          i * 30 % 75);
            sheet += buf;
        }
        env["TRKPLAY_DEVICE"] = write("disc.cue", sheet);
        RunResult idx = runTrkplay({"index"}, env);
        EXPECT_EQ(idx.status, 0) << idx.err;
        std::string out = idx.out;
        for (char& ch : out) ch = ch == '\n' ? ' ' : ch;
        EXPECT_NE(out.find(std::string("Note: ") + c.note + ": INDEX 01 of track 5 is past its end; " + c.playable +
                           " can be played."),
                  std::string::npos)
            << idx.out;
        // No length is shown for a track the file does not hold whole, even where, as in a.bin,
        // the first 10 of its 30 sectors are there.
        EXPECT_NE(idx.out.find("    4  audio  00:03:15  --:--"), std::string::npos) << idx.out;
        EXPECT_NE(idx.out.find("    5  audio  00:03:45  --:--"), std::string::npos) << idx.out;
        EXPECT_NE(idx.out.find("Total time 00:01, 5 tracks"), std::string::npos) << idx.out;

        // The range from 2 to 4 begins with a track that could be played, yet it must be refused
        // as a whole and before any sound, not broken off at track 4.
        for (std::vector<std::string> refused : {std::vector<std::string>{"4"}, {"5"}, {"2", "4"}, {"all"}}) {
            RunResult r = runTrkplay(refused, env);
            SCOPED_TRACE(refused[0]);
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(said(r).find(std::string("cannot be played: ") + c.note), std::string::npos) << r.err;
            EXPECT_NE(said(r).find(std::string(c.playable) + " can be played"), std::string::npos) << r.err;
            EXPECT_FALSE(soundMade());
        }
        // Tracks 1 and 2 end at sector 60, so all three files hold them whole.
        RunResult ok = runTrkplay({"1", "2"}, env);
        EXPECT_EQ(ok.status, 0) << ok.err;
        // The play command can return while its player is still running. The player is stopped
        // first and its file removed after, so that the next row's soundMade does not find this
        // row's sound.
        runTrkplay({"stop"}, env);
        std::remove(sound.c_str());
    }
}

}  // namespace
