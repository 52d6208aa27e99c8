// SPDX-License-Identifier: GPL-3.0-or-later
// program_environment_test.cpp: the started programs' PATH and TRKPLAY_DEVICE, and finding a
// program on that PATH as the interpreter does.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "platform/host/program_environment.h"
#include "tests/support/program.h"

namespace {

namespace fs = std::filesystem;

// Makes missing parent folders too. The stream is a temporary and closes at the end of its
// statement, so the text is written before the permissions are set. By default the file is not
// executable.
void writeFile(const fs::path& path, const std::string& text,
               fs::perms perms = fs::perms::owner_read | fs::perms::owner_write) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
    fs::permissions(path, perms);
}

// Mode 755 in octal.
constexpr auto EXECUTABLE = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec;

// Our folder goes last, so programs found earlier on the user's PATH win. It is not added again if
// already there, and a missing PATH first gets the three usual folders. The disc replaces a
// TRKPLAY_DEVICE that was set before.
TEST(ProgramEnvironment, OurFolderEndsThePathAndTheDiscIsSet) {
    struct Case {
        std::vector<std::string> environment;
        std::string path;                   // PATH afterwards
        std::optional<std::string> device;  // TRKPLAY_DEVICE afterwards
    };
    const host::Disc disc{"/x/demo.cue", "Demo", "--cd"};
    const std::vector<Case> cases = {
        {{"PATH=/usr/bin:/bin", "HOME=/h"}, "/usr/bin:/bin:/opt/cadenzo/bin", "/x/demo.cue"},
        {{"PATH=/opt/cadenzo/bin:/bin"}, "/opt/cadenzo/bin:/bin", "/x/demo.cue"},
        {{"HOME=/h", "TRKPLAY_DEVICE=/dev/sr0"}, "/usr/local/bin:/usr/bin:/bin:/opt/cadenzo/bin", "/x/demo.cue"},
    };
    for (const Case& c : cases) {
        std::vector<char*> raw;
        // The array only points into the row's strings, which outlive the call; the cast gives it
        // the type that main's environment has.
        for (const auto& e : c.environment) raw.push_back(const_cast<char*>(e.c_str()));
        // The null pointer marks the end, as no count is passed.
        raw.push_back(nullptr);
        const auto env = host::programEnvironment(raw.data(), disc, "/opt/cadenzo/bin");
        EXPECT_EQ(host::environmentValue(env, "PATH"), c.path);
        EXPECT_EQ(host::environmentValue(env, "TRKPLAY_DEVICE"), c.device);
        // Looking up a value cannot show a second PATH entry, so the entries are counted.
        EXPECT_EQ(std::count_if(env.begin(), env.end(), [](const std::string& e) { return e.starts_with("PATH="); }),
                  1);
    }
    // With no environment and no disc, the variable must be absent, not empty.
    std::vector<char*> none = {nullptr};
    EXPECT_EQ(host::environmentValue(host::programEnvironment(none.data(), std::nullopt, "/b"), "TRKPLAY_DEVICE"),
              std::nullopt);
}

// LC_ALL outranks LC_CTYPE, which outranks LANG. The rows show that whichever decides is kept if
// it names an installed UTF-8 locale, and that otherwise C.UTF-8 takes over.
TEST(ProgramEnvironment, TheProgramsAreToldTheirTerminalIsUtf8) {
    struct Case {
        const char* name;
        std::vector<std::string> environment;
        // nullopt means that the variable is absent, which differs from set but empty: the row
        // with an empty LC_ALL expects "" to stay.
        std::optional<std::string> lcAll, lcCtype, lang;  // afterwards
        std::vector<std::string> missing = {};            // locales the system lacks
    };
    // LANG in Latin-1 stays, because LC_CTYPE set to C.UTF-8 outranks it. LC_ALL=C would outrank
    // LC_CTYPE, so it has to change itself. A variable naming a locale that is not installed is
    // removed.
    const std::vector<Case> cases = {
        {"no locale at all", {}, std::nullopt, "C.UTF-8", std::nullopt},
        {"LANG in UTF-8 is kept", {"LANG=de_DE.UTF-8"}, std::nullopt, std::nullopt, "de_DE.UTF-8"},
        {"LANG in Latin-1", {"LANG=de_DE.ISO-8859-1"}, std::nullopt, "C.UTF-8", "de_DE.ISO-8859-1"},
        {"LC_CTYPE utf8 spelled small", {"LANG=C", "LC_CTYPE=en_US.utf8"}, std::nullopt, "en_US.utf8", "C"},
        {"LC_ALL=C overrides everything", {"LC_ALL=C", "LANG=en_US.UTF-8"}, "C.UTF-8", "C.UTF-8", "en_US.UTF-8"},
        {"LC_ALL in UTF-8", {"LC_ALL=fr_FR.UTF-8"}, "fr_FR.UTF-8", std::nullopt, std::nullopt},
        {"an empty LC_ALL does not count", {"LC_ALL=", "LANG=C"}, "", "C.UTF-8", "C"},
        {"LANG in UTF-8 but not installed",
         {"LANG=en_US.UTF-8"},
         std::nullopt,
         "C.UTF-8",
         std::nullopt,
         {"en_US.UTF-8"}},
        {"LC_ALL in UTF-8 but not installed",
         {"LC_ALL=fr_FR.UTF-8", "LANG=C"},
         std::nullopt,
         "C.UTF-8",
         "C",
         {"fr_FR.UTF-8"}},
        {"a missing LC_MESSAGES would fail the rest",
         {"LANG=C.UTF-8", "LC_MESSAGES=de_DE.UTF-8"},
         std::nullopt,
         std::nullopt,
         "C.UTF-8",
         {"de_DE.UTF-8"}},
    };
    // Static, so the lambda below can use it without a capture; only a lambda without captures
    // converts to a plain function pointer.
    static std::vector<std::string> missing;
    for (const Case& c : cases) {
        std::vector<char*> raw;
        for (const auto& e : c.environment) raw.push_back(const_cast<char*>(e.c_str()));
        raw.push_back(nullptr);
        // Set before the call, or the lambda would answer with the previous row's list.
        missing = c.missing;
        // Stands in for the system's answer, so the rows do not depend on the locales of the
        // machine running them.
        const auto env = host::programEnvironment(raw.data(), std::nullopt, "/b", [](std::string_view name) {
            return std::find(missing.begin(), missing.end(), name) == missing.end();
        });
        EXPECT_EQ(host::environmentValue(env, "LC_ALL"), c.lcAll) << c.name;
        // Holds for all rows because only the last one sets LC_MESSAGES, and to a locale it lists
        // as missing. A row with an installed one would need its own expected value.
        EXPECT_EQ(host::environmentValue(env, "LC_MESSAGES"), std::nullopt) << c.name;
        EXPECT_EQ(host::environmentValue(env, "LC_CTYPE"), c.lcCtype) << c.name;
        EXPECT_EQ(host::environmentValue(env, "LANG"), c.lang) << c.name;
        // At most one, not exactly one, since many rows end without LC_ALL.
        EXPECT_LE(std::count_if(env.begin(), env.end(), [](const std::string& e) { return e.starts_with("LC_ALL="); }),
                  1)
            << c.name;
    }
    // The system's own answer: C.UTF-8 is always there, a made-up name never.
    EXPECT_TRUE(host::localeInstalled("C.UTF-8"));
    EXPECT_TRUE(host::localeInstalled("C"));
    EXPECT_FALSE(host::localeInstalled("xx_XX.UTF-8"));
}

// Several folders each hold something called trkplay, so the path that comes back tells which
// entry won.
TEST(ProgramEnvironment, PathLookupAsTheInterpreterDoes) {
    support::TempDir dir;
    const fs::path drive = dir / "drive";
    writeFile(drive / "trkplay", "#!/bin/sh\n", EXECUTABLE);
    writeFile(drive / "sub" / "trkplay", "#!/bin/sh\n", EXECUTABLE);
    fs::create_directories(dir / "folder" / "trkplay");  // a directory of that name
    // With the execute bits set, a look at the permissions alone would accept this directory; it
    // must be skipped for what it is.
    fs::permissions(dir / "folder" / "trkplay", EXECUTABLE);
    // Left with the default permissions, so it is a regular file that cannot be run.
    writeFile(dir / "plain" / "trkplay", "not a program\n");
    writeFile(dir / "good" / "trkplay", "#!/bin/sh\n", EXECUTABLE);
    const std::string folder = (dir / "folder").string(), plain = (dir / "plain").string(),
                      good = (dir / "good").string();
    struct Case {
        const char* name;
        std::string path;
        std::optional<fs::path> found;
    };
    // Most rows put a good entry behind the one under test. A lookup that wrongly passes over a
    // relative or empty entry then returns the wrong path instead of nothing, and one that stops
    // at an unusable entry misses the good one.
    const std::vector<Case> cases = {
        {"a relative entry starts at the drive's folder", ".:" + good, drive / "trkplay"},
        {"and so does a deeper one", "sub:" + good, drive / "sub" / "trkplay"},
        {"an empty entry is the drive's folder", ":" + good, drive / "trkplay"},
        {"a directory is skipped", folder + ":" + good, fs::path(good) / "trkplay"},
        {"a file that is not executable is skipped", plain + ":" + good, fs::path(good) / "trkplay"},
        {"the entries in order", good + ":.", fs::path(good) / "trkplay"},
        {"none there", folder + ":" + plain, std::nullopt},
    };
    // The drive's folder is handed in, so relative entries do not depend on the directory the test
    // runs in.
    for (const Case& c : cases) EXPECT_EQ(host::findOnPath("trkplay", c.path, drive), c.found) << c.name;
}

}  // namespace
