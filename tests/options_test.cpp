// SPDX-License-Identifier: GPL-3.0-or-later
// options_test.cpp: cadenzo's command line, read from its one table of options.
#include <gtest/gtest.h>

#include <functional>

#include "platform/host/options.h"

namespace {

host::ParsedOptions parse(std::vector<std::string> words) {
    words.insert(words.begin(), "cadenzo");
    std::vector<const char*> argv;
    for (const auto& w : words) argv.push_back(w.c_str());
    return host::parseOptions(static_cast<int>(argv.size()), argv.data());
}

TEST(Options, EachOptionSetsItsSetting) {
    struct Case {
        std::vector<std::string> words;
        std::function<bool(const host::Options&)> holds;
    };
    const std::vector<Case> cases = {
        {{"--scale", "3"}, [](const auto& o) { return o.windowScale == 3; }},
        {{"--scale=8"}, [](const auto& o) { return o.windowScale == 8; }},
        {{}, [](const auto& o) { return o.windowScale == 0 && !o.windowFullscreen && o.cd.empty(); }},
        {{"--fullscreen"}, [](const auto& o) { return o.windowFullscreen; }},
        {{"--cd", "disc.cue"}, [](const auto& o) { return o.cd == "disc.cue"; }},
        {{"--cd=/dev/sr0"}, [](const auto& o) { return o.cd == "/dev/sr0"; }},
        {{"-h"}, [](const auto& o) { return o.help; }},
        {{"--help"}, [](const auto& o) { return o.help; }},
        {{"--version"}, [](const auto& o) { return o.version; }},
        {{"--display=none", "--fps", "0"}, [](const auto& o) { return o.display == "none" && o.fps == 0; }},
        {{"--drive", "d=/x"}, [](const auto& o) { return o.drives.size() == 1 && o.drives[0].first == 'D'; }},
        {{"--dos-version", "2.1"}, [](const auto& o) { return o.dosMajor == 2 && o.dosMinor == 10; }},
        {{"--keys", "a{Enter}"}, [](const auto& o) { return o.keys && o.keys->size() == 2; }},
    };
    for (const Case& c : cases) {
        const auto parsed = parse(c.words);
        EXPECT_EQ(parsed.error, "") << (c.words.empty() ? "" : c.words[0]);
        EXPECT_TRUE(c.holds(parsed.options)) << (c.words.empty() ? "" : c.words[0]);
    }
}

TEST(Options, BadValuesAreRefused) {
    // clang-format off
    for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
             {"--scale", "0"}, {"--scale", "9"}, {"--scale", "two"}, {"--scale"}, {"--fullscreen=yes"},
             {"--cd"}, {"--cd="}, {"-x"}, {"--help=1"}, {"--fps", "-1"}}) {
        // clang-format on
        EXPECT_NE(parse(words).error, "") << words[0];
    }
}

TEST(Options, HelpNamesEveryOptionTheParserTakes) {
    const std::string help = host::helpText();
    for (const char* name :
         {"--display", "--keys", "--cd", "--drive", "--seed", "--fps", "--video-memory", "--dos-version", "--trace",
          "--terminal-graphics", "--scale", "--fullscreen", "-h,", "--help", "--version"}) {
        EXPECT_NE(help.find(name), std::string::npos) << name;
        // What help names, the parser knows (values aside).
        const std::string option = std::string(name) == "-h," ? "-h" : name;
        const auto parsed = parse({option, "1"});
        EXPECT_FALSE(parsed.error.starts_with("unknown option '" + option + "'")) << name;
    }
    for (const char* topic : {"TRKPLAY_DEVICE", "COMSPEC", "SDL_AUDIODRIVER", "DISPLAY", "WAYLAND_DISPLAY", "TERM",
                              "PATH", "{wait N}", "{shot FILE}", "{text FILE}", "Exit status", "man cadenzo"}) {
        EXPECT_NE(help.find(topic), std::string::npos) << topic;
    }
    // Every line fits a terminal of 80 columns.
    std::size_t start = 0;
    for (std::size_t end; (end = help.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_LE(end - start, 79u) << help.substr(start, end - start);
}

}  // namespace
