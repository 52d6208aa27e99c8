// SPDX-License-Identifier: GPL-3.0-or-later
// words.cpp: reading trkplay's command line, and the track range it names.
#include "trkplay/core/words.h"

namespace trkplay::core {

namespace {

// Turns an argument list into a command with its settings, or into a one-line error, and checks a
// track range against a disc. readWords sorts the arguments into options and command words, lets
// help and version win, then looks the first word up in the command table before trying it as a
// track number. Numbers are checked there for form and for 1 to 99; checkRange does the part that
// needs the disc. The output name in the result is a view into the caller's arguments, so they
// must outlive it.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// An empty word counts as not all digits, so readTrack reports it instead of reading it as 0.
bool allDigits(std::string_view s) {
    if (s.empty()) return false;
    for (const char c : s)
        if (!isDigit(c)) return false;
    return true;
}

// What the user typed, as a message shows it: cut after ECHO_LIMIT characters, "..." marking the cut.
std::string_view echoed(std::string_view input, bool& cut) {
    cut = input.size() > ECHO_LIMIT;
    return cut ? input.substr(0, ECHO_LIMIT) : input;
}
Text& addEchoed(Text& text, std::string_view input) {
    bool cut = false;
    text.add(echoed(input, cut));
    if (cut) text.add("...");
    return text;
}

// Chooses the kind of message for a bad word: 3x goes on to readTrack and is "not a track number",
// while foo is an unknown command.
bool looksNumeric(std::string_view s) { return !s.empty() && (isDigit(s[0]) || s[0] == '-' || s[0] == '+'); }

// A CD has tracks 1 to 99, so anything longer is out of range without looking at the disc.
bool readTrack(std::string_view s, int& out, Text& error) {
    if (!allDigits(s)) {
        error = Text("'");
        addEchoed(error, s).add("' is not a track number");
        return false;
    }
    while (s.size() > 1 && s[0] == '0') s.remove_prefix(1);
    // Leading zeros are gone by now, so 007 passes and 100 stops here. At most two digits reach
    // the sum below, which therefore cannot overflow.
    if (s.size() > 2) {
        error = Text("there is no track ");
        addEchoed(error, s).add(" (a CD has at most 99)");
        return false;
    }
    out = 0;
    for (const char c : s) out = out * 10 + (c - '0');
    if (out == 0) {
        error = Text("there is no track 0 (tracks start at 1)");
        return false;
    }
    return true;
}

enum class Option { None, Help, Version, Analog, Output };
struct OptionWord {
    std::string_view word;
    Option option;
};
constexpr OptionWord OPTION_WORDS[] = {
    {"--help", Option::Help},
    {"--version", Option::Version},
    {"--analog", Option::Analog},
    {"--output", Option::Output},
};

// The option a word names: -h, a long option, or, as getopt_long takes them, the
// beginning of exactly one long option's name (--ver for --version).
Option optionOf(std::string_view a) {
    if (a == "-h") return Option::Help;
    // A bare "--" is left out here, or it would match the beginning of every long option;
    // readWords takes it as the end of the options.
    if (a.size() <= 2 || a.substr(0, 2) != "--") return Option::None;
    Option found = Option::None;
    int matches = 0;
    for (const OptionWord& o : OPTION_WORDS) {
        if (o.word == a) return o.option;
        if (o.word.substr(0, a.size()) == a) {
            found = o.option;
            ++matches;
        }
    }
    // The four long names differ in their first letter, so --o is already enough. The count
    // matters once two names share a beginning: such a word then names neither.
    return matches == 1 ? found : Option::None;
}

struct CommandWord {
    std::string_view word;
    Command command;
};
constexpr CommandWord COMMAND_WORDS[] = {
    {"index", Command::Index}, {"upc", Command::Upc},       {"stop", Command::Stop},       {"all", Command::All},
    {"pause", Command::Pause}, {"resume", Command::Resume}, {"outputs", Command::Outputs},
};

}  // namespace

ReadWords readWords(const std::string_view* argv, int count) {
    ReadWords r;
    // The count may pass this limit, but the array is never written beyond it, and only words[0]
    // and words[1] are read afterwards.
    constexpr int MOST_WORDS = 8;
    std::string_view words[MOST_WORDS];
    int wordCount = 0;
    bool help = false, version = false, optionsEnded = false;
    for (int i = 0; i < count; ++i) {
        const std::string_view a = argv[i];
        // --output takes its value as the next word or after '='; no other option has one.
        const std::size_t equals = a.find('=');
        // Without a '=' the position is npos and substr takes the whole word; --out=x is looked up
        // as --out.
        Option option = optionsEnded ? Option::None : optionOf(a.substr(0, equals));
        // --help=1 stops being an option here and ends up as an unknown one below.
        if (equals != std::string_view::npos && option != Option::Output) option = Option::None;
        if (option == Option::Help) help = true;
        else if (option == Option::Version) version = true;
        else if (option == Option::Analog) r.words.analog = true;
        else if (option == Option::Output) {
            if (equals == std::string_view::npos && i + 1 >= count) {
                r.error = Text("'--output' needs the name of a sound output (trkplay outputs lists them)");
                return r;
            }
            // The next word is taken whatever it looks like, even one that starts with a dash.
            // --output= leaves the name empty, the same as not giving the option.
            r.words.output = equals == std::string_view::npos ? argv[++i] : a.substr(equals + 1);
        } else if (!optionsEnded && a == "--") optionsEnded = true;  // every word after it is a command word
        else if (!optionsEnded && a.size() > 1 && a[0] == '-' && !isDigit(a[1])) {
            // A minus before a digit does not come here: -5 becomes a command word, and readTrack
            // then says that it is not a track number.
            r.error = Text("unknown option '");
            addEchoed(r.error, a).add("'");
            return r;
        } else if (wordCount < MOST_WORDS) {
            words[wordCount++] = a;
        } else {
            ++wordCount;  // only counted: too many either way
        }
    }
    // Help and version win over command words, even wrong ones, but an unknown option anywhere on
    // the line has already returned its error.
    if (help || version) {
        r.ok = true;
        r.words.command = help ? Command::Help : Command::Version;
        return r;
    }
    if (wordCount == 0) {
        r.error = Text("no command given");
        return r;
    }
    const std::string_view w = words[0];
    for (const CommandWord& c : COMMAND_WORDS) {
        if (w != c.word) continue;
        if (wordCount > 1) {
            r.error = Text("'").add(w).add("' takes no further arguments, got '");
            addEchoed(r.error, words[1]).add("'");
            return r;
        }
        r.ok = true;
        r.words.command = c.command;
        return r;
    }
    if (!looksNumeric(w)) {
        r.error = Text("unknown command '");
        addEchoed(r.error, w).add("'");
        return r;
    }
    if (wordCount > 2) {
        r.error = Text("too many arguments: give one track, or a first and a last track");
        return r;
    }
    int first = 0, last = 0;
    if (!readTrack(words[0], first, r.error)) return r;
    // A single number N means the range N to N.
    last = first;
    if (wordCount == 2 && !readTrack(words[1], last, r.error)) return r;
    if (first > last) {
        r.error = Text("first track ").number(first).add(" comes after last track ").number(last);
        return r;
    }
    r.ok = true;
    r.words.command = Command::Play;
    r.words.first = first;
    r.words.last = last;
    return r;
}

RangeCheck checkRange(const TrackKind* tracks, int count, int first, int last) {
    RangeCheck check;
    if (count == 0) {
        check.ok = false;
        check.error = Text("the disc has no tracks");
        return check;
    }
    // Needs at least one track, which the test above ensures, and a list in rising order of
    // number. Both values serve the message only.
    const int lowest = tracks[0].number, highest = tracks[count - 1].number;
    // Only the two ends are looked up, so a data track between them does not fail the check.
    for (const int n : {first, last}) {
        const TrackKind* track = nullptr;
        for (int i = 0; i < count; ++i)
            if (tracks[i].number == n) track = &tracks[i];
        // Set ahead of both tests, so a wrong track number counts as a usage error while an empty
        // disc does not. It is cleared again once both ends pass.
        check.usage = true;
        if (track == nullptr) {
            check.ok = false;
            check.error = Text("there is no track ").number(n);
            if (lowest == highest) check.error.add(" (this disc has only track ").number(lowest).add(")");
            else check.error.add(" (this disc has tracks ").number(lowest).add(" to ").number(highest).add(")");
            return check;
        }
        if (!track->audio) {
            check.ok = false;
            check.error = Text("track ").number(n).add(" is a data track, not music");
            return check;
        }
    }
    check.usage = false;
    return check;
}

}  // namespace trkplay::core
