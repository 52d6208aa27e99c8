// SPDX-License-Identifier: GPL-3.0-or-later
// console_dos.cpp: the console services on a real PC under DOS, and the start and end of
// a run around the system's start-up.
#include <array>
#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "console/failure_report.h"
#include "platform/dos/bios.h"
#include "platform/dos/dos.h"
#include "platform/dos/runtime.h"
#include "platform/dos/screen.h"
#include "platform/dos/test_hooks.h"
#include "platform/pc/command_line.h"
#include "platform/pc/key_word.h"
#include "platform/pc/line_input.h"
#include "platform/pc/random.h"
#include "title/title.h"

namespace {

using console::Failure;

constexpr std::uint16_t MINIMUM_DOS = 0x020A;  // 2.10
using pc::COMMAND_TEXT_LIMIT;
constexpr std::uint16_t BIOS_DATA = 0x0040;

struct Run {
    bool consoleRedirected = false;
    bool startBreakChecking = false;
    bool enhancedKeyboard = false;
    std::uint16_t memorySegment = 0;
};
Run run;

host::Random randomSequence;

// The place of a failing call: the offset of the call instruction in the program's one
// segment (a 32-bit near call is 66 E8 and four bytes, the return address just after it).
struct CallSite {
    std::uint16_t offset;
};

#define CALL_SITE() \
    CallSite { callStart(__builtin_return_address(0)) }

std::uint16_t callStart(void* returnAddress) {
    const auto after = static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(returnAddress));
    const auto* code = reinterpret_cast<const std::uint8_t*>(static_cast<std::uintptr_t>(after));
    if (after >= 6 && code[-6] == 0x66 && code[-5] == 0xE8) return static_cast<std::uint16_t>(after - 6);
    if (after >= 3 && code[-3] == 0xE8) return static_cast<std::uint16_t>(after - 3);
    return after;
}

void appendHex(char* out, std::uint16_t value) {
    for (int i = 0; i < 4; ++i) out[i] = "0123456789ABCDEF"[(value >> (12 - 4 * i)) & 15];
}

// ---- Keyboard ---------------------------------------------------------------------------

bool keyWaiting() {
    dos::Registers r;
    r.ax = run.enhancedKeyboard ? 0x1100 : 0x0100;
    return !dos::interrupt<0x16>(r).zero;
}

std::uint16_t readKeyWord() {
    dos::Registers r;
    r.ax = run.enhancedKeyboard ? 0x1000 : 0x0000;
    return dos::interrupt<0x16>(r).ax;
}

void discardTypedKeys() {
    while (keyWaiting()) (void)readKeyWord();
}

void bell() { dos::video(0x0E07, 0x0007); }

// ---- The end of a run ---------------------------------------------------------------------

[[noreturn]] void endRunAfterReport() {
    if (!run.consoleRedirected) {
        dos::endOfLine();
        dos::print(console::HIT_ANY_KEY);
        // A short pause, so that a key still held from the failing moment is not taken.
        const std::uint32_t start = dos::ticks();
        while (dos::ticks() - start < 6 && dos::ticks() >= start) {
        }
        discardTypedKeys();
        (void)readKeyWord();
        dos::endOfLine();
    }
    console::endRun();
}

[[noreturn]] void failRun(Failure failure, CallSite at) {
    char address[10] = "0000:0000";
    appendHex(address, dos::codeSegment());
    appendHex(address + 5, at.offset);
    const std::string_view message = console::failureMessage(failure);
    if (dos::isConsole(1)) {
        dos::endOfLine();
        dos::print(message);
        dos::print(console::BEFORE_ADDRESS);
        dos::print(std::string_view(address, 9));
        dos::endOfLine();
    } else {
        dos::write(1, "\r\n");
        dos::write(1, message);
        dos::write(1, console::BEFORE_ADDRESS);
        dos::write(1, std::string_view(address, 9));
        dos::write(1, "\r\n");
    }
    dos_test::event("failure");
    endRunAfterReport();
}

// ---- Commands -------------------------------------------------------------------------------

// A path built in a fixed buffer, NUL-terminated.
struct Path {
    std::array<char, 128> text{};
    std::size_t length = 0;
    bool append(std::string_view part) {
        if (length + part.size() + 1 > text.size()) return false;
        for (const char c : part) text[length++] = c;
        text[length] = 0;
        return true;
    }
};

Path interpreter() {
    Path path;
    if (!dos::environmentValue("COMSPEC", path.text.data(), static_cast<int>(path.text.size()))) {
        path = Path{};
        path.append("\\COMMAND.COM");
    } else {
        while (path.text[path.length]) ++path.length;
    }
    return path;
}

// While another program runs it gets the start's Ctrl+Break checking and our cursor.
std::uint16_t runChild(const char* program, std::string_view tail) {
    dos::handCursorToBios();
    dos::setBreakChecking(run.startBreakChecking);
    const std::uint16_t error = dos::execute(program, tail);
    dos::setBreakChecking(false);
    dos::takeCursorFromBios();
    // The menu prints on from here; off the text window, it starts a new line first.
    if (dos::cursorRow() == 25) dos::endOfLine();
    return error;
}

void runThroughInterpreter(std::string_view commandLine, CallSite at) {
    if (commandLine.size() > 126 - 2) failRun(Failure::IllegalFunctionCall, at);
    const Path program = interpreter();
    std::array<char, 130> tail{};
    std::size_t length = 0;
    // "/C", a blank and the line; at the longest line the blank gives way to the CR.
    const std::string_view prefix = commandLine.size() + 3 > 126 ? "/C" : "/C ";
    for (const char c : prefix) tail[length++] = c;
    for (const char c : commandLine) tail[length++] = c;
    const std::uint16_t error = runChild(program.text.data(), std::string_view(tail.data(), length));
    if (error == 8) failRun(Failure::OutOfMemory, at);
    if (error != 0) failRun(Failure::IllegalFunctionCall, at);
}

// The first of NAME.COM, NAME.EXE, NAME.BAT in `directory` ("" for the current one).
bool findIn(std::string_view directory, std::string_view name, Path& found) {
    constexpr std::array<std::string_view, 3> EXTENSIONS = {".COM", ".EXE", ".BAT"};
    for (const std::string_view extension : EXTENSIONS) {
        Path candidate;
        bool fits = candidate.append(directory);
        if (fits && !directory.empty() && directory.back() != '\\' && directory.back() != ':')
            fits = candidate.append("\\");
        if (fits && candidate.append(name) && candidate.append(extension) && dos::fileExists(candidate.text.data())) {
            found = candidate;
            return true;
        }
    }
    return false;
}

// As COMMAND.COM looks: the current directory, then each directory of PATH in turn.
bool findProgram(std::string_view name, Path& found) {
    if (findIn("", name, found)) return true;
    static char pathVariable[256];
    if (!dos::environmentValue("PATH", pathVariable, sizeof pathVariable)) return false;
    std::string_view rest(pathVariable);
    while (!rest.empty()) {
        const std::size_t semicolon = rest.find(';');
        const std::string_view directory = rest.substr(0, semicolon);
        if (!directory.empty() && findIn(directory, name, found)) return true;
        if (semicolon == std::string_view::npos) break;
        rest.remove_prefix(semicolon + 1);
    }
    return false;
}

}  // namespace

namespace dos {

[[noreturn]] void runtimeFault(std::uint16_t callerOffset) {
    failRun(Failure::IllegalFunctionCall, CallSite{callerOffset});
}

}  // namespace dos

namespace console {

[[gnu::noinline]] void enterMode(Mode mode, Place) {
    const CallSite at = CALL_SITE();
    if (mode == dos::currentMode()) return;
    if (!dos::setMode(mode)) failRun(Failure::IllegalFunctionCall, at);
    dos_test::modeEntered(mode);
}

[[gnu::noinline]] void selectPages(int drawPage, int shownPage, Place) {
    const CallSite at = CALL_SITE();
    if (!dos::selectPages(drawPage, shownPage)) failRun(Failure::IllegalFunctionCall, at);
}

[[gnu::noinline]] void copyPage(int fromPage, int toPage, Place) {
    const CallSite at = CALL_SITE();
    if (!dos::copyPage(fromPage, toPage)) failRun(Failure::IllegalFunctionCall, at);
    if (toPage == dos::shownPage()) dos_test::frameShown();
}

void plotPixel(float x, float y, int colour) { dos::plotPixel(x, y, colour); }

void setTextColour(int colour) { dos::setTextColour(colour); }

[[gnu::noinline]] void moveCursor(int row, int column, Place) {
    const CallSite at = CALL_SITE();
    if (!dos::moveCursor(row, column)) failRun(Failure::IllegalFunctionCall, at);
}

void clearScreen() { dos::clearScreen(); }

void printLine(std::string_view text) { dos::printLine(text); }

void print(std::string_view text) { dos::print(text); }

Key pollKey() {
    if (!keyWaiting()) return {};
    const std::uint16_t word = readKeyWord();
    // Ctrl+Break leaves a zero word in the buffer: taken out, and reported as no key.
    if (word == pc::CTRL_BREAK) return {};
    return pc::keyFromWord(word);
}

// ---- Line input -------------------------------------------------------------------------

namespace {

// The console's text cursor, for the line input.
struct TextCursor {
    int columns() const { return dos::geometry().columns; }
    int cursorRow() const { return dos::cursorRow(); }
    int cursorColumn() const { return dos::cursorColumn(); }
    bool wrapPending() const { return dos::wrapPending(); }
    void moveCursor(int row, int column) { (void)dos::moveCursor(row, column); }
    void putCharacter(std::uint8_t character) { dos::putCharacter(character); }
    void endOfLine() { dos::endOfLine(); }
    void scrollTextWindow() { dos::scrollTextWindow(); }
    void print(std::string_view text) { dos::print(text); }
    void printLine(std::string_view text) { dos::printLine(text); }
};

// The BIOS's keys; a broken line ends the run as after a report.
struct LineKeys {
    std::uint16_t waitForKeyWord() { return readKeyWord(); }
    void bell() { ::bell(); }
    void discardTypedKeys() { ::discardTypedKeys(); }
    void lineStarted() { dos_test::event("prompt"); }
    void lineEnded() {}
    [[noreturn]] void lineBroken() {
        dos_test::event("break");
        endRunAfterReport();
    }
};

}  // namespace

Line readLine(std::string_view prompt) {
    TextCursor cursor;
    LineKeys keys;
    return pc::readLine(cursor, keys, prompt);
}

// ---- Commands and drives ----------------------------------------------------------------

[[gnu::noinline]] void runCommand(std::string_view commandLine, Place) {
    const CallSite at = CALL_SITE();
    if (commandLine.size() > COMMAND_TEXT_LIMIT) failRun(Failure::IllegalFunctionCall, at);
    runThroughInterpreter(commandLine, at);
}

[[gnu::noinline]] void runProgram(std::string_view program, std::string_view words, Place) {
    const CallSite at = CALL_SITE();
    if (program.size() + 1 + words.size() > COMMAND_TEXT_LIMIT) failRun(Failure::IllegalFunctionCall, at);
    Path found;
    if (!findProgram(program, found)) {
        // What COMMAND.COM says; the menu goes on to its wait.
        dos::printLine("Bad command or file name");
        return;
    }
    const std::string_view path(found.text.data(), found.length);
    if (path.ends_with(".BAT")) {
        // Only the interpreter runs a batch file; it gets the words as typed.
        std::array<char, 260> line{};
        std::size_t length = 0;
        for (const char c : path) line[length++] = c;
        line[length++] = ' ';
        for (const char c : words) line[length++] = c;
        runThroughInterpreter(std::string_view(line.data(), length), at);
        return;
    }
    // The words reach the program only as its command tail: no interpreter reads them.
    std::array<char, 128> tail{};
    std::size_t length = 0;
    tail[length++] = ' ';
    for (const char c : words) tail[length++] = c;
    const std::uint16_t error = runChild(found.text.data(), std::string_view(tail.data(), length));
    if (error == 8) failRun(Failure::OutOfMemory, at);
    if (error != 0) {
        dos::print(path);
        dos::printLine(": cannot be started");
    }
}

[[gnu::noinline]] void changeDirectory(std::string_view path, Place) {
    const CallSite at = CALL_SITE();
    Path target;
    if (!target.append(path)) failRun(Failure::PathNotFound, at);
    const std::uint16_t error = dos::changeDirectory(target.text.data());
    if (error == 3 || error == 2 || error == 15) failRun(Failure::PathNotFound, at);
    if (error == 5) failRun(Failure::PathFileAccessError, at);
    if (error != 0) failRun(Failure::IllegalFunctionCall, at);
}

// ---- Clock and random numbers -----------------------------------------------------------

float secondsSinceMidnight() {
    const dos::Registers r = dos::dosCall(0x2C00);
    const long hours = r.cx >> 8, minutes = r.cx & 0xFF, seconds = r.dx >> 8, hundredths = r.dx & 0xFF;
    // Through memory: the x87 would otherwise hand back the quotient in double precision.
    volatile float seconds100 = static_cast<float>(((hours * 60 + minutes) * 60 + seconds) * 100 + hundredths) / 100.0f;
    return seconds100;
}

void seedRandom(double seed) { randomSequence.seed(dos_test::seed(seed)); }

float nextRandom() { return randomSequence.next(); }

// ---- Memory -----------------------------------------------------------------------------

[[gnu::noinline]] void* allocateZeroed(std::uint32_t bytes, Place) {
    const CallSite at = CALL_SITE();
    void* memory = dos::heapAllocate(bytes);
    if (!memory) failRun(Failure::OutOfMemory, at);
    return memory;
}

void setMemorySegment(std::uint16_t segment) { run.memorySegment = segment; }

std::uint8_t peekByte(std::uint16_t offset) { return dos::farByte(run.memorySegment, offset); }

void pokeByte(std::uint16_t offset, std::uint8_t value) { dos::setFarByte(run.memorySegment, offset, value); }

// ---- The run ----------------------------------------------------------------------------

[[noreturn]] void endRun() {
    dos_test::end();
    dos::restoreStartScreen();
    dos::setBreakChecking(run.startBreakChecking);
    dos::exitProgram(0);
}

}  // namespace console

extern "C" char __stack_top[];

extern "C" [[noreturn]] void dosMain() {
    if (dos::version() < MINIMUM_DOS) {
        // DOS 1 has no handles: its own print call, which every version has.
        dos::dosCall(0x0900, 0, 0,
                     static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>("Requires DOS 2.10 or later\r\n$")));
        dos::exitProgram(0);
    }
    dos::startScreen();
    run.consoleRedirected = !dos::isConsole(0) || !dos::isConsole(1);
    run.startBreakChecking = dos::breakChecking();
    dos::setBreakChecking(false);
    // Everything past our stack goes back, so that the commands run later have room.
    (void)dos::keepMemory(static_cast<std::uint16_t>((reinterpret_cast<std::uintptr_t>(__stack_top) + 15) / 16));
    // A 101-key keyboard's BIOS reports F11, F12 and the grey keys through the enhanced calls.
    run.enhancedKeyboard = (dos::farByte(BIOS_DATA, 0x96) & 0x10) != 0;
    dos_test::start();
    startUp();
    console::endRun();
}
