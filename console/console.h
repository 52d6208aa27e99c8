// SPDX-License-Identifier: GPL-3.0-or-later
// console.h: the services the title screen and the menu call on the PC they run on.
//
// One implementation is linked in per platform. A service that can fail never returns
// a fault: it ends the run with the failure report, naming the place of the call. Each such
// service says below which report it gives ("Fails:"); the others cannot fail.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace console {

// Where a call stands in the program, for the failure report's address.
struct Place {
    const char* file;
    std::uint32_t line;

    // The caller's file and line (gcc and clang fill these in at the call). Not
    // std::source_location: the DOS compiler takes it, but clang 14 (the fuzz build and
    // clang-tidy) has none with this standard library.
    static constexpr Place here(const char* file = __builtin_FILE(), std::uint32_t line = __builtin_LINE()) {
        return Place{file, line};
    }
};

// ---- Display -------------------------------------------------------------------------

// BIOS video modes: the text mode a run starts in, the title mode and the menu mode.
enum class Mode : std::uint8_t {
    Text = 0x03,   // 80x25 text
    Title = 0x0D,  // 320x200, 16 colours, 40x25 text of 8x8 cells, 32 KB a page
    Menu = 0x10,   // 640x350, 16 colours, 80x25 text of 8x14 cells
};

// Enters a mode: clears the display, page 0 shown and drawn on, text window rows 1-24,
// colours 15. A request for the mode in force does nothing at all. Every Mode above is
// offered, so it does not fail.
void enterMode(Mode mode, Place at = Place::here());

// Selects the page drawn on and the page shown. A change sets the colours back to 15.
// Fails: Illegal function call, for a page the mode does not have.
void selectPages(int drawPage, int shownPage, Place at = Place::here());

// Copies one whole page onto another.
// Fails: Illegal function call, for a page the mode does not have.
void copyPage(int fromPage, int toPage, Place at = Place::here());

// Sets one pixel of the drawing page; coordinates round half to even, off-screen is skipped.
void plotPixel(float x, float y, int colour);

// Sets the colour of the text written from now on.
void setTextColour(int colour);

// Moves the text cursor; rows and columns count from 1.
// Fails: Illegal function call, for a cell off the mode's text grid.
void moveCursor(int row, int column, Place at = Place::here());

// Clears the drawing page and puts the cursor at row 1, column 1.
void clearScreen();

// Writes text at the cursor, then an end of line (text window rows 1-24 scroll).
void printLine(std::string_view text);

// Writes text at the cursor with no end of line.
void print(std::string_view text);

// ---- Keyboard ------------------------------------------------------------------------

// One poll's result: empty, one character code, or code 0 and a scan code.
struct Key {
    std::uint8_t length = 0;
    std::array<char, 2> code{};

    constexpr bool empty() const { return length == 0; }
    constexpr std::string_view text() const { return {code.data(), length}; }
};

constexpr char ESCAPE = 27;

// Never waits. Removes the key it returns from the keyboard buffer; Ctrl+Break is dropped.
Key pollKey();

// A line read at a prompt: at most 255 characters.
struct Line {
    static constexpr int CAPACITY = 255;
    std::uint8_t length = 0;
    std::array<char, CAPACITY> bytes{};

    constexpr std::string_view text() const { return {bytes.data(), length}; }
};

// Prints the prompt, lets the user type and edit a line, and returns the string the line
// gives; a refused line gets "Redo from start" and the prompt again. Ctrl+C or Ctrl+Break
// ends the run with "*Break*" (no failure report).
Line readLine(std::string_view prompt);

// ---- Commands and drives -------------------------------------------------------------

// Runs a command line through the command interpreter and waits for it.
// Fails: Illegal function call, for a line over 124 characters or an interpreter that
// cannot be started; Out of memory, when there is no room to start it.
void runCommand(std::string_view commandLine, Place at = Place::here());

// Starts a program found as the interpreter would find it, with the blank-separated words
// of `words` as its arguments (no interpreter reads them), and waits for it.
// Fails: Illegal function call, for a program name and words over 124 characters. A program
// not found or not started is said on the screen, as the interpreter would, and not a failure.
void runProgram(std::string_view program, std::string_view words, Place at = Place::here());

// Makes a DOS path the current directory of the drive it names.
// Fails: Path not found, for a drive or folder that is not there; Path/File access error,
// for a folder that may not be entered.
void changeDirectory(std::string_view path, Place at = Place::here());

// ---- Clock and random numbers --------------------------------------------------------

// The time of day in seconds since midnight, to the hundredth.
float secondsSinceMidnight();

// Seeds the one random sequence of the run.
void seedRandom(double seed);

// The next value of the sequence: uniform in [0, 1), 24 random bits.
float nextRandom();

// ---- Memory --------------------------------------------------------------------------

// Memory that lives until the run ends, every byte zero.
// Fails: Out of memory.
void* allocateZeroed(std::uint32_t bytes, Place at = Place::here());

// Makes `segment` the segment of the direct memory accesses below.
void setMemorySegment(std::uint16_t segment);
std::uint8_t peekByte(std::uint16_t offset);
void pokeByte(std::uint16_t offset, std::uint8_t value);

// ---- The run -------------------------------------------------------------------------

// Ends the run: the start's display mode back, exit status 0.
[[noreturn]] void endRun();

}  // namespace console
