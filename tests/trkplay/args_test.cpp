// SPDX-License-Identifier: GPL-3.0-or-later
// args_test.cpp: which command lines trkplay takes, and what it says of the rest.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>

#include "trkplay/src/args.h"

using namespace trkplay;

namespace {

// One command line that must be accepted, with what parseArgs should make of it. first and last
// are compared only when command is Play, so the zeros in the other rows only fill the place.
// output is compared for every row, and a row that gives none expects an empty name.
struct Good {
    std::vector<std::string_view> argv;
    Command command;
    int first, last;
    bool analog;
    std::string_view output = {};
};

TEST(Args, Accepted) {
    const Good cases[] = {
        {{"index"}, Command::Index, 0, 0, false},
        {{"upc"}, Command::Upc, 0, 0, false},
        {{"stop"}, Command::Stop, 0, 0, false},
        {{"all"}, Command::All, 0, 0, false},
        {{"3"}, Command::Play, 3, 3, false},
        {{"2", "5"}, Command::Play, 2, 5, false},
        {{"4", "4"}, Command::Play, 4, 4, false},
        {{"07"}, Command::Play, 7, 7, false},
        {{"--analog", "1", "2"}, Command::Play, 1, 2, true},
        {{"all", "--analog"}, Command::All, 0, 0, true},
        {{"99"}, Command::Play, 99, 99, false},
        {{"--help"}, Command::Help, 0, 0, false},
        {{"bogus", "-h"}, Command::Help, 0, 0, false},
        {{"--version"}, Command::Version, 0, 0, false},
        {{"pause"}, Command::Pause, 0, 0, false},
        {{"resume"}, Command::Resume, 0, 0, false},
        {{"outputs"}, Command::Outputs, 0, 0, false},
        {{"--output", "USB Audio", "2", "4"}, Command::Play, 2, 4, false, "USB Audio"},
        {{"all", "--output=Speakers"}, Command::All, 0, 0, false, "Speakers"},
        {{"--output", "3", "1"}, Command::Play, 1, 1, false, "3"},  // the name is the word after it, whatever it is
        // "--" ends the options; long options may be shortened while they stay unambiguous.
        {{"--", "3"}, Command::Play, 3, 3, false},
        {{"--analog", "--", "all"}, Command::All, 0, 0, true},
        {{"index", "--"}, Command::Index, 0, 0, false},
        {{"--an", "2"}, Command::Play, 2, 2, true},
        {{"--a", "all"}, Command::All, 0, 0, true},
        {{"--he"}, Command::Help, 0, 0, false},
        {{"--ver"}, Command::Version, 0, 0, false},
        {{"--v", "index"}, Command::Version, 0, 0, false},
        {{"--out", "Speakers", "all"}, Command::All, 0, 0, false, "Speakers"},
        {{"--outp=USB", "1"}, Command::Play, 1, 1, false, "USB"},
    };
    for (const Good& c : cases) {
        ParseResult r = parseArgs(c.argv);
        // Rows are labelled by their first word only; two rows that both start with --analog are
        // told apart by the values printed on failure.
        SCOPED_TRACE(c.argv.empty() ? "" : std::string(c.argv[0]));
        // An assertion, as the fields of a refused line mean nothing. It ends the whole test, so
        // rows after the first refused one are not tried.
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.args.command, c.command);
        if (c.command == Command::Play) {
            EXPECT_EQ(r.args.first, c.first);
            EXPECT_EQ(r.args.last, c.last);
        }
        EXPECT_EQ(r.args.analog, c.analog);
        EXPECT_EQ(r.args.output, c.output);
    }
}

struct Bad {
    std::vector<std::string_view> argv;
    // A fragment is enough: some rows pin the quoted word and the reason, others only a few words
    // of the message.
    const char* names;  // what the message must mention
};

TEST(Args, RejectedWithAReason) {
    const Bad cases[] = {
        {{}, "no command"},
        {{"play"}, "unknown command 'play'"},
        {{"--loud"}, "unknown option '--loud'"},
        {{"x3"}, "unknown command"},
        {{"3x"}, "'3x' is not a track number"},
        {{"2", "b"}, "'b' is not a track number"},
        {{"-1"}, "'-1' is not a track number"},
        {{"+2"}, "'+2' is not a track number"},
        {{"0"}, "no track 0"},
        {{"100"}, "no track 100"},
        {{"123456789012345678901234567890"}, "at most 99"},
        {{"5", "3"}, "first track 5 comes after last track 3"},
        {{"1", "2", "3"}, "too many arguments"},
        {{"index", "2"}, "'index' takes no further arguments"},
        {{"stop", "now"}, "'stop' takes no further arguments"},
        {{"pause", "3"}, "'pause' takes no further arguments"},
        {{"1", "--output"}, "'--output' needs the name of a sound output"},
        // After "--" an option's word is a command word.
        {{"--", "--help"}, "'--help' is not a track number"},
        {{"--", "-1"}, "'-1' is not a track number"},
        {{"--", "--", "3"}, "'--' is not a track number"},
        {{"--analogue"}, "unknown option '--analogue'"},
        {{"--"}, "no command"},
        {{"--", "--output", "X"}, "'--output' is not a track number"},
        {{"--help=1"}, "unknown option '--help=1'"},
    };
    for (const Bad& c : cases) {
        ParseResult r = parseArgs(c.argv);
        // Unlike in Accepted, a failing row does not end the loop, so one run shows every row that
        // is wrong.
        EXPECT_FALSE(r.ok) << c.names;
        EXPECT_NE(r.error.find(c.names), std::string::npos) << "got: " << r.error;
        // The message holds no line break at all, not even at its end.
        EXPECT_EQ(r.error.find('\n'), std::string::npos);
    }
}

// What the user typed is cut in messages, so that a huge argument gives a short line.
TEST(Args, EchoedInputIsCutAtFortyCharacters) {
    // forty sits exactly on the limit, and huge is far beyond it.
    const std::string forty(40, 'a'), huge(100000, '9');
    // clang-format off
    struct {
        // Exactly 40 characters come back whole. With 41, the first 40 are kept and three dots
        // added, so the result is 43 characters long.
        std::string input, shown;
    } cases[] = {
        {"", ""},
        {"eject", "eject"},
        {forty, forty},
        {forty + "b", forty + "..."},
        {huge, huge.substr(0, 40) + "..."},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(echoed(c.input), c.shown) << c.input.size();

    // A number of 100000 digits fits no integer type, yet it must be refused as a track that is
    // not there, not as something that is no number.
    const std::string digits(100000, '7');
    ParseResult r = parseArgs({std::string_view(digits)});
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.error, "there is no track " + digits.substr(0, 40) + "... (a CD has at most 99)");
    // The leading x makes it no number, so it can be tried in three places: as the command, as the
    // last track, and as an extra word after stop. The views in argv point into this string, which
    // has to outlive the loop.
    const std::string word = "x" + huge;
    for (std::vector<std::string_view> argv :
         {std::vector<std::string_view>{word}, std::vector<std::string_view>{"1", word},
          std::vector<std::string_view>{"stop", word}}) {
        r = parseArgs(argv);
        ASSERT_FALSE(r.ok);
        // The cut word takes 43 characters with its dots, which leaves at most 56 for the words
        // around it.
        EXPECT_LT(r.error.size(), 100u) << r.error.substr(0, 100);
        EXPECT_NE(r.error.find(word.substr(0, 40) + "..."), std::string::npos) << r.error;
    }
}

// The manual page has what --help has: each command and option as an item, and each kind
// of disc and audio file help names; its exit status 1 counts a sheet that cannot be used.
TEST(Args, ManualPageHasWhatHelpHas) {
    // The page is read from the source tree, not from an installed manual. If it cannot be opened,
    // page stays empty and the assertion below says so.
    std::ifstream in(std::string(SOURCE_DIR) + "/packaging/trkplay.1.scd");
    const std::string page((std::istreambuf_iterator<char>(in)), {});
    ASSERT_FALSE(page.empty());
    const std::string help = helpText();
    std::istringstream lines(help);
    int items = 0;
    for (std::string line; std::getline(lines, line);) {
        // An item of the help starts after exactly two spaces; a third space marks a continuation
        // line. The length is tested first, so that line[2] is there to be read.
        if (!line.starts_with("  ") || line.size() < 3 || line[2] == ' ') continue;
        // The word runs from column 2 to the next space. Without one, npos - 2 is still larger
        // than any line, and substr takes the rest.
        std::string word = line.substr(2, line.find(' ', 2) - 2);
        if (word.ends_with(',')) word.pop_back();
        // The cast is needed because isupper is undefined for a negative char.
        if (std::isupper(static_cast<unsigned char>(word[0]))) continue;  // N, N M
        ++items;
        // The item must open its line in bold, so a mention within a sentence of the page does not
        // count.
        EXPECT_NE(page.find("\n*" + word + "*"), std::string::npos) << word << " has no item in man trkplay";
    }
    // Without this, a change in the help's layout could leave the loop with no items, and the test
    // would pass having compared nothing.
    EXPECT_GE(items, 10);
    for (const char* kind : {"WAV", "FLAC", "AIFF", "Ogg", "MP3", ".toc", ".nrg", "MOTOROLA"}) {
        // The check goes one way: a kind that help does not name may be missing from the page too.
        if (help.find(kind) == std::string::npos) continue;
        EXPECT_NE(page.find(kind), std::string::npos) << kind << " is not in man trkplay";
    }
    const std::size_t status = page.find("# EXIT STATUS");
    ASSERT_NE(status, std::string::npos);
    // The search starts at the heading, so a bold 1 earlier in the page is not taken for the
    // status. Only the 400 characters from there are looked at.
    const std::string one = page.substr(page.find("*1*", status), 400);
    EXPECT_NE(one.find("sheet"), std::string::npos) << one;
}

TEST(Args, HelpAndUsageFitTheScreen) {
    EXPECT_LE(USAGE.size(), 80u);
    std::string help = helpText();
    std::size_t start = 0;
    while (start < help.size()) {
        std::size_t nl = help.find('\n', start);
        // Every line has to end in a newline, the last one included.
        ASSERT_NE(nl, std::string::npos);
        EXPECT_LE(nl - start, 80u) << help.substr(start, nl - start);
        start = nl + 1;
    }
}

}  // namespace
