// SPDX-License-Identifier: GPL-3.0-or-later
// options_test.cpp: cadenzo's command line, read from its one table of options.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "platform/host/options.h"

namespace {

// Builds an argv from the words and runs the parser over it. The program name goes in front
// because the first entry of argv is not an option. The vector is taken by value, so the strings
// behind the pointers live until the parser returns.
host::ParsedOptions parse(std::vector<std::string> words) {
    words.insert(words.begin(), "cadenzo");
    std::vector<const char*> argv;
    // A reference, not a copy: c_str() of a loop copy would dangle after its turn. The insert
    // above comes first, since growing the vector later could move the strings.
    for (const auto& w : words) argv.push_back(w.c_str());
    // No null pointer closes this argv, unlike main's, so the count alone marks its end.
    return host::parseOptions(static_cast<int>(argv.size()), argv.data());
}

// A row holds when parsing gives no error and its check accepts the resulting settings. Rows with
// no words at all pin the defaults.
TEST(Options, EachOptionSetsItsSetting) {
    struct Case {
        std::vector<std::string> words;
        // Each row looks at a different setting of a different type, so it brings its own check
        // rather than an expected value.
        std::function<bool(const host::Options&)> holds;
    };
    // Some values change on the way in: the drive letter in "d=/x" becomes 'D', "2.1" reads as
    // minor version 10, the same as 2.10, and "a{Enter}" counts as two keys. Values are given both
    // as the next word and after '='.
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
        {{"--terminal-graphics=sixel"},
         [](const auto& o) { return o.terminalGraphics == host::TerminalGraphics::Sixel; }},
        {{"--terminal-graphics", "kitty"},
         [](const auto& o) { return o.terminalGraphics == host::TerminalGraphics::Kitty; }},
        {{}, [](const auto& o) { return o.terminalGraphics == host::TerminalGraphics::Text; }},
        // What a desktop entry's --cd=%f leaves when it starts without a file: the default disc.
        {{"--cd="}, [](const auto& o) { return o.cd.empty(); }},
        // Unambiguous beginnings of long options, as getopt_long takes them.
        {{"--disp=none"}, [](const auto& o) { return o.display == "none"; }},
        {{"--sca", "4"}, [](const auto& o) { return o.windowScale == 4; }},
        {{"--fu"}, [](const auto& o) { return o.windowFullscreen; }},
        {{"--vers"}, [](const auto& o) { return o.version; }},
        {{"--he"}, [](const auto& o) { return o.help; }},
        // "--" ends the options; with nothing after it, nothing is wrong.
        {{"--fps", "5", "--"}, [](const auto& o) { return o.fps == 5; }},
        {{"--"}, [](const auto& o) { return o.fps == std::nullopt; }},
    };
    for (const Case& c : cases) {
        const auto parsed = parse(c.words);
        // A row may have no words, so words[0] is read for the label only after a check.
        EXPECT_EQ(parsed.error, "") << (c.words.empty() ? "" : c.words[0]);
        EXPECT_TRUE(c.holds(parsed.options)) << (c.words.empty() ? "" : c.words[0]);
    }
}

// Asks only that some error comes back; the wording is checked in the next test. The scale 9 lies
// one past the 8 accepted above, and a flag such as --fullscreen refuses a value even where the
// value would agree with it.
TEST(Options, BadValuesAreRefused) {
    // clang-format off
    for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
             {"--scale", "0"}, {"--scale", "9"}, {"--scale", "two"}, {"--scale"}, {"--fullscreen=yes"},
             {"--cd"}, {"-x"}, {"--help=1"}, {"--fps", "-1"}}) {
        // clang-format on
        EXPECT_NE(parse(words).error, "") << words[0];
    }
}

// What each refused command line is told: the words of its one line.
TEST(Options, RefusedCommandLinesSayWhy) {
    // The long run of digits shows that a message stays short whatever is typed. The forty are
    // exactly the limit, so they must come back whole, without the dots.
    const std::string digits(100000, '9'), forty(40, '9');
    // 42 characters, but 45 bytes in UTF-8, where each accented letter takes two. The expected
    // message keeps 39 letters and one accented one: 40 characters in 41 bytes. A cut at 40 bytes
    // would split that letter.
    const std::string accented = std::string(39, 'a') + "\u00e9\u00e9\u00e9";
    struct Case {
        std::vector<std::string> words;
        std::string error;
    };
    // The texts are compared whole, so the order of the names in an ambiguity counts too. A
    // shortened option is reported by its full name, as --fullscr is. In the unknown long option
    // the two dashes count towards the 40, which leaves room for 38 digits.
    const std::vector<Case> cases = {
        {{"disc.cue"}, "takes no arguments, only options: 'disc.cue' (a disc goes in with --cd)"},
        {{"--display=none", "--", "disc.cue"},
         "takes no arguments, only options: 'disc.cue' (a disc goes in with --cd)"},
        {{"--", "--help"}, "takes no arguments, only options: '--help' (a disc goes in with --cd)"},
        {{"-"}, "takes no arguments, only options: '-'"},
        {{"--f"}, "option '--f' is ambiguous (--fps, --fullscreen)"},
        {{"--s", "1"}, "option '--s' is ambiguous (--seed, --scale)"},
        {{"--loud"}, "unknown option '--loud'"},
        {{"--"}, ""},
        {{"-x"}, "unknown option '-x'"},
        {{"--fullscr=yes"}, "option '--fullscreen' takes no value"},
        // Echoed input is cut after 40 characters, never inside a character.
        {{"--fps", digits}, "--fps takes a whole number from 0 to 1000, not '" + forty + "...'"},
        {{"--fps", forty}, "--fps takes a whole number from 0 to 1000, not '" + forty + "'"},
        {{"--display", accented}, "unknown display '" + std::string(39, 'a') + "\u00e9...' (none, terminal or window)"},
        {{"--" + digits}, "unknown option '--" + digits.substr(0, 38) + "...'"},
        {{digits}, "takes no arguments, only options: '" + forty + "...' (a disc goes in with --cd)"},
    };
    // The label is cut because one of these words is 100,000 characters long.
    for (const Case& c : cases) EXPECT_EQ(parse(c.words).error, c.error) << c.words[0].substr(0, 50);
}

// A file that cannot be opened gives an empty string and no error here. Each caller then stops at
// its own ASSERT, when the text it looks for is not found.
std::string readSource(const std::string& relative) {
    std::ifstream in(std::string(SOURCE_DIR) + "/" + relative);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// "none|terminal|window" as its words; a placeholder such as "N" or "FILE" has none.
std::set<std::string> choicesOf(std::string_view value) {
    // Stays empty for a value without a bar, which callers take to mean that there is nothing to
    // compare.
    std::set<std::string> choices;
    if (value.find('|') == std::string_view::npos) return choices;
    for (std::size_t start = 0;;) {
        const std::size_t bar = value.find('|', start);
        // For the last word bar is npos, so the length is huge and substr cuts it to what is left.
        // In "none|terminal|window" the words start at 0, 5 and 14.
        choices.emplace(value.substr(start, bar - start));
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }
    // Placeholders are capitals (IMAGE|DEVICE); choices are words to type (kitty|sixel, 64|128).
    for (const std::string& c : choices)
        if (c.empty() || std::isupper(static_cast<unsigned char>(c[0]))) return {};
    // One empty or capitalised word throws away the whole set, not just itself. A digit is no
    // capital, so "64|128" gets this far.
    return choices;
}

// Splits at any white space, line ends included. Being a set, the result forgets order and
// repeats, so comparisons ask only which words are there.
std::set<std::string> wordsOf(const std::string& text) {
    std::set<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) words.insert(word);
    return words;
}

TEST(Options, HelpNamesEveryOptionTheParserTakes) {
    const std::string help = host::helpText();
    // Without a least size, an empty table would let the loop below pass with nothing checked.
    ASSERT_GE(host::optionTable().size(), 14u);
    for (const host::OptionInfo& row : host::optionTable()) {
        const std::string name(row.name);
        // The two leading spaces tie the name to the start of an entry: "  -h, --help" with an
        // alias, the bare name after the spaces without one. A mention in running text does not
        // normally count.
        EXPECT_NE(help.find("  " + (row.alias.empty() ? "" : std::string(row.alias) + ", ") + name), std::string::npos)
            << name;
        if (!row.value.empty()) {
            EXPECT_NE(help.find(name + " " + std::string(row.value)), std::string::npos) << name;
        }
        // What the table names, the parser takes (a value where it wants one).
        const auto parsed =
            parse(row.value.empty() ? std::vector<std::string>{name} : std::vector<std::string>{name, "1"});
        // The "1" need not be a good value for the option. An error about the value is fine here;
        // only a name the parser does not know fails.
        EXPECT_FALSE(parsed.error.starts_with("unknown option")) << name << ": " << parsed.error;
    }
    // These topics are not in the option table, so the loop above would not notice if the help
    // lost one.
    for (const char* topic : {"TRKPLAY_DEVICE", "COMSPEC", "SDL_AUDIODRIVER", "DISPLAY", "WAYLAND_DISPLAY", "TERM",
                              "PATH", "{wait N}", "{shot FILE}", "{text FILE}", "Exit status", "man cadenzo"}) {
        EXPECT_NE(help.find(topic), std::string::npos) << topic;
    }
    // Every line fits a terminal of 80 columns.
    std::size_t start = 0;
    // Measures bytes up to, not including, the line end, so a character outside ASCII would count
    // for more than its one column. Text after the last line end is not measured.
    for (std::size_t end; (end = help.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_LE(end - start, 79u) << help.substr(start, end - start);
}

// The manual page's options are the table's: each option, its alias and each of its
// choices, and none the table does not have.
TEST(Options, ManualPageNamesTheTablesOptions) {
    const std::string page = readSource("packaging/cadenzo.1.scd");
    // The second search starts one further on, or it would find the OPTIONS heading again. If no
    // heading follows, `to` is npos and substr takes the rest of the page.
    const std::size_t from = page.find("\n# OPTIONS\n"), to = page.find("\n# ", from + 1);
    ASSERT_NE(from, std::string::npos);
    const std::string section = page.substr(from, to - from);
    std::map<std::string, std::string> named;  // each option an item's head names: that head
    std::istringstream lines(section);
    for (std::string line; std::getline(lines, line);) {
        // Only a line that begins with a bold option is an item's head. One head can name several:
        // "*-h*, *--help*" gives -h and then --help.
        for (std::size_t at = 0; line.starts_with("*-") && (at = line.find("*-", at)) != std::string::npos;) {
            const std::size_t end = line.find('*', at + 1);
            // The whole head is kept under each of its names, so the choices can be looked for
            // there later.
            named[line.substr(at + 1, end - at - 1)] = line;
            at = end + 1;
        }
    }
    std::set<std::string> table;
    for (const host::OptionInfo& row : host::optionTable()) {
        const std::string name(row.name);
        table.insert(name);
        if (!row.alias.empty()) table.insert(std::string(row.alias));
        // Must come before the lookup with [], which would add an empty entry for a missing name
        // and so hide the gap from the comparison at the end.
        ASSERT_TRUE(named.contains(name)) << name << " has no item in the manual page";
        const std::string& head = named[name];
        // Does nothing for placeholders, whose set is empty. A choice has to stand in bold by
        // itself in the head to be found.
        for (const std::string& choice : choicesOf(row.value))
            EXPECT_NE(head.find("*" + choice + "*"), std::string::npos) << head << " lacks " << choice;
    }
    std::set<std::string> items;
    for (const auto& [option, head] : named) items.insert(option);
    // Equality works both ways: it catches an option the page invents, and an alias the page
    // lacks, which the loop above does not look for.
    EXPECT_EQ(items, table);
}

// The bash completion offers the table's options and, for an option with choices,
// exactly those choices.
TEST(Options, CompletionOffersTheTablesOptionsAndChoices) {
    const std::string script = readSource("packaging/completions/cadenzo");
    const std::string listing = "compgen -W '--";
    // Takes the last word list that starts with a long option, so earlier lists of that kind in
    // the script are passed over.
    const std::size_t list = script.rfind(listing);
    ASSERT_NE(list, std::string::npos);
    // Steps back over the two dashes at the end of the search text, as they belong to the first
    // option offered.
    const std::size_t start = list + listing.size() - 2;
    std::set<std::string> offered;
    for (std::string word : wordsOf(script.substr(start, script.find('\'', start) - start))) {
        // The script may offer an option with its '=' attached, as "--cd="; the table has the bare
        // name.
        if (word.ends_with('=')) word.pop_back();
        offered.insert(word);
    }
    std::set<std::string> table;
    for (const host::OptionInfo& row : host::optionTable()) {
        const std::string name(row.name);
        table.insert(name);
        if (!row.alias.empty()) table.insert(std::string(row.alias));
        const std::set<std::string> choices = choicesOf(row.value);
        if (choices.empty()) continue;
        // The search depends on the script's layout: eight spaces, the option alone as the
        // pattern, then a line end. Reindenting the script or joining two patterns breaks this
        // test.
        const std::size_t item = script.find("        " + name + ")\n");
        ASSERT_NE(item, std::string::npos) << name << " has no case in the completion";
        // The 12 is the length of the search text, so `words` points just behind the opening
        // quote. The first list after the label is taken to be this option's.
        const std::size_t words = script.find("compgen -W '", item) + 12;
        EXPECT_EQ(wordsOf(script.substr(words, script.find('\'', words) - words)), choices) << name;
    }
    EXPECT_EQ(offered, table);
}

// The desktop entry's command line, as a file manager runs it: with a sheet in place of
// %f, and with no file (the field code removed, as the desktop entry rules say).
TEST(Options, TheDesktopEntrysCommandLineParses) {
    const std::string entry = readSource("packaging/cadenzo.desktop");
    const std::size_t exec = entry.find("\nExec=");
    ASSERT_NE(exec, std::string::npos);
    // The 6 is the length of "\nExec=". With that found at 10, the value starts at 16, and a line
    // end at 23 gives 23 - 10 - 6 = 7 characters, as long as "cadenzo".
    const std::string line = entry.substr(exec + 6, entry.find('\n', exec + 1) - exec - 6);
    EXPECT_NE(entry.find("\nMimeType=application/x-cue;\n"), std::string::npos);
    // The empty name stands for a start without a file: the field code vanishes and the disc
    // setting must stay empty.
    for (const std::string file : {"/home/me/Music/rip.cue", ""}) {
        std::vector<std::string> words = {};
        bool first = true;
        std::istringstream in(line);
        for (std::string word; in >> word;) {
            // The program's name is checked and dropped, since parse() puts its own in front.
            if (first) {
                EXPECT_EQ(word, "cadenzo");
                first = false;
                continue;
            }
            // The name is put in after the line is split, so it stays within its word whatever it
            // contains.
            if (const std::size_t code = word.find("%f"); code != std::string::npos) word.replace(code, 2, file);
            words.push_back(word);
        }
        const auto parsed = parse(words);
        EXPECT_EQ(parsed.error, "") << line;
        EXPECT_EQ(parsed.options.cd, file) << line;
        EXPECT_EQ(parsed.options.display, "window") << line;
    }
}

}  // namespace
