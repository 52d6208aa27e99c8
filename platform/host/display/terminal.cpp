// SPDX-License-Identifier: GPL-3.0-or-later
// terminal.cpp: the terminal display: the terminal's capabilities from terminfo, its
// modes taken and given back, keys read and decoded, frames drawn as text (or as a
// picture through the kitty or sixel graphics protocols), one write a frame.
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "common/unique_fd.h"
#include "platform/host/display/cell_art.h"
#include "platform/host/display/console_leds.h"
#include "platform/host/display/kitty_graphics.h"
#include "platform/host/display/script_runner.h"
#include "platform/host/display/sixel_graphics.h"
#include "platform/host/display/terminal_give_back.h"
#include "platform/host/display/terminal_keys.h"
#include "platform/host/display/terminal_query.h"
#include "platform/host/display/terminal_screen.h"
#include "platform/host/display/terminfo_library.h"
#include "platform/host/png.h"
#include "platform/host/program_environment.h"
#include "platform/pc/cp437.h"
#include "platform/pc/palette.h"

extern char** environ;

namespace host {

namespace {

constexpr int NEED_COLUMNS = 80, NEED_ROWS = 25;
// How long a terminal has to answer a question about its pictures.
constexpr std::chrono::milliseconds QUERY_TIMEOUT{500};
// tmux holds Escape back this long (ms) before it passes it on alone; above it, a person
// typing Escape and then a key soon after gets Alt with the key.
constexpr int LONGEST_GOOD_ESCAPE_TIME = 100;

// Where a cell (or pixel) is in a row-major grid `width` wide.
std::size_t indexOf(int row, int column, int width) {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(width) + static_cast<std::size_t>(column);
}

volatile sig_atomic_t resized = 0;
void onResize(int) { resized = 1; }

// libtinfo, opened as the display opens; every call below comes after that.
const TerminfoLibrary* terminfo = nullptr;

std::string capability(const char* name) {
    const char* value = terminfo->stringOf(name);
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
    return value;
}

std::string withParameters(const std::string& format, int a, int b = 0) {
    if (format.empty()) return {};
    const char* value = terminfo->withParameters(format.c_str(), a, b);
    return value ? value : "";
}

void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                pollfd p{fd, POLLOUT, 0};
                poll(&p, 1, 100);
                continue;
            }
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// tmux's escape-time, asked of the tmux the display runs in, read when it has answered.
class TmuxEscapeTime {
public:
    TmuxEscapeTime() = default;
    ~TmuxEscapeTime() { collect(1); }
    TmuxEscapeTime(const TmuxEscapeTime&) = delete;
    TmuxEscapeTime& operator=(const TmuxEscapeTime&) = delete;

    void ask() {
        if (std::getenv("TMUX") == nullptr) return;
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        char* argv[] = {const_cast<char*>("tmux"), const_cast<char*>("show"), const_cast<char*>("-sv"),
                        const_cast<char*>("escape-time"), nullptr};
        const int failed = posix_spawnp(&child_, "tmux", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (failed != 0) {
            ::close(fds[0]);
            child_ = -1;
            return;
        }
        fd_.reset(fds[0]);
        fcntl(fd_.get(), F_SETFL, O_NONBLOCK);
    }
    // Reads what has come; true once the answer is complete (or there is none to wait for).
    bool collect(int waitMilliseconds = 0) {
        if (!fd_) return true;
        pollfd p{fd_.get(), POLLIN, 0};
        while (poll(&p, 1, waitMilliseconds) > 0) {
            char buffer[64];
            const ssize_t n = read(fd_.get(), buffer, sizeof buffer);
            if (n > 0) {
                answer_.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            fd_.reset();
            waitpid(child_, nullptr, 0);
            return true;
        }
        if (waitMilliseconds > 0) {  // no answer in time: do not wait for it again
            fd_.reset();
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
            return true;
        }
        return false;
    }
    // The line for standard error when the escape time makes Escape and a key one key.
    std::string note() const {
        const int ms = std::atoi(answer_.c_str());
        if (ms <= LONGEST_GOOD_ESCAPE_TIME) return {};
        return "cadenzo: tmux waits " + std::to_string(ms) +
               " ms (escape-time) after Escape, so Escape and a key typed soon after reach CADENZO as "
               "Alt with that key; put this line in ~/.tmux.conf:\n    set -sg escape-time 10\n";
    }

private:
    pid_t child_ = -1;
    common::UniqueFd fd_;
    std::string answer_;
};

using Picture = TerminalGraphics;

class TerminalDisplay final : public Display {
public:
    explicit TerminalDisplay(const DisplayContext& pc) : pc_(pc) {}
    ~TerminalDisplay() override { close(); }

    bool open(std::string& error);

    void pollInput() override {
        pollHostInput();
        if (script_) script_->step();
    }
    void pollHostInput() override;
    void present() override;
    void idle() override;
    void waitUntil(std::chrono::steady_clock::time_point when) override;
    void bell() override {
        if (open_) writeAll(STDOUT_FILENO, bell_);
    }
    void close() override;
    int defaultFps() const override { return 60; }

    void setScript(std::unique_ptr<ScriptRunner> script) { script_ = std::move(script); }

private:
    std::string checkTerminal();
    TerminalStrings makeStrings();
    void choosePicture(std::string& typed);
    void draw();
    int waitForInput(const timespec& timeout, bool& broken);
    void drawTitleCells();
    void drawTextCells();
    char32_t shownGlyph(char32_t c) const;
    void readSize();

    DisplayContext pc_;
    std::unique_ptr<ScriptRunner> script_;
    std::unique_ptr<KeyDecoder> keys_;
    std::unique_ptr<TerminalScreen> screen_;
    common::UniqueFd inputWaiter_;  // standard input in an epoll set, made once for every frame's wait
    bool open_ = false;
    bool quietAfterWait_ = false;  // the last frame's wait found nothing to read
    bool utf8_ = true;
    int colours_ = 0;
    Picture picture_ = Picture::Text;
    int rows_ = NEED_ROWS, columns_ = NEED_COLUMNS;
    int pixelWidth_ = 0, pixelHeight_ = 0;
    bool tooSmallShown_ = false;
    std::string bell_;
    std::string frame_;  // the bytes of one frame, written at once
    std::vector<TerminalCell> cells_;
    // What the title's cells were made from (each cell's 8x8 pixels), so that only changed
    // cells are made again.
    static constexpr std::size_t CELL_BYTES = 8 * 8;
    std::vector<std::uint8_t> titlePixels_;
    std::vector<Cell> titleCells_;
    std::array<std::uint64_t, NEED_ROWS> titleDrawnOver_{};  // cellsDrawnOver of each row then
    // The terminal cells made again since the last frame, a bit each.
    std::vector<std::uint64_t> changedCells_ = std::vector<std::uint64_t>((NEED_ROWS * NEED_COLUMNS + 63) / 64);
    bool titleKnown_ = false;
    std::uint64_t drawnVersion_ = ~std::uint64_t{0};
    bool redraw_ = true;
    ConsoleLeds leds_;
    TmuxEscapeTime escapeTime_;
    bool escapeTimeCollected_ = false;
};

std::string TerminalDisplay::checkTerminal() {
    const char* term = std::getenv("TERM");
    const std::string name = term && *term ? term : "(not set)";
    colours_ = terminfo->numberOf("colors");
    const bool addressing = !capability("cup").empty() && terminfo->flagOf("hc") <= 0 && terminfo->flagOf("gn") <= 0;
    const bool colour = colours_ >= 8 && !capability("setaf").empty();
    if (addressing && colour) return {};
    std::string missing = !addressing && !colour ? "cursor addressing and colours"
                          : !addressing          ? "cursor addressing"
                                                 : "at least 8 colours";
    return "the terminal display needs a terminal with " + missing + ", which TERM=" + name +
           " does not have (set TERM to the terminal's own type, or use --display=none)";
}

bool TerminalDisplay::open(std::string& error) {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        error = "the terminal display needs a terminal on standard input and output";
        return false;
    }
    inputWaiter_.reset(epoll_create1(EPOLL_CLOEXEC));
    epoll_event watch{};
    watch.events = EPOLLIN;
    if (inputWaiter_ && epoll_ctl(inputWaiter_.get(), EPOLL_CTL_ADD, STDIN_FILENO, &watch) != 0) inputWaiter_.reset();
    // A UTF-8 locale that is named but not installed still says what the terminal speaks.
    const std::string named = characterLocaleName();
    const char* locale = std::setlocale(LC_CTYPE, "");
    if (!locale) locale = named.c_str();
    utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0 || namesUtf8(named);
    std::string why;
    terminfo = terminfoLibrary(why);
    if (terminfo == nullptr) {
        error = "the terminal display needs libtinfo: " + why;
        return false;
    }
    int status = 0;
    if (terminfo->setUp(nullptr, STDOUT_FILENO, &status) != 0) {
        const char* term = std::getenv("TERM");
        error = std::string("terminfo does not know the terminal type '") + (term ? term : "") + "'";
        return false;
    }
    termios saved{};
    if (error = checkTerminal(); error.empty() && tcgetattr(STDIN_FILENO, &saved) != 0)
        error = "cannot read the terminal's settings";
    if (!error.empty()) {
        terminfo->forgetTerminal();
        return false;
    }
    // Raw: Ctrl+C, Ctrl+\ and Ctrl+Z are keys of the PC, not signals; every byte as it comes.
    termios raw = saved;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag = (raw.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;

    const TerminalStrings strings = makeStrings();
    // What endwin would do, precomputed for the signal handlers: plain colours and the
    // cursor, the keypad out of its transmit mode, the normal screen.
    std::string giveBack = capability("sgr0") + capability("op") + capability("cnorm") + capability("rmkx");
    const std::string normalScreen = capability("rmcup");
    giveBack += normalScreen.empty() ? capability("clear") : normalScreen;
    armGiveBack(STDIN_FILENO, saved, giveBack);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    open_ = true;

    std::string typed;
    choosePicture(typed);
    if (picture_ == Picture::Kitty) armGiveBack(STDIN_FILENO, saved, KITTY_DELETE + giveBack);

    struct sigaction action {};
    action.sa_handler = onResize;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &action, nullptr);

    KeyDecoder::Settings settings;
    settings.utf8 = utf8_;
    settings.language = localeLanguage(locale ? locale : "");
    keys_ = std::make_unique<KeyDecoder>(settings);
    if (!typed.empty()) keys_->feed(typed, KeyDecoder::Clock::now());
    screen_ = std::make_unique<TerminalScreen>(strings);
    bell_ = capability("bel");
    if (bell_.empty()) bell_ = "\a";

    const std::string setUp = capability("smcup") + capability("smkx");
    armTakeAgain(raw, setUp);
    writeAll(STDOUT_FILENO, setUp);
    readSize();
    escapeTime_.ask();
    leds_.open(STDIN_FILENO);
    return true;
}

TerminalStrings TerminalDisplay::makeStrings() {
    TerminalStrings s;
    s.rows = NEED_ROWS;
    s.columns = NEED_COLUMNS;
    const std::string cup = capability("cup");
    s.cursorTo.reserve(indexOf(NEED_ROWS, 0, NEED_COLUMNS));
    for (int row = 0; row < NEED_ROWS; ++row)
        for (int column = 0; column < NEED_COLUMNS; ++column) s.cursorTo.push_back(withParameters(cup, row, column));
    const std::string cuf = capability("cuf");
    const std::string cuf1 = capability("cuf1");
    s.right.resize(NEED_COLUMNS);
    for (int n = 1; n < NEED_COLUMNS; ++n) s.right[static_cast<std::size_t>(n)] = withParameters(cuf, n);
    if (!cuf1.empty()) s.right[1] = cuf1;
    // Colours: the exact EGA colours where the terminal takes 24-bit colour, else the nearest of
    // 256 or 16; with 8 colours, bright ones are bold. The background is black throughout.
    const std::string setaf = capability("setaf"), setab = capability("setab"), sgr0 = capability("sgr0");
    const bool direct = terminfo->flagOf("RGB") > 0 && colours_ >= 0x1000000;
    const int black = direct ? 0 : colours_ >= 256 ? 16 : 0;
    const std::string background = withParameters(setab, black);
    for (int i = 0; i < 16; ++i) {
        const Rgb c = EGA_PALETTE[static_cast<std::size_t>(i)];
        std::string& colour = s.colours[static_cast<std::size_t>(i)];
        if (direct) {
            colour = withParameters(setaf, c.r << 16 | c.g << 8 | c.b);
        } else if (colours_ >= 256) {
            colour = withParameters(setaf, nearestXterm256(c));
        } else if (colours_ >= 16) {
            colour = withParameters(setaf, ansiColourOf(i));
        } else {
            colour =
                sgr0 + ((i & 8) ? capability("bold") : "") + withParameters(setaf, ansiColourOf(i) & 7) + background;
        }
    }
    s.clear = sgr0 + background + capability("clear");
    s.showCursor = capability("cnorm");
    s.hideCursor = capability("civis");
    s.lastCellScrolls = terminfo->flagOf("am") > 0 && terminfo->flagOf("xenl") <= 0;
    return s;
}

void TerminalDisplay::choosePicture(std::string& typed) {
    const Options& o = pc_.options;
    if (o.terminalGraphics == TerminalGraphics::Text) return;
    const bool kitty = o.terminalGraphics == TerminalGraphics::Kitty;
    const TerminalAnswers answers =
        askTerminal(STDIN_FILENO, STDOUT_FILENO, kitty ? KITTY_QUERY : DEVICE_ATTRIBUTES_QUERY, QUERY_TIMEOUT);
    typed = answers.typed;
    if (kitty && answers.kittyGraphics) {
        picture_ = Picture::Kitty;
        return;
    }
    if (!kitty && answers.sixel) {
        picture_ = Picture::Sixel;
        return;
    }
    // Said on the normal screen, before the display takes it, so it is there afterwards too.
    const std::string why = !answers.deviceAttributes ? "the terminal did not answer"
                            : kitty                   ? "the terminal does not speak the kitty graphics protocol"
                                                      : "the terminal does not list sixel graphics";
    const std::string note = std::string("cadenzo: --terminal-graphics=") + (kitty ? "kitty" : "sixel") + ": " + why +
                             "; showing text instead\r\n";
    writeAll(STDERR_FILENO, note);
    pc_.trace(std::string("terminal graphics text"));
}

void TerminalDisplay::readSize() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        rows_ = size.ws_row;
        columns_ = size.ws_col;
        pixelWidth_ = size.ws_xpixel;
        pixelHeight_ = size.ws_ypixel;
    }
}

void TerminalDisplay::pollHostInput() {
    if (!open_) return;
    const auto now = KeyDecoder::Clock::now();
    // A frame's wait that just ended with nothing to read leaves nothing to ask for again.
    const bool asked = quietAfterWait_;
    quietAfterWait_ = false;
    for (; !asked;) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (poll(&input, 1, 0) <= 0 || !(input.revents & POLLIN)) break;
        char buffer[4096];
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) break;
        keys_->feed(std::string_view(buffer, static_cast<std::size_t>(n)), now);
    }
    keys_->expire(now);
    for (const KeyWord word : keys_->take()) typeCharacterKey(pc_, word);
    if (!escapeTimeCollected_ && escapeTime_.collect()) {
        escapeTimeCollected_ = true;
        setGiveBackNote(escapeTime_.note());  // ready for the signal handlers too
    }
}

void TerminalDisplay::waitUntil(std::chrono::steady_clock::time_point when) {
    if (!open_) {
        Display::waitUntil(when);
        return;
    }
    // One wait for the frame's time and the person's keys: keys that come read at once.
    // Input that stays readable without keys (a hang-up) gets a plain sleep instead.
    for (int wakes = 0;; ++wakes) {
        const auto left = when - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) break;
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
        const timespec timeout{static_cast<time_t>(seconds.count()),
                               static_cast<long>(std::chrono::nanoseconds(left - seconds).count())};
        bool broken = false;
        const int ready = waitForInput(timeout, broken);
        if (ready == 0) {
            quietAfterWait_ = true;
            return;
        }
        if (ready < 0 && errno != EINTR) break;
        if (ready > 0 && (broken || wakes > 64)) {
            Display::waitUntil(when);
            return;
        }
        if (ready > 0) pollHostInput();
    }
}

// Waits until standard input can be read or `timeout` has passed: 1, 0, or -1 with errno;
// `broken` when the input hung up or failed. The epoll set costs less a frame than ppoll,
// which sets up the same wait every time.
int TerminalDisplay::waitForInput(const timespec& timeout, bool& broken) {
    if (inputWaiter_) {
        epoll_event event{};
        const int ready = epoll_pwait2(inputWaiter_.get(), &event, 1, &timeout, nullptr);
        if (ready >= 0 || errno != ENOSYS) {
            broken = ready > 0 && (event.events & (EPOLLHUP | EPOLLERR)) != 0;
            return ready;
        }
        inputWaiter_.reset();  // a kernel older than 5.11: ppoll from now on
    }
    pollfd input{STDIN_FILENO, POLLIN, 0};
    const int ready = ppoll(&input, 1, &timeout, nullptr);
    broken = ready > 0 && (input.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    return ready;
}

void TerminalDisplay::idle() {
    if (!open_) return;
    int wait = 4;
    if (const auto deadline = keys_->deadline()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - KeyDecoder::Clock::now()).count();
        wait = static_cast<int>(std::clamp<long long>(left, 0, wait));
    }
    pollfd input{STDIN_FILENO, POLLIN, 0};
    poll(&input, 1, wait);
}

char32_t TerminalDisplay::shownGlyph(char32_t c) const {
    if (!utf8_ && c > 0x7E) return (c >= 0x2800 && c <= 0x28FF) ? U'.' : U'?';
    return c;
}

void TerminalDisplay::drawTitleCells() {
    const Adapter& adapter = pc_.adapter;
    const int page = adapter.shownPage();
    const ModeGeometry& g = adapter.geometry();
    const int columns = std::min(g.columns, 64);
    const int rows = std::min(g.rows, NEED_ROWS);
    const std::size_t cellCount = indexOf(g.rows, 0, g.columns);
    if (g.cellHeight != 8) return;  // the title's cells are 8x8
    if (titlePixels_.size() != cellCount * CELL_BYTES || titleCells_.size() != cellCount) titleKnown_ = false;
    if (!titleKnown_) {
        titlePixels_.assign(cellCount * CELL_BYTES, 0);
        titleCells_.assign(cellCount, Cell{});
    }
    const Cell* cells = adapter.cells(page);
    const std::uint64_t allColumns = columns == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << columns) - 1;
    static_assert(std::has_unique_object_representations_v<Cell>, "cells compared as bytes");
    for (int row = 0; row < rows; ++row) {
        // A cell's art is made again only when its character or one of its pixels changed:
        // pixels change only where a cell changed or pixels lie over it, now or last time.
        const Cell* now = cells + indexOf(row, 0, g.columns);
        Cell* before = &titleCells_[indexOf(row, 0, g.columns)];
        const std::uint64_t drawnOver = adapter.cellsDrawnOver(page, row + 1);
        std::uint64_t maybe = drawnOver | titleDrawnOver_[static_cast<std::size_t>(row)];
        titleDrawnOver_[static_cast<std::size_t>(row)] = drawnOver;
        if (std::memcmp(now, before, sizeof(Cell) * static_cast<std::size_t>(columns)) != 0)
            for (int column = 0; column < columns; ++column)
                if (!(now[column] == before[column])) maybe |= std::uint64_t{1} << column;
        if (!titleKnown_) maybe = ~std::uint64_t{0};
        for (maybe &= allColumns; maybe != 0; maybe &= maybe - 1) {
            const int column = std::countr_zero(maybe);
            // A blank cell with nothing drawn over it is dark: no need to ask for its pixels.
            static constexpr std::array<std::uint8_t, CELL_BYTES> DARK{};
            std::array<std::uint8_t, CELL_BYTES> read;
            const std::uint8_t* pixels = DARK.data();
            if (now[column].state != CellState::Blank || (drawnOver >> column & 1) != 0) {
                adapter.cellPixels(page, row + 1, column + 1, read.data());
                pixels = read.data();
            }
            std::uint8_t* seen = &titlePixels_[indexOf(row, column, g.columns) * CELL_BYTES];
            if (titleKnown_ && now[column] == before[column] && std::memcmp(pixels, seen, CELL_BYTES) == 0) continue;
            before[column] = now[column];
            std::memcpy(seen, pixels, CELL_BYTES);
            const TitleCellArt art = titleCellArt(now[column], pixels, 8, 1, 1);
            const char32_t first = art.glyphs[0] < 256 ? CP437_TO_UNICODE[art.glyphs[0]] : art.glyphs[0];
            const std::size_t at = indexOf(row, 2 * column, NEED_COLUMNS);
            const auto colour = static_cast<std::uint8_t>(art.colour & 15);
            cells_[at] = {shownGlyph(first), colour};
            cells_[at + 1] = {shownGlyph(art.glyphs[1]), colour};
            changedCells_[at / 64] |= std::uint64_t{1} << (at % 64);
            changedCells_[(at + 1) / 64] |= std::uint64_t{1} << ((at + 1) % 64);
        }
    }
    titleKnown_ = true;
}

void TerminalDisplay::drawTextCells() {
    const Adapter& adapter = pc_.adapter;
    const int page = adapter.shownPage();
    const ModeGeometry& g = adapter.geometry();
    for (int row = 1; row <= g.rows && row <= NEED_ROWS; ++row)
        for (int column = 1; column <= g.columns && column <= NEED_COLUMNS; ++column) {
            const Cell& cell = adapter.cell(page, row, column);
            const char32_t c = cell.state == CellState::Blank ? U' ' : CP437_TO_UNICODE[cell.character];
            cells_[indexOf(row - 1, column - 1, NEED_COLUMNS)] = {shownGlyph(c),
                                                                  static_cast<std::uint8_t>(cell.colour & 15)};
        }
}

void TerminalDisplay::draw() {
    const Adapter& adapter = pc_.adapter;
    frame_.clear();
    if (columns_ < NEED_COLUMNS || rows_ < NEED_ROWS) {
        if (!tooSmallShown_) {
            const TerminalStrings& s = screen_->strings();
            frame_ = s.clear + s.hideCursor + "CADENZO needs a terminal of at least 80x25; this one is " +
                     std::to_string(columns_) + "x" + std::to_string(rows_);
            writeAll(STDOUT_FILENO, frame_);
            tooSmallShown_ = true;
        }
        screen_->invalidate();
        titleKnown_ = false;
        return;
    }
    tooSmallShown_ = false;
    const bool title = adapter.geometry().columns == 40;
    cells_.resize(indexOf(NEED_ROWS, 0, NEED_COLUMNS));
    if (picture_ != Picture::Text) {
        // With pixels shown as a picture, the text screen under it stays blank.
        std::fill(cells_.begin(), cells_.end(), TerminalCell{});
    } else if (title) {
        drawTitleCells();
    } else {
        std::fill(cells_.begin(), cells_.end(), TerminalCell{});
        titleKnown_ = false;
        drawTextCells();
    }
    const bool cursor = adapter.cursorVisible();
    const int cursorRow = adapter.cursorRow() - 1, cursorColumn = (adapter.cursorColumn() - 1) * (title ? 2 : 1);
    if (title && picture_ == Picture::Text) {
        screen_->frame(cells_, changedCells_, cursorRow, cursorColumn, cursor, frame_);
        std::fill(changedCells_.begin(), changedCells_.end(), 0);
    } else {
        screen_->frame(cells_, cursorRow, cursorColumn, cursor, frame_);
    }
    if (picture_ == Picture::Kitty) frame_ += kittyFrame(adapter);
    if (picture_ == Picture::Sixel) {
        // The picture must not reach the last row, where it would scroll the screen.
        const int cellHeight = pixelHeight_ > 0 ? pixelHeight_ / rows_ : 16;
        const int width = pixelWidth_ > 0 ? pixelWidth_ : columns_ * 8;
        const int height = pixelHeight_ > 0 ? pixelHeight_ - cellHeight : (rows_ - 1) * 16;
        frame_ += sixelFrame(adapter, sixelScale(adapter, width, height));
    }
    writeAll(STDOUT_FILENO, frame_);
}

void TerminalDisplay::present() {
    if (!open_) return;
    leds_.show(pc_.keyboard.flags());
    // Back from a stop: the screen is drawn whole, at the size the terminal has now.
    if (takenAgain()) {
        redraw_ = true;
        resized = 1;
    }
    if (resized) {
        resized = 0;
        const int oldRows = rows_, oldColumns = columns_;
        readSize();
        if (rows_ != oldRows || columns_ != oldColumns) {
            redraw_ = true;
            tooSmallShown_ = false;
        }
    }
    const std::uint64_t version = pc_.adapter.shownVersion();
    if (!redraw_ && version == drawnVersion_) return;
    if (redraw_) {
        screen_->invalidate();
        titleKnown_ = false;
    }
    redraw_ = false;
    drawnVersion_ = version;
    draw();
}

void TerminalDisplay::close() {
    if (!open_) return;
    open_ = false;
    escapeTime_.collect(300);
    setGiveBackNote(escapeTime_.note());
    giveBackNow();
    disarmGiveBack();
    signal(SIGWINCH, SIG_DFL);
    terminfo->forgetTerminal();
}

}  // namespace

std::unique_ptr<Display> makeTerminalDisplay(const DisplayContext& pc, std::string& error) {
    auto display = std::make_unique<TerminalDisplay>(pc);
    if (!display->open(error)) return nullptr;
    display->setScript(makeScriptRunner(pc, [&adapter = pc.adapter](const std::string& path) {
        return writePagePng(path, adapter, adapter.shownPage());
    }));
    return display;
}

}  // namespace host
