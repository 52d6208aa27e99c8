// SPDX-License-Identifier: GPL-3.0-or-later
// cd_drive_test.cpp: which disc is in the PC's CD drive, its title as trkplay reads the
// sheet, and --cd checked before a run starts.
#include "platform/host/cd_drive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <fstream>

#include "tests/support/program.h"
#include "trkplay/src/cue.h"

namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string sheet(const std::string& head) {
    return head + "FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
}

// Bytes this process has read through read() and the like, as the kernel counts them.
std::uint64_t bytesRead() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return 0;
}

TEST(CdDrive, TheDiscInTheDrive) {
    support::TempDir dir;
    const fs::path installed = dir / "usr" / "bin" / "cadenzo";
    const fs::path built = dir / "build" / "bin" / "cadenzo";
    writeFile(dir / "usr" / "share" / "cadenzo" / "cadenzo-demo.cue", sheet("REM x\nTITLE \"Demo\"\n"));
    writeFile(dir / "build" / "demo" / "cadenzo-demo.cue", sheet("TITLE \"Built\"\n"));
    writeFile(dir / "mine.cue", sheet("PERFORMER \"x\"\nTITLE Plain words\n"));
    // l/../disc.cue is the sheet beside l's target, as the kernel opens it, not dir/disc.cue.
    writeFile(dir / "deep" / "er" / "x", "");
    fs::create_directory_symlink(dir / "deep" / "er", dir / "l");
    writeFile(dir / "deep" / "disc.cue", sheet("TITLE \"Deep\"\n"));
    writeFile(dir / "disc.cue", sheet("TITLE \"Shallow\"\n"));
    // Read by trkplay's own parser: lines ended by CR alone, Windows-1252 text, and a sheet
    // that does not read has no title.
    std::string crOnly = sheet("REM made on a Mac\nTITLE \"Old Mac\"\nPERFORMER \"Someone\"\n");
    std::replace(crOnly.begin(), crOnly.end(), '\n', '\r');
    writeFile(dir / "mac.cue", crOnly);
    writeFile(dir / "latin.cue", sheet("TITLE \"Caf\xe9 \x96 Bar\"\n"));
    writeFile(dir / "broken.cue", "TITLE \"Not A Sheet\"\n  TRACK 01 AUDIO\n");
    // Text first, then a BIN's bytes: no sheet, whatever its first line says.
    writeFile(dir / "binary.cue", "TITLE \"Bytes\"\n" + std::string(300000, '\0'));
    // A FIFO named as the disc holds nothing up: it is no sheet, and never read.
    ASSERT_EQ(::mkfifo((dir / "fifo.cue").c_str(), 0600), 0);
    fs::create_directories(installed.parent_path());
    fs::create_directories(built.parent_path());
    const std::vector<std::string> noDrives = {(dir / "no-such-drive").string()};
    struct Case {
        const char* name;
        std::string cd;
        const char* environment;
        fs::path program;
        std::optional<std::string> device, title, from;
    };
    const std::string here = fs::current_path().string();
    const std::string deep = (fs::canonical(dir / "deep") / "disc.cue").string();
    const std::string fifo = (dir / "fifo.cue").string();
    const std::vector<Case> cases = {
        {"--cd first", (dir / "mine.cue").string(), "/dev/sr9", installed, (dir / "mine.cue").string(), "Plain words",
         "--cd"},
        {"--cd made absolute", "some/disc.cue", nullptr, installed, (fs::path(here) / "some/disc.cue").string(), "",
         "--cd"},
        {"a symlink before ..", (dir / "l" / ".." / "disc.cue").string(), nullptr, installed, deep, "Deep", "--cd"},
        {"a sheet with CR line ends", (dir / "mac.cue").string(), nullptr, installed, (dir / "mac.cue").string(),
         "Old Mac", "--cd"},
        {"Windows-1252 text", (dir / "latin.cue").string(), nullptr, installed, (dir / "latin.cue").string(),
         "Caf\xc3\xa9 \xe2\x80\x93 Bar", "--cd"},
        {"a sheet that does not read", (dir / "broken.cue").string(), nullptr, installed, (dir / "broken.cue").string(),
         "", "--cd"},
        {"not text", (dir / "binary.cue").string(), nullptr, installed, (dir / "binary.cue").string(), "", "--cd"},
        {"a FIFO", "", fifo.c_str(), installed, fifo, "", "TRKPLAY_DEVICE"},
        {"then TRKPLAY_DEVICE", "", "/dev/sr9", installed, "/dev/sr9", "", "TRKPLAY_DEVICE"},
        {"then the installed demo disc", "", nullptr, installed,
         (dir / "usr" / "share" / "cadenzo" / "cadenzo-demo.cue").string(), "Demo", "the demo disc"},
        {"or the build tree's", "", "", built, (dir / "build" / "demo" / "cadenzo-demo.cue").string(), "Built",
         "the demo disc"},
        {"or none", "", nullptr, dir / "elsewhere" / "cadenzo", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto disc = host::chooseDisc(c.cd, c.environment, c.program, noDrives);
        ASSERT_EQ(disc.has_value(), c.device.has_value()) << c.name;
        if (!disc) continue;
        EXPECT_EQ(disc->device, *c.device) << c.name;
        EXPECT_EQ(disc->title, *c.title) << c.name;
        EXPECT_EQ(disc->from, *c.from) << c.name;
    }
}

// A 2 GB BIN named as the disc cost 15 s and 4 GB before the title card: its title is looked
// for in at most a sheet's worth, whether the file is zeros or text without a line's end.
TEST(CdDrive, ABigFileIsNotReadForItsTitle) {
    support::TempDir dir;
    const fs::path zeros = dir / "zeros.cue", text = dir / "text.cue";
    writeFile(zeros, "");
    fs::resize_file(zeros, std::uintmax_t{64} << 20);  // sparse: no disk is used
    writeFile(text, "TITLE \"" + std::string(std::size_t{8} << 20, 'x'));
    for (const fs::path& big : {zeros, text}) {
        const std::uint64_t before = bytesRead();
        const auto disc = host::chooseDisc(big.string(), nullptr, dir / "bin" / "cadenzo", {});
        const std::uint64_t read = bytesRead() - before;
        ASSERT_TRUE(disc.has_value()) << big;
        EXPECT_EQ(disc->title, "") << big;
        EXPECT_LE(read, trkplay::MAX_SHEET_BYTES + 65536) << big << ": bytes read for the title";
    }
}

TEST(CdDrive, CdIsCheckedAtStart) {
    support::TempDir dir;
    writeFile(dir / "good.cue", sheet("TITLE \"Good\"\n"));
    writeFile(dir / "GOOD.CUE", sheet(""));
    writeFile(dir / "disc.toc", "CD_DA\nTRACK AUDIO\nFILE \"a.bin\" 0\n");
    writeFile(dir / "song.wav", std::string("RIFF\x24\0\0\0WAVEfmt ", 16));
    writeFile(dir / "disc.bin", std::string(2352, '\x11'));
    writeFile(dir / "broken.cue", "FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:75\n");
    writeFile(dir / "zeros.cue", std::string(100, '\0'));
    fs::create_directories(dir / "folder.cue");
    ASSERT_EQ(::mkfifo((dir / "fifo.cue").c_str(), 0600), 0);
    const std::string d = dir.path().string() + "/";
    struct Case {
        const char* name;
        std::string cd;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"a sheet", d + "good.cue", ""},
        {"a sheet in capitals", d + "GOOD.CUE", ""},
        {"a TOC file", d + "disc.toc", ""},
        {"a missing file", d + "gone.cue", "--cd " + d + "gone.cue: no such file or drive"},
        {"a folder", d + "folder.cue", "--cd " + d + "folder.cue: a folder, not a disc image or a drive"},
        {"a WAV", d + "song.wav",
         "--cd " + d + "song.wav: not a disc image (a .cue or .toc sheet, an .nrg image) or a drive"},
        {"a BIN", d + "disc.bin",
         "--cd " + d + "disc.bin: not a disc image (a .cue or .toc sheet, an .nrg image) or a drive"},
        {"a FIFO", d + "fifo.cue", "--cd " + d + "fifo.cue: not a disc image or a drive"},
        {"a sheet that does not read", d + "broken.cue",
         "--cd " + d + "broken.cue: line 3: INDEX 00:00:75: frames must be 0 to 74"},
        {"no text", d + "zeros.cue", "--cd " + d + "zeros.cue: not text"},
    };
    for (const Case& c : cases) EXPECT_EQ(host::checkCdOption(c.cd), c.error) << c.name;
}

}  // namespace
