// SPDX-License-Identifier: GPL-3.0-or-later
// terminal_keys_test.cpp: the terminal's key decoding: each terminal's forms of the keys
// with their modifiers as BIOS words, every other sequence swallowed whole, Escape told
// from Alt by time, 8-bit meta by the locale's language.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/host/display/terminal_keys.h"

namespace {

using host::KeyDecoder;
using host::KeyWord;
using namespace std::chrono_literals;

// A fixed start: the decoder is handed its times, so the tests step through delays without
// sleeping.
const KeyDecoder::Clock::time_point T0{};

// Feeds the bytes as one read, then expires a full second later, well past the escape delay, so a
// lone Escape or a cut sequence is settled before the words are taken.
std::vector<KeyWord> decode(const std::string& bytes, KeyDecoder::Settings settings = {}) {
    KeyDecoder decoder(settings);
    decoder.feed(bytes, T0);
    decoder.expire(T0 + 1s);
    return decoder.take();
}

// Turns words into text such as "3B00 2D78 " so that a failed comparison prints readable scan
// codes and characters; an empty list gives an empty string.
std::string hex(const std::vector<KeyWord>& words) {
    std::string out;
    for (const KeyWord w : words) {
        char text[8];
        std::snprintf(text, sizeof text, "%04X ", static_cast<unsigned>(w));
        out += text;
    }
    return out;
}

// The BIOS words of F1-F12 alone, with Shift, with Ctrl and with Alt.
constexpr KeyWord F_PLAIN[12] = {0x3B00, 0x3C00, 0x3D00, 0x3E00, 0x3F00, 0x4000,
                                 0x4100, 0x4200, 0x4300, 0x4400, 0x8500, 0x8600};
// F11 and F12 lie outside the run of F1 to F10, so no single offset leads from one table to
// another: Shift adds 0x19 to the scan code of F1 (0x3B to 0x54) but 2 to that of F11 (0x85 to
// 0x87).
constexpr KeyWord F_SHIFT[12] = {0x5400, 0x5500, 0x5600, 0x5700, 0x5800, 0x5900,
                                 0x5A00, 0x5B00, 0x5C00, 0x5D00, 0x8700, 0x8800};
constexpr KeyWord F_CTRL[12] = {0x5E00, 0x5F00, 0x6000, 0x6100, 0x6200, 0x6300,
                                0x6400, 0x6500, 0x6600, 0x6700, 0x8900, 0x8A00};
constexpr KeyWord F_ALT[12] = {0x6800, 0x6900, 0x6A00, 0x6B00, 0x6C00, 0x6D00,
                               0x6E00, 0x6F00, 0x7000, 0x7100, 0x8B00, 0x8C00};
// VT220 numbers of F1-F12 in CSI n ~.
constexpr int F_NUMBER[12] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};
// rxvt's (and the Linux console's) Shift+F3 to Shift+F10: F13 to F20.
constexpr int RXVT_SHIFTED[12] = {0, 0, 25, 26, 28, 29, 31, 32, 33, 34, 0, 0};

// One key as a terminal sends it; form names the terminal and key in failure messages, and word is
// the single BIOS word expected.
struct SequenceCase {
    std::string form;
    std::string bytes;
    KeyWord word;
};

// Builds the cases for all twelve keys from the tables above. Different terminals' forms of a key
// lead to the same word, so the expected values come from four tables however many forms are
// added.
std::vector<SequenceCase> functionKeyForms() {
    std::vector<SequenceCase> cases;
    const char* ss3 = "PQRS";
    for (int i = 0; i < 12; ++i) {
        const std::string n = std::to_string(F_NUMBER[i]);
        const std::string f = "F" + std::to_string(i + 1);
        // xterm (and tmux, and screen passing xterm's keys on): SS3 P-S or CSI n ~, with
        // the modifier as a second parameter.
        const std::string plain = i < 4 ? std::string("\033O") + ss3[i] : "\033[" + n + "~";
        // The modifier parameter is 1 plus a mask of Shift 1, Alt 2, Ctrl 4 and Meta 8, so 2, 3, 5
        // and 9 stand for one modifier each. Shift+F1 becomes ESC [ 1 ; 2 P and Shift+F5 becomes
        // ESC [ 15 ; 2 ~.
        const auto modified = [&](int m) {
            return i < 4 ? std::string("\033[1;") + std::to_string(m) + ss3[i]
                         : "\033[" + n + ";" + std::to_string(m) + "~";
        };
        cases.push_back({"xterm " + f, plain, F_PLAIN[i]});
        cases.push_back({"xterm S-" + f, modified(2), F_SHIFT[i]});
        cases.push_back({"xterm C-" + f, modified(5), F_CTRL[i]});
        cases.push_back({"xterm M-" + f, modified(3), F_ALT[i]});
        // Meta has a mask bit of its own but is expected to give the same word as Alt.
        cases.push_back({"xterm Meta-" + f, modified(9), F_ALT[i]});
        if (i < 4) {
            // Older xterms, konsole and screen's own entries: SS3 with the modifier.
            cases.push_back({"SS3 S-" + f, std::string("\033O2") + ss3[i], F_SHIFT[i]});
            // Here the modifier is the second parameter after a 1, while the Shift and Alt cases
            // beside it carry a bare digit; both layouts must be understood.
            cases.push_back({"SS3 C-" + f, std::string("\033O1;5") + ss3[i], F_CTRL[i]});
            cases.push_back({"SS3 M-" + f, std::string("\033O3") + ss3[i], F_ALT[i]});
            // tmux's Alt as Escape before the key.
            cases.push_back({"tmux ESC " + f, std::string("\033\033O") + ss3[i], F_ALT[i]});
        }
        // rxvt: CSI n ~, ^ for Ctrl, $ for Shift; Alt is Escape first.
        cases.push_back({"rxvt " + f, "\033[" + n + "~", F_PLAIN[i]});
        cases.push_back({"rxvt C-" + f, "\033[" + n + "^", F_CTRL[i]});
        cases.push_back({"rxvt M-" + f, "\033\033[" + n + "~", F_ALT[i]});
        // A zero in the table means the key has no shifted number to test.
        if (RXVT_SHIFTED[i] != 0)
            cases.push_back({"rxvt S-" + f, "\033[" + std::to_string(RXVT_SHIFTED[i]) + "~", F_SHIFT[i]});
        // F11 and F12 have no number in RXVT_SHIFTED, so their Shift is tested through the dollar
        // ending.
        if (i >= 10) cases.push_back({"rxvt S-" + f, "\033[" + n + "$", F_SHIFT[i]});
        // The Linux console sends F1 to F5 as ESC [ [ A to ESC [ [ E. The second bracket would end
        // an ordinary CSI sequence, so the decoder has to read one more character or the letter
        // would be typed.
        if (i < 5) cases.push_back({"linux " + f, std::string("\033[[") + static_cast<char>('A' + i), F_PLAIN[i]});
    }
    return cases;
}

// Each form is decoded alone and then twice around a plain x. The second check fails if a sequence
// takes a byte too many or too few, even where the key itself came out right.
TEST(TerminalKeys, ModifiedFunctionKeysInEachTerminalsFormsGiveTheirBiosWords) {
    for (const SequenceCase& c : functionKeyForms()) {
        EXPECT_EQ(hex(decode(c.bytes)), hex({c.word})) << c.form;
        // The same keys in a burst, as a paste or a fast typist gives them: each on its own.
        EXPECT_EQ(hex(decode(c.bytes + "x" + c.bytes)), hex({c.word, 0x2D78, c.word})) << c.form;
    }
}

// The high byte is the scan code and the low byte the character, 0 where the key has none. Keypad
// Enter and slash carry 0xE0 in place of a scan code. In the last forms the character is a number:
// 97;5 is Ctrl with a, giving 0x1E01, and 27;3;120 is Alt with x, giving 0x2D00. Shift+Up has no
// word of its own and reads as Up.
TEST(TerminalKeys, CursorAndEditingKeys) {
    // clang-format off
    const SequenceCase cases[] = {
        {"Up (normal)", "\033[A", 0x4800},         {"Up (keypad transmit)", "\033OA", 0x4800},
        {"Down", "\033[B", 0x5000},                {"Right", "\033OC", 0x4D00},
        {"Left", "\033[D", 0x4B00},                {"Home", "\033[H", 0x4700},
        {"End", "\033OF", 0x4F00},                 {"Home (screen)", "\033[1~", 0x4700},
        {"End (screen)", "\033[4~", 0x4F00},       {"Home (rxvt)", "\033[7~", 0x4700},
        {"End (rxvt)", "\033[8~", 0x4F00},         {"Ins", "\033[2~", 0x5200},
        {"Del", "\033[3~", 0x5300},                {"PgUp", "\033[5~", 0x4900},
        {"PgDn", "\033[6~", 0x5100},               {"C-Left", "\033[1;5D", 0x7300},
        {"C-Right", "\033[1;5C", 0x7400},          {"C-Home", "\033[1;5H", 0x7700},
        {"C-End", "\033[1;5F", 0x7500},            {"C-PgUp", "\033[5;5~", 0x8400},
        {"C-Left (rxvt)", "\033Od", 0x7300},       {"C-Home (rxvt)", "\033[7^", 0x7700},
        {"S-Up (rxvt)", "\033[a", 0x4800},         {"M-Left", "\033[1;3D", 0x9B00},
        {"M-Left (Escape first)", "\033\033[D", 0x9B00}, {"S-Tab", "\033[Z", 0x0F00},
        {"keypad Enter", "\033OM", 0xE00D},        {"keypad /", "\033Oo", 0xE02F},
        {"keypad *", "\033Oj", 0x372A},            {"keypad -", "\033Om", 0x4A2D},
        {"keypad +", "\033Ok", 0x4E2B},            {"keypad 4", "\033Ot", 0x4B34},
        {"keypad 5 (centre)", "\033[E", 0x4C00},   {"C-a (kitty)", "\033[97;5u", 0x1E01},
        {"M-x (modifyOtherKeys)", "\033[27;3;120~", 0x2D00}, {"S-a (kitty)", "\033[97;2u", 0x1E41},
    };
    // clang-format on
    for (const SequenceCase& c : cases) EXPECT_EQ(hex(decode(c.bytes)), hex({c.word})) << c.form;
}

// Answers and reports hold printable characters, such as the OK in kitty's, which would be typed
// as keys if a sequence were dropped before its real end.
TEST(TerminalKeys, OtherSequencesAreSwallowedWhole) {
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"unknown CSI", "\033[99;7z"},
        {"CSI with intermediates", "\033[1 q"},
        {"private CSI (device attributes answer)", "\033[?62;4;22c"},
        {"SGR mouse", "\033[<0;10;5M"},
        {"focus in", "\033[I"},
        {"bracketed paste start", "\033[200~"},
        {"unknown CSI n ~", "\033[99~"},
        {"unknown SS3", "\033Oz"},
        {"OSC ended by BEL", "\033]0;a title\007"},
        {"OSC ended by ST", "\033]11;rgb:0000/0000/0000\033\\"},
        {"DCS", "\033P1$r0m\033\\"},
        {"APC (kitty answer)", "\033_Gi=31;OK\033\\"},
        {"PM", "\033^private\033\\"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hex(decode(c.bytes)), "") << c.what;
        // Nothing of it leaks into what follows, nor swallows it.
        EXPECT_EQ(hex(decode("a" + c.bytes + "b")), hex({0x1E61, 0x3062})) << c.what;
    }
    // A sequence that never ends is dropped when nothing more comes, not typed.
    EXPECT_EQ(hex(decode("\033[1;5")), "");
    // A string sequence has no final letter of its own, so without BEL or ST the title text counts
    // as part of it and goes too.
    EXPECT_EQ(hex(decode("\033]0;no end")), "");
    // A control character inside a sequence ends it; the character counts.
    EXPECT_EQ(hex(decode("\033[1\r")), hex({0x1C0D}));
}

// A lone Escape byte may be the Escape key, Alt with the next key or the start of a sequence; the
// decoder tells them apart by how soon the next bytes arrive. The blocks below step through that
// delay, 25 ms by default.
TEST(TerminalKeys, EscapeAndAKeyApartAreTwoKeysTogetherAlt) {
    {
        KeyDecoder decoder({});
        decoder.feed("\033", T0);
        EXPECT_TRUE(decoder.take().empty()) << "Escape waits for what may follow";
        ASSERT_TRUE(decoder.deadline().has_value());
        // The deadline counts from the arrival of the Escape and is the moment from which expire()
        // may settle it.
        EXPECT_EQ(*decoder.deadline(), T0 + 25ms);
        decoder.expire(T0 + 10ms);
        EXPECT_TRUE(decoder.take().empty());
        // The last expire() came before the deadline, so feed() itself has to notice from its time
        // that the Escape is over.
        decoder.feed("x", T0 + 50ms);  // after the escape delay: two keys
        EXPECT_EQ(hex(decoder.take()), hex({0x011B, 0x2D78}));
        EXPECT_FALSE(decoder.deadline().has_value());
    }
    {
        KeyDecoder decoder({});
        decoder.feed("\033", T0);
        decoder.feed("x", T0 + 10ms);  // within it: Alt+X
        EXPECT_EQ(hex(decoder.take()), hex({0x2D00}));
    }
    {
        KeyDecoder decoder({});
        decoder.feed("\033", T0);
        // Inside the delay these same bytes would be Alt with Up, the form tmux and rxvt use, so
        // the time alone decides here.
        decoder.feed("\033[A", T0 + 50ms);
        EXPECT_EQ(hex(decoder.take()), hex({0x011B, 0x4800})) << "a key sequence after a lone Escape";
    }
    {
        // A sequence split between reads is still one key.
        KeyDecoder decoder({});
        decoder.feed("\033[1;", T0);
        decoder.feed("2P", T0 + 5ms);
        EXPECT_EQ(hex(decoder.take()), hex({0x5400}));
    }
    // All of these arrive in one read. Alt+[ and Alt+O are also the openings of CSI and SS3
    // sequences, so they become keys when the delay runs out with nothing after them. Alt gives
    // the same word for x and X, and Alt+1 has a scan code of its own, 0x78.
    const SequenceCase together[] = {
        {"Esc alone", "\033", 0x011B},   {"Alt+x", "\033x", 0x2D00},
        {"Alt+X", "\033X", 0x2D00},      {"Alt+Backspace", "\033\177", 0x0E00},
        {"Alt+Enter", "\033\r", 0x1C00}, {"Alt+1", "\0331", 0x7800},
        {"Alt+[", "\033[", 0x1A00},      {"Alt+O", "\033O", 0x1800},
        {"Alt+Esc", "\033\033", 0x0100},
    };
    for (const SequenceCase& c : together) EXPECT_EQ(hex(decode(c.bytes)), hex({c.word})) << c.form;
}

// Some terminals send Alt by setting the top bit of the letter, which is then indistinguishable
// from an accented character. Taking 0x80 away recovers it: ø is 0xF8, leaving 0x78, the letter x.
// The language decides which reading wins, so ø is Alt+x in English or German but stays ø in
// Danish.
TEST(TerminalKeys, EightBitMetaIsAltWhereTheLocalesKeyboardWouldNotTypeTheLetter) {
    const struct {
        char32_t c;
        const char* language;
        // No value means the character is typed as itself. The signs ÷ and × would map to w and W,
        // but they are not letters and are left alone.
        std::optional<char> letter;
    } cases[] = {
        {U'ø', "en", 'x'},          {U'Ø', "en", 'X'},          {U'á', "en", 'a'},          {U'é', "", 'i'},
        {U'ø', "da", std::nullopt}, {U'Ø', "nb", std::nullopt}, {U'é', "fr", std::nullopt}, {U'ä', "de", std::nullopt},
        {U'ø', "de", 'x'},          {U'ã', "pt", std::nullopt}, {U'÷', "en", std::nullopt}, {U'×', "en", std::nullopt},
        {U'à', "en", std::nullopt},  // 0x60: not a letter
        {U'€', "en", std::nullopt}, {U'x', "en", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(host::eightBitMetaLetter(c.c, c.language), c.letter)
            << static_cast<unsigned>(c.c) << " in " << c.language;

    KeyDecoder::Settings english;
    english.language = "en";
    // The two bytes first join into one character: 0xC3 0xB8 is U+00F8, and less 0x80 that is
    // 0x78, x.
    EXPECT_EQ(hex(decode("\xC3\xB8", english)), hex({0x2D00})) << "xterm's Alt+x, UTF-8 encoded";
    EXPECT_EQ(hex(decode("\xC3\xA9", english)), hex({0x1700})) << "Alt+i";
    KeyDecoder::Settings french;
    french.language = "fr";
    // The same bytes as Alt+i above. The word has scan code 0 because the character comes from the
    // code page and not from a known key.
    EXPECT_EQ(hex(decode("\xC3\xA9", french)), hex({0x0082})) << "a French keyboard types é: code page 437's é";
    KeyDecoder::Settings ascii;
    ascii.utf8 = false;
    // With utf8 off the byte stands for itself, so 0xF8 gives x directly; in UTF-8 it could not
    // start a character.
    EXPECT_EQ(hex(decode("\xF8", ascii)), hex({0x2D00})) << "8-bit meta in an ASCII locale";

    // The language is the part before the underscore; C and POSIX name no language, with or
    // without an encoding after them.
    EXPECT_EQ(host::localeLanguage("da_DK.UTF-8"), "da");
    EXPECT_EQ(host::localeLanguage("C.UTF-8"), "");
    EXPECT_EQ(host::localeLanguage("POSIX"), "");
}

TEST(TerminalKeys, CharactersAndBrokenUtf8) {
    // Control bytes come back as the keys that make them: DEL is Backspace with character 8, and
    // byte 3 is Ctrl+C with the scan code of C.
    EXPECT_EQ(hex(decode("aA1 \r\t\177\003")), hex({0x1E61, 0x1E41, 0x0231, 0x3920, 0x1C0D, 0x0F09, 0x0E08, 0x2E03}));
    EXPECT_EQ(hex(decode("\xE2\x96\x91")), hex({0x00B0})) << "░ is code page 437's B0";
    EXPECT_EQ(hex(decode("\xE2\x82\xAC")), "") << "€ has no code";
    // The literal is split because a hex escape takes as many hex digits as follow, and the letter
    // a is one of them.
    EXPECT_EQ(hex(decode("\xFF"
                         "a")),
              hex({0x1E61}))
        << "a byte that starts no character is dropped";
    EXPECT_EQ(hex(decode("\xE2\x96"
                         "a")),
              hex({0x1E61}))
        << "a broken character is dropped, not what follows";
    // The expire() inside decode() is what drops the waiting bytes here.
    EXPECT_EQ(hex(decode("\xE2\x96")), "") << "an unfinished character at the end";
    KeyDecoder decoder({});
    decoder.feed("\xE2", T0);
    decoder.feed("\x96\x91", T0 + 1ms);
    EXPECT_EQ(hex(decoder.take()), hex({0x00B0})) << "a character split between reads";
}

// One decoder lives through all the rounds, so state left by one round's noise would show in a
// later one. The fixed seed makes a failing round repeat.
TEST(TerminalKeys, AfterAnyBytesAndAPauseTheNextKeyIsReadRight) {
    // Whatever arrived before (line noise, a cut sequence, half a character), once the
    // escape delay has passed nothing of it is left to spoil the next key.
    std::mt19937 random(11);
    // Openers, parameters, endings and terminators of sequences, with halves of UTF-8 characters,
    // so that random joins often form cut or nested sequences.
    const std::string pieces[] = {"\033", "[",    "O",    "1", ";",  "5", "~", "]", "P", "\\",   "\007",
                                  "\xC3", "\xB8", "\xE2", "a", "\r", "?", "$", "^", "_", "\x9C", "\xFF"};
    KeyDecoder decoder({});
    auto now = T0;
    for (int round = 0; round < 2000; ++round) {
        std::string noise;
        // Between 0 and 11 pieces, so some rounds are silent.
        for (int n = static_cast<int>(random() % 12); n > 0; --n) noise += pieces[random() % std::size(pieces)];
        decoder.feed(noise, now);
        // 30 ms is past the 25 ms delay, so this expire() has to settle whatever is pending.
        now += 30ms;
        decoder.expire(now);
        (void)decoder.take();
        // A deadline still set would mean that bytes of the noise are held back and could join the
        // next key.
        EXPECT_FALSE(decoder.deadline().has_value()) << "round " << round;
        decoder.feed("\033[1;5D", now);
        EXPECT_EQ(hex(decoder.take()), hex({0x7300})) << "round " << round;
        now += 30ms;
    }
}

}  // namespace
