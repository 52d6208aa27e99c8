// SPDX-License-Identifier: GPL-3.0-or-later
// demo_disc_test.cpp: every action of the menu, end to end, with the real trkplay
// playing the demo disc (sound to SDL's dummy output).
#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/program.h"

namespace {

namespace fs = std::filesystem;

// Looks for the text inside each line, so a phrase that wraps across two lines of the screen is
// not found, and an empty screen gives false.
bool holds(const std::vector<std::string>& screen, const std::string& text) {
    for (const auto& line : screen)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

// One run walks the whole menu, and each {text ...} key saves the screen of that moment to a file
// that is checked afterwards. The order of the keys matters: "index" is saved before anything
// plays, "playing" depends on the track 2 started just before it, and "stopped" on the stop action
// before it.
TEST(DemoDisc, EveryMenuActionDoesSomethingReal) {
    support::TempDir dir;
    fs::create_directories(dir / "c" / "CADENZO");
    fs::create_directories(dir / "run");
    // create_directories leaves the mode to the umask; replace sets exactly 0700, the mode the XDG
    // base directory specification requires of XDG_RUNTIME_DIR.
    fs::permissions(dir / "run", fs::perms::owner_all, fs::perm_options::replace);
    support::RunOptions options;
    // BIN_DIR comes first so that the trkplay built with these tests is found before one installed
    // in /usr/bin.
    options.environment = {{"PATH", std::string(BIN_DIR) + ":/usr/bin:/bin"},
                           {"TRKPLAY_DEVICE", DEMO_CUE},
                           {"SDL_AUDIODRIVER", "dummy"},
                           {"XDG_RUNTIME_DIR", (dir / "run").string()},
                           {"TRKPLAY_STATE_DIR", (dir / "run").string()}};  // never the user's own player
    options.unset = {"COMSPEC"};
    const auto text = [&](const std::string& name) { return "{text " + (dir / name).string() + "}"; };
    // clang-format off
    const std::string keys = "x1{Enter}" + text("index") + "q" +    // the tracks
                             "x6{Enter}" + text("upc") + "q" +      // the catalog number
                             "x3{Enter}2{Enter}" + text("one") + "q" +
                             "x1{Enter}" + text("playing") + "q" +  // what plays now
                             "x4{Enter}3 4{Enter}" + text("range") + "q" +
                             "x5{Enter}" + text("all") + "q" +
                             "x2{Enter}" +                          // stop: no wait
                             "x1{Enter}" + text("stopped") + "q{Esc}";
    // clang-format on
    const auto result = support::run(
        CADENZO_PROGRAM, {"--display=none", "--drive", "C=" + (dir / "c").string(), "--keys", keys}, options);
    // Fatal, because after a failed run the saved screens may be missing and the checks below
    // would only add noise.
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    // Silence is expected although the disc has played, since the keys stop it before the run
    // ends.
    EXPECT_EQ(result.err, "");

    const auto index = support::readLines(dir / "index");
    EXPECT_TRUE(holds(index, "Morning Bell")) << support::readFile(dir / "index");
    EXPECT_TRUE(holds(index, "Total time"));
    EXPECT_TRUE(holds(index, "Nothing is playing."));
    EXPECT_TRUE(holds(index, "Press any key to continue"));
    EXPECT_TRUE(holds(support::readLines(dir / "upc"), "5012345678900"));
    EXPECT_TRUE(holds(support::readLines(dir / "one"), "Playing track 2"));
    EXPECT_TRUE(holds(support::readLines(dir / "playing"), "Now playing: track 2"));
    EXPECT_TRUE(holds(support::readLines(dir / "range"), "Playing tracks 3 to 4")) << support::readFile(dir / "range");
    // The search is case-sensitive, so neither "Now playing" nor "Nothing is playing." satisfies
    // this one.
    EXPECT_TRUE(holds(support::readLines(dir / "all"), "Playing"));
    EXPECT_TRUE(holds(support::readLines(dir / "stopped"), "Nothing is playing."));
}

// A run that ends while the demo disc plays says that trkplay plays on and how to stop it;
// one that stopped it, or played nothing, says nothing of the kind.
TEST(DemoDisc, ARunThatEndsWhileTheDiscPlaysSaysItPlaysOn) {
    // The cases share one state directory, so each must leave the player stopped before the next
    // begins.
    support::TempDir dir;
    fs::create_directories(dir / "c" / "CADENZO");
    fs::create_directories(dir / "run");
    fs::permissions(dir / "run", fs::perms::owner_all, fs::perm_options::replace);
    support::RunOptions options;
    options.environment = {{"PATH", std::string(BIN_DIR) + ":/usr/bin:/bin"},
                           {"TRKPLAY_DEVICE", DEMO_CUE},
                           {"SDL_AUDIODRIVER", "disk"},
                           {"SDL_DISKAUDIOFILE", (dir / "sound.raw").string()},
                           {"TRKPLAY_STATE_DIR", (dir / "run").string()}};
    options.unset = {"COMSPEC"};
    // An empty err also means that nothing is left playing at the end of the run, which the check
    // after the run relies on.
    struct Case {
        std::string keys, err;
    };
    // The range 3 to 4 expects track 3, because the run ends while the first track of the range
    // still plays.
    const std::vector<Case> cases = {
        {"x3{Enter}2{Enter}q{Esc}",
         "cadenzo: trkplay plays on (track 2), as a CD drive would; 'trkplay stop' ends it\n"},
        {"x4{Enter}3 4{Enter}q{Esc}",
         "cadenzo: trkplay plays on (track 3), as a CD drive would; 'trkplay stop' ends it\n"},
        {"x3{Enter}2{Enter}qx2{Enter}{Esc}", ""},
        {"x1{Enter}q{Esc}", ""},
    };
    for (const Case& c : cases) {
        const auto result = support::run(
            CADENZO_PROGRAM, {"--display=none", "--drive", "C=" + (dir / "c").string(), "--keys", c.keys}, options);
        // Not fatal, so that the stop below still runs after a failure and the next case starts
        // with a silent player.
        EXPECT_EQ(result.exitStatus, 0) << c.keys;
        EXPECT_EQ(result.err, c.err) << c.keys;
        // Takes the same options as the run, hence the same TRKPLAY_STATE_DIR, and so reaches the
        // player that run started; without it that player would outlive the case.
        const auto stop = support::run(fs::path(BIN_DIR) / "trkplay", {"stop"}, options);
        // The player's own answer confirms the message: "Stopped." after the first two cases,
        // "Nothing was playing." after the others.
        EXPECT_EQ(stop.out, c.err.empty() ? "Nothing was playing.\n" : "Stopped.\n") << c.keys;
    }
}

// A rip whose sheet is in Latin-1, listed by a CADENZO run in the C locale: the titles reach
// the PC's screen as its own characters, not as question marks.
TEST(DemoDisc, SheetTextReachesTheScreenInThePcsCharacters) {
    support::TempDir dir;
    fs::create_directories(dir / "c" / "CADENZO");
    fs::create_directories(dir / "run");
    fs::permissions(dir / "run", fs::perms::owner_all, fs::perm_options::replace);
    // In Latin-1 \xf6 is ö and \xdf is ß; neither sequence here is valid UTF-8. A hex escape
    // swallows every hex digit after it, so the next letter must not be a to f; t, k and r end it.
    // The temporary stream closes the file at the end of the statement, before the run reads it.
    std::ofstream(dir / "rip.cue") << "TITLE \"Gr\xf6\xdfte Hits\"\n"
                                      "FILE \"rip.bin\" BINARY\n"
                                      "  TRACK 01 AUDIO\n"
                                      "    TITLE \"J\xf6kull\"\n"
                                      "    PERFORMER \"Bj\xf6rk\"\n"
                                      "    INDEX 01 00:00:00\n";
    // One second of CD audio: 75 sectors of 2352 bytes, 176400 bytes in all.
    std::ofstream(dir / "rip.bin") << std::string(2352 * 75, '\x01');
    support::RunOptions options;
    // LC_ALL outranks the other locale variables, so the run is in the C locale whatever the
    // user's settings are.
    options.environment = {{"PATH", std::string(BIN_DIR) + ":/usr/bin:/bin"},
                           {"LC_ALL", "C"},
                           {"SDL_AUDIODRIVER", "dummy"},
                           {"TRKPLAY_STATE_DIR", (dir / "run").string()}};
    options.unset = {"COMSPEC", "LANG", "LC_CTYPE"};
    const std::string keys = "x1{Enter}{text " + (dir / "index").string() + "}q{Esc}";
    const auto result = support::run(
        CADENZO_PROGRAM,
        {"--display=none", "--cd", (dir / "rip.cue").string(), "--drive", "C=" + (dir / "c").string(), "--keys", keys},
        options);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const auto index = support::readLines(dir / "index");
    // A question mark or a raw Latin-1 byte in place of the ö would break this match.
    EXPECT_TRUE(holds(index, "J\u00f6kull")) << support::readFile(dir / "index");
    EXPECT_TRUE(holds(index, "Bj\u00f6rk"));
}

}  // namespace
