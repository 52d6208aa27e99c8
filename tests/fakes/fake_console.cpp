// SPDX-License-Identifier: GPL-3.0-or-later
// fake_console.cpp: the stand-in PC's services.
#include "tests/fakes/fake_console.h"

#include <cstdlib>

namespace fake {

namespace {
// Answers the console's calls from one shared State and writes them there as lines of text, so a
// test can check their order afterwards. A test calls reset(), queues keys and random values, then
// drives the system inside FAKE_RUN_UNTIL_END. The run stops when the system ends it or the polls
// run out, both through endRun. Nothing locks the State, so one thread at a time may use it.
State theState;

void record(std::string event) {
    if (theState.recordEvents) theState.events.push_back(std::move(event));
}

std::string modeName(console::Mode mode) {
    switch (mode) {
    case console::Mode::Text: return "text";
    case console::Mode::Title: return "title";
    case console::Mode::Menu: return "menu";
    }
    return "?";
}
}  // namespace

State& state() { return theState; }

// Assigns in place, so references from state() stay valid, but it also clears endOfRun: called
// inside a run, it would make endRun abort.
void reset() { theState = State{}; }

console::Key key(char c) { return console::Key{1, {c, 0}}; }
// An extended key is two bytes, a zero and then the scan code, where a plain key counts one.
console::Key extendedKey(int scan) { return console::Key{2, {0, static_cast<char>(scan)}}; }

}  // namespace fake

namespace console {

using fake::record;

void enterMode(Mode mode, Place) { record("mode " + fake::modeName(mode)); }
void selectPages(int drawPage, int shownPage, Place) {
    record("pages " + std::to_string(drawPage) + " " + std::to_string(shownPage));
}
void copyPage(int fromPage, int toPage, Place) {
    record("copy " + std::to_string(fromPage) + " " + std::to_string(toPage));
}
void plotPixel(float x, float y, int colour) {
    if (fake::state().recordPlots) fake::state().plots.push_back({x, y, colour});
}
void setTextColour(int colour) { record("colour " + std::to_string(colour)); }
void moveCursor(int row, int column, Place) { record("cursor " + std::to_string(row) + " " + std::to_string(column)); }
void clearScreen() { record("clear"); }
void printLine(std::string_view text) { record("line " + std::string(text)); }
void print(std::string_view text) { record("print " + std::string(text)); }

Key pollKey() {
    fake::State& s = fake::state();
    record("poll");
    // Counts down before testing: with pollsLeft at 1000, a thousand polls are answered and the
    // next ends the run, even with keys still queued.
    if (--s.pollsLeft < 0) endRun();
    if (s.keys.empty()) return {};
    const Key key = s.keys.front();
    s.keys.pop_front();
    return key;
}

Line readLine(std::string_view prompt) {
    record("read " + std::string(prompt));
    return {};
}
void runCommand(std::string_view commandLine, Place) { record("command " + std::string(commandLine)); }
void runProgram(std::string_view program, std::string_view words, Place) {
    record("program " + std::string(program) + " " + std::string(words));
}
void changeDirectory(std::string_view path, Place) { record("cd " + std::string(path)); }

float secondsSinceMidnight() {
    record("time");
    return fake::state().timeOfDay;
}
void seedRandom(double seed) {
    record("seed");
    fake::state().seed = seed;
}
float nextRandom() {
    fake::State& s = fake::state();
    ++s.randomDraws;
    if (!s.randoms.empty()) {
        const float r = s.randoms.front();
        s.randoms.pop_front();
        return r;
    }
    // Unsigned overflow wraps, which keeps the sequence the same on every run.
    s.fallback = s.fallback * 6364136223846793005ULL + 1442695040888963407ULL;
    // The top 24 bits fit a float exactly, so the result is at least 0 and below 1: 8388608 gives
    // 0.5.
    return static_cast<float>(s.fallback >> 40) * 0x1p-24f;
}

void* allocateZeroed(std::uint32_t bytes, Place) {
    record("allocate " + std::to_string(bytes));
    return std::calloc(1, bytes);
}

void setMemorySegment(std::uint16_t segment) { fake::state().segment = segment; }
std::uint8_t peekByte(std::uint16_t offset) {
    record("peek " + std::to_string(fake::state().segment) + ":" + std::to_string(offset));
    // The address is only recorded; every offset reads the one flags byte.
    return fake::state().flagsByte;
}
void pokeByte(std::uint16_t offset, std::uint8_t value) {
    record("poke " + std::to_string(fake::state().segment) + ":" + std::to_string(offset));
    fake::state().flagsByte = value;
}

[[noreturn]] void endRun() {
    record("end");
    // Lands at the macro's setjmp, which then returns true. Without a target there is nowhere to
    // go back to, and this must not return.
    if (fake::state().endOfRun) std::longjmp(*fake::state().endOfRun, 1);
    std::abort();
}

}  // namespace console
