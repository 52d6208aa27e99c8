// terminal.cpp: the terminal display (ncursesw): text modes as coloured text, the title
// card as text with braille stars, PC keys from terminal key sequences.
#include <langinfo.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/host/cp437.h"
#include "platform/host/display/cell_art.h"
#include "platform/host/display/kitty_graphics.h"
#include "platform/host/display/console_leds.h"
#include "platform/host/pc_keyboard.h"
#include "platform/host/display/script_runner.h"
#include "platform/host/machine.h"
#include "platform/host/palette.h"
#include "platform/host/png.h"

// After the program's own headers: term.h makes macros of ordinary words.
#include <curses.h>
#include <term.h>
#undef lines
#undef columns
#undef bell

namespace host {

namespace {

constexpr int NEED_COLUMNS = 80, NEED_ROWS = 25;

// --- Giving the terminal back on every way out, even from a signal handler. ---

struct Restore {
    bool active = false;
    termios saved{};
    char sequence[256] = {};  // leaves the alternate screen, shows the cursor, plain colours
    std::size_t length = 0;
};
Restore restore;

constexpr int CAUGHT_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
struct sigaction previousActions[sizeof CAUGHT_SIGNALS / sizeof CAUGHT_SIGNALS[0]];

// Only async-signal-safe calls: write, tcsetattr, ioctl.
void restoreTerminalNow() {
    if (!restore.active) return;
    restore.active = false;
    ConsoleLeds::giveBack();
    if (restore.length > 0 && write(STDOUT_FILENO, restore.sequence, restore.length) < 0) {
        // Nothing more can be done for a terminal that cannot be written.
    }
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &restore.saved);
}

void onFatalSignal(int signal) {
    restoreTerminalNow();
    // Put back what was there before (the default, or a sanitizer's report) and let it act.
    for (std::size_t i = 0; i < std::size(CAUGHT_SIGNALS); ++i)
        if (CAUGHT_SIGNALS[i] == signal) sigaction(signal, &previousActions[i], nullptr);
    raise(signal);
}

void appendCapability(const char* name) {
    const char* value = tigetstr(const_cast<char*>(name));
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return;
    const std::size_t n = std::strlen(value);
    if (restore.length + n >= sizeof restore.sequence) return;
    std::memcpy(restore.sequence + restore.length, value, n);
    restore.length += n;
}

// --- Keys ---

struct KeyMeaning {
    std::uint8_t scan;
    bool extended;
    bool shift, ctrl, alt;
};

// The modifier digits of xterm sequences and of terminfo's extended key names:
// 2 Shift, 3 Alt, 4 Shift+Alt, 5 Ctrl, 6 Shift+Ctrl, 7 Alt+Ctrl, 8 all three.
KeyMeaning withModifier(std::uint8_t scanCode, int modifier) {
    const int bits = modifier - 1;
    return {scanCode, true, (bits & 1) != 0, (bits & 4) != 0, (bits & 2) != 0};
}

struct CursorKey {
    const char* terminfoStem;  // kLFT, kRIT, ... (with a modifier digit)
    std::uint8_t scan;
    char xtermFinal;           // ESC [ 1 ; m <final>, or 0
    int xtermTilde;            // ESC [ n ; m ~, or 0
};

constexpr CursorKey CURSOR_KEYS[] = {
    {"kUP", scan::UP, 'A', 0},      {"kDN", scan::DOWN, 'B', 0},    {"kRIT", scan::RIGHT, 'C', 0},
    {"kLFT", scan::LEFT, 'D', 0},   {"kHOM", scan::HOME, 'H', 0},   {"kEND", scan::END, 'F', 0},
    {"kIC", scan::INS, 0, 2},       {"kDC", scan::DEL, 0, 3},       {"kPRV", scan::PGUP, 0, 5},
    {"kNXT", scan::PGDN, 0, 6},
};

// rxvt's own forms of Ctrl with the cursor keys.
struct FixedSequence {
    const char* sequence;
    KeyMeaning meaning;
};
const FixedSequence RXVT_KEYS[] = {
    {"\033Oa", {scan::UP, true, false, true, false}},    {"\033Ob", {scan::DOWN, true, false, true, false}},
    {"\033Oc", {scan::RIGHT, true, false, true, false}}, {"\033Od", {scan::LEFT, true, false, true, false}},
    {"\033[7^", {scan::HOME, true, false, true, false}}, {"\033[8^", {scan::END, true, false, true, false}},
    {"\033[5^", {scan::PGUP, true, false, true, false}}, {"\033[6^", {scan::PGDN, true, false, true, false}},
    {"\033[2^", {scan::INS, true, false, true, false}},  {"\033[3^", {scan::DEL, true, false, true, false}},
    {"\033[a", {scan::UP, true, true, false, false}},    {"\033[b", {scan::DOWN, true, true, false, false}},
    {"\033[c", {scan::RIGHT, true, true, false, false}}, {"\033[d", {scan::LEFT, true, true, false, false}},
};

// Plain keys ncurses knows by itself.
struct CursesKey {
    int code;
    KeyMeaning meaning;
};
const CursesKey CURSES_KEYS[] = {
    {KEY_UP, {scan::UP, true, false, false, false}},       {KEY_DOWN, {scan::DOWN, true, false, false, false}},
    {KEY_LEFT, {scan::LEFT, true, false, false, false}},   {KEY_RIGHT, {scan::RIGHT, true, false, false, false}},
    {KEY_HOME, {scan::HOME, true, false, false, false}},   {KEY_END, {scan::END, true, false, false, false}},
    {KEY_PPAGE, {scan::PGUP, true, false, false, false}},  {KEY_NPAGE, {scan::PGDN, true, false, false, false}},
    {KEY_IC, {scan::INS, true, false, false, false}},      {KEY_DC, {scan::DEL, true, false, false, false}},
    {KEY_SR, {scan::UP, true, true, false, false}},        {KEY_SF, {scan::DOWN, true, true, false, false}},
    {KEY_SLEFT, {scan::LEFT, true, true, false, false}},   {KEY_SRIGHT, {scan::RIGHT, true, true, false, false}},
    {KEY_SHOME, {scan::HOME, true, true, false, false}},   {KEY_SEND, {scan::END, true, true, false, false}},
    {KEY_SPREVIOUS, {scan::PGUP, true, true, false, false}}, {KEY_SNEXT, {scan::PGDN, true, true, false, false}},
    {KEY_SIC, {scan::INS, true, true, false, false}},      {KEY_SDC, {scan::DEL, true, true, false, false}},
    {KEY_A1, {scan::HOME, false, false, false, false}},    {KEY_A3, {scan::PGUP, false, false, false, false}},
    {KEY_B2, {scan::CENTRE, false, false, false, false}},  {KEY_C1, {scan::END, false, false, false, false}},
    {KEY_C3, {scan::PGDN, false, false, false, false}},
    {KEY_BTAB, {scan::TAB, false, true, false, false}},    {KEY_ENTER, {scan::ENTER, true, false, false, false}},
    {KEY_BACKSPACE, {scan::BACKSPACE, false, false, false, false}},
};

// Codes this display gives the sequences it teaches ncurses; above ncurses' own.
constexpr int FIRST_OWN_CODE = 3000;

class TerminalDisplay final : public Display {
public:
    explicit TerminalDisplay(Machine& machine) : machine_(machine) {}
    ~TerminalDisplay() override { close(); }

    bool open(std::string& error);

    void pollInput() override {
        pollHostInput();
        if (script_) script_->step();
    }
    void pollHostInput() override;
    void present() override;
    void idle() override;
    void bell() override {
        if (open_) beep();
    }
    void close() override;
    int defaultFps() const override { return 60; }

    void setScript(std::unique_ptr<ScriptRunner> script) { script_ = std::move(script); }

private:
    void setUpColours();
    void learnKeys();
    void learnSequence(const char* sequence, KeyMeaning meaning);
    void typeMeaning(const KeyMeaning& meaning);
    void handleKeyCode(int code, bool alt);
    void draw(bool full);
    void putGlyph(int y, int x, char32_t c, int colour);

    Machine& machine_;
    std::unique_ptr<ScriptRunner> script_;
    SCREEN* screen_ = nullptr;
    bool open_ = false;
    bool utf8_ = true;
    bool directColour_ = false;
    bool eightColours_ = false;
    std::map<int, KeyMeaning> keyCodes_;
    int nextOwnCode_ = FIRST_OWN_CODE;
    std::uint64_t drawnVersion_ = ~std::uint64_t{0};
    bool redraw_ = true;
    int cursorShown_ = -1;
    std::vector<std::pair<char32_t, int>> shadow_;  // what each cell was last given
    ConsoleLeds leds_;
};

bool TerminalDisplay::open(std::string& error) {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        error = "the terminal display needs a terminal on standard input and output";
        return false;
    }
    std::setlocale(LC_CTYPE, "");
    utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    int status = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &status) != OK) {
        const char* term = std::getenv("TERM");
        error = std::string("terminfo does not know the terminal type '") + (term ? term : "") + "'";
        return false;
    }
    del_curterm(cur_term);
    if (tcgetattr(STDIN_FILENO, &restore.saved) != 0) {
        error = "cannot read the terminal's settings";
        return false;
    }
    // Before newterm, so that ncurses keeps its own handlers out of the way.
    for (std::size_t i = 0; i < std::size(CAUGHT_SIGNALS); ++i) {
        struct sigaction action {};
        action.sa_handler = onFatalSignal;
        sigemptyset(&action.sa_mask);
        sigaction(CAUGHT_SIGNALS[i], &action, &previousActions[i]);
    }
    set_escdelay(25);  // a bare Escape is told from a key sequence within 25 ms
    screen_ = newterm(nullptr, stdout, stdin);
    if (!screen_) {
        error = "cannot open the terminal";
        return false;
    }
    open_ = true;
    restore.length = 0;
    appendCapability("rmcup");
    appendCapability("cnorm");
    appendCapability("sgr0");
    restore.active = true;
    static bool exitHookSet = false;
    if (!exitHookSet) {
        exitHookSet = true;
        std::atexit(restoreTerminalNow);
    }

    raw();  // Ctrl+C, Ctrl+\ and Ctrl+Z are keys of the PC, not signals
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    meta(stdscr, TRUE);
    leaveok(stdscr, FALSE);
    setUpColours();
    learnKeys();
    leds_.open(STDIN_FILENO);
    return true;
}

void TerminalDisplay::setUpColours() {
    if (!has_colors()) return;
    start_color();
    const bool rgb = tigetflag(const_cast<char*>("RGB")) > 0 || COLORS >= 0x1000000;
    directColour_ = rgb && COLORS >= 0x1000000;
    for (int i = 0; i < 16; ++i) {
        const Rgb c = EGA_PALETTE[static_cast<std::size_t>(i)];
        if (directColour_) {
            init_extended_pair(i + 1, c.r << 16 | c.g << 8 | c.b, 0);
        } else if (COLORS >= 256) {
            init_pair(static_cast<short>(i + 1), static_cast<short>(nearestXterm256(c)), 16);
        } else if (COLORS >= 16) {
            init_pair(static_cast<short>(i + 1), static_cast<short>(ansiColourOf(i)), COLOR_BLACK);
        } else {
            eightColours_ = true;
            init_pair(static_cast<short>(i + 1), static_cast<short>(ansiColourOf(i) & 7), COLOR_BLACK);
        }
    }
}

void TerminalDisplay::learnSequence(const char* sequence, KeyMeaning meaning) {
    if (sequence == nullptr || sequence == reinterpret_cast<const char*>(-1) || sequence[0] != '\033') return;
    const int known = key_defined(sequence);
    if (known > 0) {
        // ncurses already reports it (a standard key or an extended name): keep its meaning
        // when it is one of ours, else name it.
        keyCodes_.try_emplace(known, meaning);
        return;
    }
    if (known < 0) return;  // a prefix of another key: leave ncurses' decoding alone
    const int code = nextOwnCode_++;
    if (define_key(sequence, code) == OK) keyCodes_[code] = meaning;
}

void TerminalDisplay::learnKeys() {
    for (const CursesKey& key : CURSES_KEYS) keyCodes_[key.code] = key.meaning;
    for (int n = 1; n <= 12; ++n) {
        // xterm numbers Shift+F1 as F13, Ctrl+F1 as F25, Ctrl+Shift+F1 as F37, Alt+F1 as F49.
        const std::uint8_t f = scan::function(n);
        keyCodes_[KEY_F(n)] = {f, false, false, false, false};
        keyCodes_[KEY_F(n + 12)] = {f, false, true, false, false};
        keyCodes_[KEY_F(n + 24)] = {f, false, false, true, false};
        keyCodes_[KEY_F(n + 36)] = {f, false, true, true, false};
        keyCodes_[KEY_F(n + 48)] = {f, false, false, false, true};
    }
    for (const CursorKey& key : CURSOR_KEYS) {
        for (int modifier = 2; modifier <= 8; ++modifier) {
            const KeyMeaning meaning = withModifier(key.scan, modifier);
            const std::string name = key.terminfoStem + std::to_string(modifier);
            learnSequence(tigetstr(const_cast<char*>(name.c_str())), meaning);
            const std::string xterm = key.xtermFinal
                                          ? "\033[1;" + std::to_string(modifier) + key.xtermFinal
                                          : "\033[" + std::to_string(key.xtermTilde) + ";" + std::to_string(modifier) + "~";
            learnSequence(xterm.c_str(), meaning);
        }
    }
    for (const FixedSequence& key : RXVT_KEYS) learnSequence(key.sequence, key.meaning);
}

void TerminalDisplay::typeMeaning(const KeyMeaning& meaning) {
    ShiftState state;
    state.shift = meaning.shift;
    state.ctrl = meaning.ctrl;
    state.alt = meaning.alt;
    // The terminal sends the keypad's cursor keys; the PC reads them with Num Lock off.
    if (const auto word = pcKeyWord(meaning.scan, meaning.extended, state)) typeKey(machine_, *word);
}

void TerminalDisplay::handleKeyCode(int code, bool alt) {
    if (code == KEY_RESIZE) {
        redraw_ = true;
        return;
    }
    const auto found = keyCodes_.find(code);
    if (found == keyCodes_.end()) return;
    KeyMeaning meaning = found->second;
    meaning.alt = meaning.alt || alt;
    typeMeaning(meaning);
}

void TerminalDisplay::pollHostInput() {
    if (!open_) return;
    wint_t c = 0;
    for (int got = wget_wch(stdscr, &c); got != ERR; got = wget_wch(stdscr, &c)) {
        if (got == KEY_CODE_YES) {
            handleKeyCode(static_cast<int>(c), false);
            continue;
        }
        if (c == 27) {
            // Escape and what came with it: Alt with a key, or Escape alone.
            wint_t next = 0;
            const int more = wget_wch(stdscr, &next);
            if (more == KEY_CODE_YES) {
                handleKeyCode(static_cast<int>(next), true);
                continue;
            }
            if (more == OK) {
                if (const auto word = wordForAltCharacter(static_cast<char32_t>(next))) {
                    typeKey(machine_, *word);
                    continue;
                }
                typeKey(machine_, words::ESC);
                c = next;
            } else {
                typeKey(machine_, words::ESC);
                continue;
            }
        }
        if (const auto word = wordForTerminalCharacter(static_cast<char32_t>(c))) typeKey(machine_, *word);
    }
}

void TerminalDisplay::idle() {
    if (!open_) return;
    pollfd input{STDIN_FILENO, POLLIN, 0};
    poll(&input, 1, 4);
}

void TerminalDisplay::putGlyph(int y, int x, char32_t c, int colour) {
    // Cells that did not change are left alone; ncurses' own diff does the rest.
    const std::size_t at = static_cast<std::size_t>(y) * NEED_COLUMNS + static_cast<std::size_t>(x);
    if (at < shadow_.size()) {
        if (shadow_[at].first == c && shadow_[at].second == colour) return;
        shadow_[at] = {c, colour};
    }
    wchar_t text[2] = {static_cast<wchar_t>(c), 0};
    if (!utf8_ && c > 0x7E) text[0] = (c >= 0x2800 && c <= 0x28FF) ? L'.' : L'?';
    attr_t attributes = 0;
    if (eightColours_ && (colour & 8)) attributes |= A_BOLD;
    cchar_t cell;
    // The pair as an int (ncurses' extension), which direct colour needs.
    int pair = colour + 1;
    setcchar(&cell, text, attributes, 0, &pair);
    mvadd_wch(y, x, &cell);
}

void TerminalDisplay::draw(bool full) {
    const Adapter& adapter = machine_.adapter;
    const int page = adapter.shownPage();
    const ModeGeometry& geometry = adapter.geometry();
    if (full) {
        erase();
        shadow_.assign(static_cast<std::size_t>(NEED_COLUMNS) * NEED_ROWS, {U'\0', -1});
    }
    if (COLS < NEED_COLUMNS || LINES < NEED_ROWS) {
        erase();
        shadow_.clear();
        const std::string message = "CADENZO needs a terminal of at least 80x25; this one is " +
                                    std::to_string(COLS) + "x" + std::to_string(LINES);
        mvaddnstr(0, 0, message.c_str(), static_cast<int>(message.size()));
        if (cursorShown_ != 0) curs_set(0);
        cursorShown_ = 0;
        wnoutrefresh(stdscr);
        doupdate();
        return;
    }
    const bool title = geometry.columns == 40;
    // With pixels shown as a picture, the text screen under it stays blank.
    for (int row = 1; row <= (machine_.options.kittyGraphics ? 0 : geometry.rows); ++row) {
        for (int column = 1; column <= geometry.columns; ++column) {
            if (title) {
                const TitleCellArt art = titleCellArt(adapter, page, row, column);
                const char32_t first =
                    art.glyphs[0] < 256 ? CP437_TO_UNICODE[art.glyphs[0]] : art.glyphs[0];
                putGlyph(row - 1, 2 * (column - 1), first, art.colour);
                putGlyph(row - 1, 2 * (column - 1) + 1, art.glyphs[1], art.colour);
            } else {
                const Cell& cell = adapter.cell(page, row, column);
                const char32_t c = cell.state == CellState::Blank ? U' ' : CP437_TO_UNICODE[cell.character];
                putGlyph(row - 1, column - 1, c, cell.colour & 15);
            }
        }
    }
    const int visible = adapter.cursorVisible() ? 1 : 0;
    if (visible) move(adapter.cursorRow() - 1, (adapter.cursorColumn() - 1) * (title ? 2 : 1));
    if (visible != cursorShown_) curs_set(visible);
    cursorShown_ = visible;
    wnoutrefresh(stdscr);
    doupdate();
    if (machine_.options.kittyGraphics) {
        const std::string frame = kittyFrame(adapter);
        std::fwrite(frame.data(), 1, frame.size(), stdout);
        std::fflush(stdout);
    }
}

void TerminalDisplay::present() {
    if (!open_) return;
    leds_.show(machine_.keyboard.flags());
    const std::uint64_t version = machine_.adapter.shownVersion();
    if (!redraw_ && version == drawnVersion_) return;
    const bool full = redraw_ || shadow_.empty();
    redraw_ = false;
    drawnVersion_ = version;
    draw(full);
}

void TerminalDisplay::close() {
    if (!open_) return;
    open_ = false;
    ConsoleLeds::giveBack();
    if (machine_.options.kittyGraphics) std::fputs(KITTY_DELETE, stdout);
    endwin();
    delscreen(screen_);
    screen_ = nullptr;
    restore.active = false;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &restore.saved);
    for (std::size_t i = 0; i < std::size(CAUGHT_SIGNALS); ++i) sigaction(CAUGHT_SIGNALS[i], &previousActions[i], nullptr);
    std::fflush(stdout);
}

}  // namespace

std::unique_ptr<Display> makeTerminalDisplay(Machine& machine, std::string& error) {
    auto display = std::make_unique<TerminalDisplay>(machine);
    if (!display->open(error)) return nullptr;
    display->setScript(makeScriptRunner(machine, [&machine](const std::string& path) {
        return writePagePng(path, machine.adapter, machine.adapter.shownPage());
    }));
    return display;
}

}  // namespace host
